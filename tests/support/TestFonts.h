// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

// A font sized in pixels rather than points, so that what a drawing test paints does not
// depend on the resolution the platform reports.
inline QFont FontOf(const char* family, int pixels, bool italic, bool bold) {
    QFont font;
    font.setFamilies({QString::fromLatin1(family)});
    font.setPixelSize(pixels);
    font.setItalic(italic);
    font.setBold(bold);
    return font;
}
