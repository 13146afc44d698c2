// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/BoardPictureReader.h"

#include "board/ui/BoardList.h"
#include "board/ui/BoardWindow.h"

#include <QFontInfo>

namespace {

quint32 Rgb(const QColor& colour) {
    return colour.rgb() & 0xFFFFFFu;
}

// Qt's weights run 1..1000 like CSS's since Qt 6; CSS takes 1..1000 as well.
int CssWeight(const QFont& font) {
    return std::clamp(int(font.weight()), 1, 1000);
}

} // namespace

BoardPicture ReadBoardPicture(const BoardWindow& board) {
    BoardPicture picture;
    picture.started = board.isStarted();
    picture.size = board.size();
    const QColor key = BoardWindow::keyColour();
    // The board picks the key colour for its window only when it is see-through.
    if (board.windowColour() == key)
        picture.seeThroughKey = Rgb(key);
    picture.background = Rgb(board.windowColour());

    const QFont font = board.boardFont();
    picture.font.families = font.families();
    // The family the machine really draws with goes last: a browser that has none of the
    // chosen ones still finds it.
    const QFontInfo info(font);
    if (!picture.font.families.contains(info.family()))
        picture.font.families.append(info.family());
    // Where the system has no face to measure (a machine without the fonts), the size asked for
    // is told instead: a browser takes no negative size.
    picture.font.pixelSize = info.pixelSize() > 0   ? info.pixelSize()
                             : font.pixelSize() > 0 ? font.pixelSize()
                                                    : qRound(font.pointSizeF() * 96 / 72);
    picture.font.weight = CssWeight(font);
    picture.font.italic = info.italic();
    picture.font.stretch = font.stretch() > 0 ? font.stretch() : 100;
    picture.font.colour = Rgb(board.fontColour());

    picture.header = board.headerBand->geometry();
    picture.headerColour = Rgb(board.headerColour());
    picture.caption = board.headerBand->text();
    picture.countRect = board.countLabel->geometry();
    picture.count = board.countLabel->text();

    picture.list = board.rowList->geometry();
    picture.listColour = Rgb(board.listColour());
    const QList<BoardWindow::ShownItem> shown = board.shownItems();
    picture.rows.reserve(shown.size());
    for (const BoardWindow::ShownItem& item : shown)
        picture.rows.append({item.rect, item.ops});
    return picture;
}
