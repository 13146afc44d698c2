// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardWindow.h"
#include "support/GridLooks.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor Behind(0, 255, 0);
const QColor Header(200, 0, 0);
const QColor Row(0, 0, 160);
const QRect BoardPlace(100, 80, 640, 400);

// The field grid: field 1 shown, twenty zeros wide, left-aligned.
QString GridCell(int column, int row) {
    if (row != 1)
        return QString();
    switch (column) {
    case 1:
        return QStringLiteral("да");
    case 2:
        return QStringLiteral("20");
    default:
        return QString();
    }
}

// Points of the board, in board coordinates.
const QPoint StripAboveHeader(320, 2);
const QPoint InHeader(320, 30);
const QPoint GapLeftOfRow(1, 105);
const QPoint InRow(300, 105);
const QPoint EmptyList(320, 385);

// A plain green window over the whole screen and the board in front of it, showing three
// rows: a header 60 high between margins of 5, then rows 70 high from y = 70 of the board.
class BoardOverWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X server";
        behind.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        QPalette palette = behind.palette();
        palette.setColor(QPalette::Window, Behind);
        behind.setPalette(palette);
        behind.setAutoFillBackground(true);
        behind.setGeometry(QGuiApplication::primaryScreen()->geometry());
        behind.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&behind));

        BoardWindow::Sources sources;
        sources.rowColour = [] { return Row; };
        sources.transparent = [this] { return transparent; };
        board.setSources(sources);
        board.setGeometry(BoardPlace);
        board.setPanelMargins(5, 5);
        board.setPanelHeight(60);
        board.setHeaderColour(Header);
        QFont font = board.boardFont();
        font.setPixelSize(40);
        board.setBoardFont(font, Qt::white);
        BoardView view;
        view.header = QStringLiteral("  М21");
        view.count = QStringLiteral("1-3");
        view.items = {QStringLiteral("1\tИванов Иван"), QStringLiteral("2\tПетров Пётр"),
                      QStringLiteral("3\tСидоров Сидор")};
        view.itemHeight = 70;
        view.looks = LooksOfGrid(GridCell);
        board.showView(view);
    }

    void showBoard() {
        board.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    }

    // Shows the board with its rows taken away, once the rows' place is seen through, and
    // returns the rows to put back.
    BoardView showBoardWithoutRows() {
        const BoardView rows = board.view();
        BoardView none = rows;
        none.items.clear();
        board.showView(none);
        showBoard();
        screenOnceShowing(InRow, Behind);
        EXPECT_EQ(at(screen(), InRow), Behind);
        return rows;
    }

    QImage screen() const { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
    static QColor at(const QImage& image, QPoint boardPoint) {
        return image.pixelColor(BoardPlace.topLeft() + boardPoint);
    }

    // Waits for the window system to have shown `expected` at `boardPoint`, and returns the
    // screen as it is then. The checks that follow decide; this only lets the server catch up.
    QImage screenOnceShowing(QPoint boardPoint, const QColor& expected) {
        QImage shot;
        // The outcome is not used: the checks that follow report what the screen shows.
        (void)QTest::qWaitFor([&] {
            shot = screen();
            return at(shot, boardPoint) == expected;
        });
        return shot;
    }

    void saveShotIfAsked(const QImage& shot) {
        const QString path = qEnvironmentVariable("BOARD_SHOT");
        if (!path.isEmpty()) {
            EXPECT_TRUE(shot.copy(BoardPlace.adjusted(-40, -40, 40, 40)).save(path));
        }
    }

    bool transparent = true;
    QWidget behind;
    BoardWindow board;
};

TEST_F(BoardOverWindow, showsTheWindowBehindThroughTheKeyColouredParts) {
    transparent = true;
    showBoard();
    const QImage shot = screenOnceShowing(StripAboveHeader, Behind);
    EXPECT_EQ(at(shot, StripAboveHeader), Behind);
    EXPECT_EQ(at(shot, GapLeftOfRow), Behind);
    EXPECT_EQ(at(shot, EmptyList), Behind);
    EXPECT_EQ(at(shot, InHeader), Header);
    EXPECT_EQ(at(shot, InRow), Row);
    saveShotIfAsked(shot);
}

TEST_F(BoardOverWindow, isOpaqueAndBlackAroundTheRowsWithoutTransparency) {
    transparent = false;
    showBoard();
    const QImage shot = screenOnceShowing(InRow, Row);
    EXPECT_EQ(at(shot, StripAboveHeader), QColor(Qt::black));
    EXPECT_EQ(at(shot, GapLeftOfRow), QColor(Qt::black));
    EXPECT_EQ(at(shot, EmptyList), QColor(Qt::black));
    EXPECT_EQ(at(shot, InHeader), Header);
    EXPECT_EQ(at(shot, InRow), Row);
}

TEST_F(BoardOverWindow, letsTheNextPageThroughWhereRowsAreGone) {
    transparent = true;
    showBoard();
    screenOnceShowing(StripAboveHeader, Behind);
    ASSERT_EQ(at(screen(), InRow), Row);

    BoardView fewer = board.view();
    fewer.items.clear();
    board.showView(fewer);
    const QImage shot = screenOnceShowing(InRow, Behind);
    EXPECT_EQ(at(shot, InRow), Behind);
    EXPECT_EQ(at(shot, InHeader), Header);
}

TEST_F(BoardOverWindow, showsRowsThatComeWhereItWasSeeThrough) {
    transparent = true;
    const BoardView rows = showBoardWithoutRows();

    board.showView(rows);
    const QImage shot = screenOnceShowing(InRow, Row);
    EXPECT_EQ(at(shot, InRow), Row);
    EXPECT_EQ(at(shot, GapLeftOfRow), Behind);
}

TEST_F(BoardOverWindow, comesBackFromAllSeeThroughWhenSomethingIsPaintedAgain) {
    transparent = true;
    BoardView rows = board.view();
    BoardView blank;
    blank.header.clear();
    blank.count.clear();
    board.showView(blank);
    board.setHeaderColour(BoardWindow::keyColour());
    showBoard();
    screenOnceShowing(StripAboveHeader, Behind);
    ASSERT_EQ(at(screen(), InHeader), Behind);

    board.setHeaderColour(Header);
    board.showView(rows);
    const QImage shot = screenOnceShowing(InRow, Row);
    EXPECT_EQ(at(shot, InRow), Row);
    EXPECT_EQ(at(shot, InHeader), Header);
}

TEST_F(BoardOverWindow, showsRowsPutInWhileItWasHidden) {
    transparent = true;
    const BoardView rows = showBoardWithoutRows();

    board.hide();
    board.showView(rows);
    showBoard();
    const QImage shot = screenOnceShowing(InRow, Row);
    EXPECT_EQ(at(shot, InRow), Row);
    EXPECT_EQ(at(shot, EmptyList), Behind);
}

} // namespace
