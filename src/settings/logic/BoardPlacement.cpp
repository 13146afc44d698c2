// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardPlacement.h"

#include "results/WholeNumber.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

constexpr std::int64_t MaxCoordinate = 32767;
// No screen is larger than a 16K one: a board of any larger size would take gigabytes for
// pixels no one sees. Either side may be the long one.
constexpr std::int64_t MaxScreenSide = 15360;
constexpr std::int64_t MaxScreenArea = MaxScreenSide * 8640;

int clampCoordinate(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, -MaxCoordinate - 1, MaxCoordinate));
}

} // namespace

QRect BoardBounds(const QString& left, const QString& top, const QString& width,
                  const QString& height, QPoint monitorOrigin) {
    const int x = clampCoordinate(std::int64_t{StrToIntDef(left, 0)} + monitorOrigin.x());
    const int y = clampCoordinate(std::int64_t{StrToIntDef(top, 0)} + monitorOrigin.y());
    const int w = std::clamp(StrToIntDef(width, 0), 0, int{MaxScreenSide});
    int h = std::clamp(StrToIntDef(height, 0), 0, int{MaxScreenSide});
    if (std::int64_t{w} * h > MaxScreenArea)
        h = static_cast<int>(MaxScreenArea / w);
    return QRect(x, y, w, h);
}

QString BoardSizeWarning(const QString& width, const QString& height) {
    const std::pair<const QString*, QString> sizes[] = {{&width, QStringLiteral("ширина")},
                                                        {&height, QStringLiteral("высота")}};
    for (const auto& [text, word] : sizes) {
        // The same reading as BoardBounds: no number is 0.
        const std::optional<int> typed = StrToInt(*text);
        if (!typed || *typed <= 0)
            return QStringLiteral("Табло не видно: %1 %2")
                .arg(word, typed ? text->trimmed() : QStringLiteral("0"));
        if (*typed > MaxScreenSide)
            return QStringLiteral("Табло обрезано: %1 %2 больше %3")
                .arg(word, QString::number(*typed), QString::number(MaxScreenSide));
    }
    if (std::int64_t{StrToIntDef(width, 0)} * StrToIntDef(height, 0) > MaxScreenArea)
        return QStringLiteral("Табло обрезано: %1 × %2 больше любого экрана (%3 × %4)")
            .arg(width.trimmed(), height.trimmed(), QString::number(MaxScreenSide),
                 QString::number(MaxScreenArea / MaxScreenSide));
    return {};
}

HeaderGeometry BoardHeaderGeometry(int boardHeight, const QString& rows) {
    const std::int64_t divisor = std::max<std::int64_t>(1, std::int64_t{StrToIntDef(rows, 20)} + 1);
    const int slot = static_cast<int>(boardHeight / divisor);
    HeaderGeometry g;
    g.marginTop = slot / 20;
    g.marginBottom = slot / 20;
    g.panelHeight = slot - 2 * g.marginTop;
    return g;
}

int BoardColumns(const QString& columns) {
    return std::max(0, StrToIntDef(columns, 1));
}
