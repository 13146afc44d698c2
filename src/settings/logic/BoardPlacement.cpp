#include "BoardPlacement.h"

#include "results/WholeNumber.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::int64_t MaxCoordinate = 32767;

int clampCoordinate(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, -MaxCoordinate - 1, MaxCoordinate));
}

} // namespace

QRect BoardBounds(const QString& left, const QString& top, const QString& width,
                  const QString& height, QPoint monitorOrigin) {
    const int x = clampCoordinate(std::int64_t{StrToIntDef(left, 0)} + monitorOrigin.x());
    const int y = clampCoordinate(std::int64_t{StrToIntDef(top, 0)} + monitorOrigin.y());
    const int w = std::clamp(StrToIntDef(width, 0), 0, int{MaxCoordinate});
    const int h = std::clamp(StrToIntDef(height, 0), 0, int{MaxCoordinate});
    return QRect(x, y, w, h);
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
