// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRegion>

// The pixels of `image` whose colour is not `key` (alpha ignored), as a region in image
// coordinates. Rows with the same runs share one band, which keeps the region small for a
// board made of rectangles.
QRegion OpaqueRegion(const QImage& image, QRgb key);
