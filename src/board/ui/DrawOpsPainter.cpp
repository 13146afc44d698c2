// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/DrawOpsPainter.h"

#include "board/ui/TextInk.h"

#include <QFontMetrics>
#include <QPainter>

#include <optional>

namespace {

// The layout's rectangles leave out their right and bottom edges; QRect's corner points are
// inside. Nothing for a rectangle that covers no pixel.
std::optional<QRect> Covered(const PixelRect& r) {
    if (r.right <= r.left || r.bottom <= r.top)
        return std::nullopt;
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

QColor FromRgb(quint32 rgb) {
    return QColor::fromRgb(QRgb(0xFF000000u | (rgb & 0xFFFFFFu)));
}

} // namespace

DrawOpsPainter::DrawOpsPainter(QPainter& painter, const QFont& font, const QColor& textColour,
                               TextInk* ink)
    : m_painter(painter), m_ink(ink), m_hadClip(painter.hasClipping()) {
    m_painter.save();
    m_painter.setFont(font);
    m_painter.setPen(textColour);
    m_ascent = m_painter.fontMetrics().ascent();
    if (m_ink)
        m_ink->prepare(font, painter.device());
    if (m_hadClip)
        m_clip = m_painter.clipRegion();
}

DrawOpsPainter::~DrawOpsPainter() {
    m_painter.restore();
}

void DrawOpsPainter::paint(const QList<DrawOp>& ops) {
    m_tracking = true;
    m_left.clear();
    for (const DrawOp& op : ops)
        paint(op);
    m_tracking = false;
    m_left.clear();
}

bool DrawOpsPainter::holdsColour(const QRect& area, quint32 colour) const {
    // The newest operation that reached into the area decides: only a fill of the colour that
    // covers all of it vouches for every pixel.
    for (auto left = m_left.crbegin(); left != m_left.crend(); ++left) {
        if (left->area.intersects(area))
            return !left->ink && left->colour == colour && left->area.contains(area);
    }
    return false;
}

void DrawOpsPainter::paint(const DrawOp& op) {
    const std::optional<QRect> area = Covered(op.rect);
    if (!area)
        return;
    const quint32 colour = op.colour & 0xFFFFFFu;
    if (!m_tracking) {
        m_painter.fillRect(*area, FromRgb(colour));
    } else if (!holdsColour(*area, colour)) {
        m_painter.fillRect(*area, FromRgb(colour));
        m_left.append({*area, colour, false});
    }
    // A text cell that starts at or below the clip's bottom cannot show.
    if (op.kind != DrawOp::Kind::Text || op.text.isEmpty() || op.y >= op.rect.bottom)
        return;
    // Its ink stays inside its area: either it lies there or the clip keeps it there.
    if (m_tracking)
        m_left.append({*area, 0, true});
    // The layout places the top of the text cell; Qt draws at the baseline.
    const QPoint pen(op.x, op.y + m_ascent);
    // A clip that cuts off nothing is left out. The ink's bounds are rounded to whole pixels,
    // which may leave out one pixel before them and two after, that smoothing touches.
    if (m_ink && area->contains(m_ink->bounds(op.text).translated(pen).adjusted(-1, -1, 2, 2))) {
        m_painter.drawText(pen, op.text);
        return;
    }
    if (m_hadClip)
        m_painter.setClipRegion(m_clip & *area);
    else
        m_painter.setClipRect(*area);
    m_painter.drawText(pen, op.text);
    if (m_hadClip)
        m_painter.setClipRegion(m_clip);
    else
        m_painter.setClipping(false);
}

TextMeasurer FontMeasurer(const QFont& font) {
    return [metrics = QFontMetrics(font)](QStringView text) {
        return text.isEmpty() ? 0 : metrics.horizontalAdvance(text.toString());
    };
}
