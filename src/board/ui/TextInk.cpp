#include "board/ui/TextInk.h"

#include <QFontMetrics>
#include <QPaintDevice>

namespace {

// A board of a few hundred rows draws far fewer texts; a table this large has outlived its
// use (the texts of long ago) and starts afresh.
constexpr qsizetype KeptTexts = 8192;

} // namespace

void TextInk::prepare(const QFont& font, const QPaintDevice* device) {
    // Glyphs are rasterised at the device's resolution, so the ink is measured at it.
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    if (font != m_font || dpiX != m_dpiX || dpiY != m_dpiY || m_bounds.size() > KeptTexts) {
        m_bounds.clear();
        m_font = font;
        m_dpiX = dpiX;
        m_dpiY = dpiY;
    }
    m_device = device;
}

QRect TextInk::bounds(const QString& text) {
    const auto found = m_bounds.constFind(text);
    if (found != m_bounds.cend())
        return *found;
    // The glyphs' own outlines: the line's full height would reach the top of every cell.
    const QFontMetrics metrics = m_device ? QFontMetrics(m_font, m_device) : QFontMetrics(m_font);
    return *m_bounds.insert(text, metrics.tightBoundingRect(text));
}
