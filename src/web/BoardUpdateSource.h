// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "web/BoardPicture.h"
#include "web/BoardUpdate.h"
#include "web/RowJsonCache.h"

#include <QObject>

class BoardWindow;

// The update of what a board window shows, composed once for all who send it: the live view
// and the publisher follow the same board and would otherwise each compose every change. The
// rows' JSON is kept from one update to the next (RowJsonCache).
//
// The board is read afresh at each ask, so nothing depends on being told of a change; only
// composing is saved when the picture is the one composed last.
class BoardUpdateSource : public QObject {
    Q_OBJECT
public:
    // The board's one source, made with the first ask and gone with the board.
    static BoardUpdateSource& of(BoardWindow& board);

    // The update of what the board shows now.
    const BoardUpdate& current();

private:
    explicit BoardUpdateSource(BoardWindow& board);

    BoardWindow& m_board;
    RowJsonCache m_rows;
    bool m_composed = false;
    BoardPicture m_picture;
    BoardUpdate m_update;
};
