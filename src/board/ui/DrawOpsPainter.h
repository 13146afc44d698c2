#pragma once

#include "board/logic/RowLayout.h"

#include <QColor>
#include <QFont>
#include <QList>

class QPainter;

// Carries out the drawing of a board row on a real painter: fills in their colour, texts on
// their opaque clip in the row font.
class DrawOpsPainter {
public:
    DrawOpsPainter(QPainter& painter, const QFont& font, const QColor& textColour);

    void paint(const QList<DrawOp>& ops);
    void paint(const DrawOp& op);

private:
    QPainter& m_painter;
    QFont m_font;
    QColor m_textColour;
};

// Widths as the row font draws them, so that layout and drawing agree.
TextMeasurer FontMeasurer(const QFont& font);
