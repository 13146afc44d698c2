// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "board/logic/RecentTexts.h"

#include <QFont>
#include <QRect>
#include <QString>

class QPaintDevice;

// Where the pixels of a text lie around its pen position (the left end of its baseline), kept
// per text from paint to paint for one font on one kind of device: the rows after a tick show
// mostly the texts of the rows before it. A text whose ink lies well inside its cell can be
// drawn without a clip, which costs more than the drawing of a short text itself.
class TextInk {
public:
    // Readies the bounds for texts drawn in this font on this device, forgetting those of any
    // other.
    void prepare(const QFont& font, const QPaintDevice* device);
    // Relative to the pen position, in the font and on the device last prepared for.
    QRect bounds(const QString& text);
    // The board shows something new: bounds of texts it no longer shows may go.
    void nextRound() { m_bounds.nextRound(); }

private:
    QFont m_font;
    const QPaintDevice* m_device = nullptr;
    int m_dpiX = 0;
    int m_dpiY = 0;
    RecentTexts<QRect> m_bounds;
};
