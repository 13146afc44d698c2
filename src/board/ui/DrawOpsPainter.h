#pragma once

#include "board/logic/RowLayout.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRegion>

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

    void paint(const QList<DrawOp>& ops);
    void paint(const DrawOp& op);

private:
    QPainter& m_painter;
    TextInk* m_ink = nullptr;
    int m_ascent = 0;
    // A clip the painter had already: each text's clip is cut out of it, and it comes back.
    bool m_hadClip = false;
    QRegion m_clip;
};

// Widths as the row font draws them, so that layout and drawing agree.
TextMeasurer FontMeasurer(const QFont& font);
