// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/BoardUpdateSource.h"

#include "board/ui/BoardWindow.h"
#include "web/BoardPictureReader.h"

BoardUpdateSource::BoardUpdateSource(BoardWindow& board) : QObject(&board), m_board(board) {}

BoardUpdateSource& BoardUpdateSource::of(BoardWindow& board) {
    auto* source = board.findChild<BoardUpdateSource*>(QString(), Qt::FindDirectChildrenOnly);
    return source ? *source : *new BoardUpdateSource(board);
}

const BoardUpdate& BoardUpdateSource::current() {
    BoardPicture picture = ReadBoardPicture(m_board);
    if (!m_composed || picture != m_picture) {
        m_update = MakeBoardUpdate(picture, m_rows);
        m_picture = std::move(picture);
        m_composed = true;
    }
    return m_update;
}
