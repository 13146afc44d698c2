// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/TextInk.h"

#include <QFontMetrics>
#include <QPaintDevice>

void TextInk::prepare(const QFont& font, const QPaintDevice* device) {
    // Glyphs are rasterised at the device's resolution, so the ink is measured at it.
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    if (font != m_font || dpiX != m_dpiX || dpiY != m_dpiY) {
        m_bounds.clear();
        m_font = font;
        m_dpiX = dpiX;
        m_dpiY = dpiY;
    }
    m_device = device;
}

QRect TextInk::bounds(const QString& text) {
    if (const std::optional<QRect> found = m_bounds.find(text))
        return *found;
    // The glyphs' own outlines: the line's full height would reach the top of every cell.
    const QFontMetrics metrics = m_device ? QFontMetrics(m_font, m_device) : QFontMetrics(m_font);
    const QRect ink = metrics.tightBoundingRect(text);
    m_bounds.insert(text, ink);
    return ink;
}
