// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/OpaqueRegion.h"

#include <QList>
#include <QRect>

namespace {

struct Run {
    int left = 0;
    int right = 0; // exclusive
    friend bool operator==(const Run&, const Run&) = default;
};

QList<Run> RunsOfRow(const QRgb* row, int width, QRgb key) {
    QList<Run> runs;
    int x = 0;
    while (x < width) {
        while (x < width && (row[x] & 0xFFFFFFu) == key)
            ++x;
        const int left = x;
        while (x < width && (row[x] & 0xFFFFFFu) != key)
            ++x;
        if (x > left)
            runs.append({left, x});
    }
    return runs;
}

} // namespace

QRegion OpaqueRegion(const QImage& image, QRgb key) {
    if (image.isNull())
        return {};
    const QImage pixels =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
            ? image
            : image.convertToFormat(QImage::Format_RGB32);
    key &= 0xFFFFFFu;
    QList<QRect> rects;
    QList<Run> band;
    int bandTop = 0;
    auto closeBand = [&](int bottom) {
        for (const Run& run : band)
            rects.append(QRect(run.left, bandTop, run.right - run.left, bottom - bandTop));
    };
    for (int y = 0; y < pixels.height(); ++y) {
        QList<Run> runs =
            RunsOfRow(reinterpret_cast<const QRgb*>(pixels.constScanLine(y)), pixels.width(), key);
        if (y > 0 && runs == band)
            continue;
        closeBand(y);
        band = std::move(runs);
        bandTop = y;
    }
    closeBand(pixels.height());
    QRegion region;
    // Bands come top to bottom and runs left to right without overlap: the order setRects
    // asks for.
    region.setRects(rects.constData(), int(rects.size()));
    return region;
}
