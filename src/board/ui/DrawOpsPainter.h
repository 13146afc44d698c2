// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "board/logic/RowLayout.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRegion>
#include <QVarLengthArray>

class QPainter;
class TextInk;

// Carries out the drawing of a board row on a real painter: fills in their colour, texts on
// their opaque clip in the row font. The painter takes the font and the text colour once, for
// all the operations; its clip is left as it found it.
class DrawOpsPainter {
public:
    // With `ink`, a text whose pixels lie inside its clip is drawn without setting the clip.
    DrawOpsPainter(QPainter& painter, const QFont& font, const QColor& textColour,
                   TextInk* ink = nullptr);
    ~DrawOpsPainter();
    DrawOpsPainter(const DrawOpsPainter&) = delete;
    DrawOpsPainter& operator=(const DrawOpsPainter&) = delete;

    // A row's operations: a fill over pixels that an earlier fill of the list left in the same
    // colour, untouched since, is left out (the inner fill of a row covers its cells, and each
    // text cell is filled once more), which leaves every pixel as painting each one would.
    void paint(const QList<DrawOp>& ops);
    void paint(const DrawOp& op);

private:
    // What the operations of the list being painted left so far, newest last: a fill leaves its
    // colour over its area, a text leaves ink somewhere inside its area.
    struct Left {
        QRect area;
        quint32 colour = 0;
        bool ink = false;
    };
    bool holdsColour(const QRect& area, quint32 colour) const;

    QPainter& m_painter;
    TextInk* m_ink = nullptr;
    int m_ascent = 0;
    // A clip the painter had already: each text's clip is cut out of it, and it comes back.
    bool m_hadClip = false;
    QRegion m_clip;
    bool m_tracking = false;
    QVarLengthArray<Left, 32> m_left;
};

// Widths as the row font draws them, so that layout and drawing agree.
TextMeasurer FontMeasurer(const QFont& font);
