// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "board/logic/RowLayout.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// What the board window shows at one moment, in its own pixels: enough for a browser to draw
// the same board. Colours are 0xRRGGBB.
struct BoardPicture {
    using Colour = quint32;

    // Whether the operator has started the board; before that its captions mean nothing yet.
    bool started = false;
    QSize size;
    // The colour the board cuts out to let the desktop through, when it is see-through.
    std::optional<quint32> seeThroughKey;
    Colour background = 0;

    struct Font {
        QStringList families; // the board font's families, first choice first
        int pixelSize = 16;
        int weight = 400; // 100..900, as in CSS
        bool italic = false;
        int stretch = 100; // percent
        quint32 colour = 0xFFFFFF;
        friend bool operator==(const Font&, const Font&) = default;
    } font;

    QRect header;
    Colour headerColour = 0;
    QString caption;
    QRect countRect; // where the count sits, in header coordinates
    QString count;

    QRect list;
    Colour listColour = 0;
    struct Row {
        QRect rect; // in list coordinates
        QList<DrawOp> ops;
        friend bool operator==(const Row&, const Row&) = default;
    };
    QList<Row> rows;

    friend bool operator==(const BoardPicture&, const BoardPicture&) = default;
};
