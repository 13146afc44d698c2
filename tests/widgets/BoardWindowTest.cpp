// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardWindow.h"
#include "board/ui/BoardList.h"
#include "board/ui/DrawOpsPainter.h"
#include "board/ui/OpaqueRegion.h"
#include "support/GridLooks.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Every UTF-16 unit 10 px wide, as the row layout's own tests measure.
int TenPerUnit(QStringView text) {
    return int(text.size()) * 10;
}

// The field grid: field 1 shown, ten zeros wide; every other cell empty.
QString GridCell(int column, int row) {
    if (row == 1 && column == 1)
        return QStringLiteral("да");
    if (row == 1 && column == 2)
        return QStringLiteral("10");
    return QString();
}

// A board with a small header, one row colour and a grid that shows field 1 ten zeros wide.
struct BoardFixture {
    BoardWindow board;
    bool transparent = false;
    bool currentFinish = false;
    GridCellReader cells = GridCell;
    QColor rowColour = QColor(0x12, 0x34, 0x56);

    BoardFixture() {
        BoardWindow::Sources sources;
        sources.rowColour = [this] { return rowColour; };
        sources.transparent = [this] { return transparent; };
        board.setSources(sources);
        board.setMeasurerOverride(TenPerUnit);
        board.setPanelMargins(4, 4);
        board.setPanelHeight(40);
    }

    // Two rows of 48 px in one column: the list starts at 48 and the rows end at 144.
    void showRows() {
        BoardView view;
        view.header = QStringLiteral("  Группа");
        view.count = QStringLiteral("1-2");
        view.items = {QStringLiteral("1\tИванов"), QStringLiteral("2\tПетров")};
        view.itemHeight = 48;
        view.currentFinish = currentFinish;
        view.looks = LooksOfGrid(cells);
        board.showView(view);
    }

    // What the window shows, painted the way the screen gets it.
    QImage picture() { return board.grab().toImage(); }
};

TEST(BoardWindow, isCreatedHiddenAndBorderlessWithItsDesignHeader) {
    BoardWindow board;
    EXPECT_EQ(board.objectName(), QStringLiteral("Form2"));
    EXPECT_TRUE(board.isHidden());
    EXPECT_TRUE(board.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(board.size(), QSize(640, 480));
    EXPECT_EQ(board.headerBand->objectName(), QStringLiteral("Panel1"));
    EXPECT_EQ(board.headerBand->geometry(), QRect(0, 0, 640, 73));
    EXPECT_EQ(board.headerBand->text(), QStringLiteral("Финиш"));
    EXPECT_EQ(board.countLabel->objectName(), QStringLiteral("Label1"));
    EXPECT_EQ(board.countLabel->text(), QStringLiteral("0"));
    EXPECT_EQ(board.rowList->geometry(), QRect(0, 73, 640, 407));
    EXPECT_EQ(board.headerColour(), QColor(Qt::red));
    EXPECT_EQ(board.fontColour(), QColor(Qt::white));
    EXPECT_EQ(board.boardFont().pointSize(), 10);
    EXPECT_EQ(board.windowColour(), BoardWindow::keyColour());
    EXPECT_EQ(board.listColour(), BoardWindow::keyColour());
}

TEST(BoardWindow, placesHeaderBetweenItsMarginsAndTheListBelowIt) {
    BoardWindow board;
    board.setPanelMargins(3, 5);
    board.setPanelHeight(50);
    EXPECT_EQ(board.headerBand->geometry(), QRect(0, 3, 640, 50));
    EXPECT_EQ(board.rowList->geometry(), QRect(0, 58, 640, 422));
    // The count sits at the header's right end, 3 px inside it all round.
    const QRect label = board.countLabel->geometry();
    EXPECT_EQ(label.right(), 640 - 1 - 3);
    EXPECT_EQ(label.top(), 3);
    EXPECT_EQ(label.height(), 44);
}

TEST(BoardWindow, keepsTheListOnTheWindowWhenTheHeaderIsTallerThanIt) {
    BoardWindow board;
    board.setPanelMargins(10, 10);
    board.setPanelHeight(1'000'000);
    EXPECT_EQ(board.rowList->height(), 0);
    EXPECT_EQ(board.rowList->visibleCount(), 0);
}

TEST(BoardWindow, showsTheViewItIsGiven) {
    BoardWindow board;
    BoardView view;
    view.header = QStringLiteral("  М21");
    view.count = QStringLiteral("1-20");
    view.items = {QStringLiteral("1\ta"), QStringLiteral("2\tb")};
    view.itemHeight = 30;
    view.columns = 2;
    board.showView(view);
    EXPECT_EQ(board.view(), view);
    EXPECT_EQ(board.headerBand->text(), view.header);
    EXPECT_EQ(board.countLabel->text(), view.count);
    EXPECT_EQ(board.rowList->items(), view.items);
    EXPECT_EQ(board.rowList->itemHeight(), 30);
    EXPECT_EQ(board.rowList->columns(), 2);
}

struct ShowCase {
    const char* what;
    bool transparent;
    QColor expected; // invalid: the key colour
};

class ColoursAtEachShow : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ColoursAtEachShow, followTheTransparencyBoxAtEachShow) {
    const ShowCase& c = GetParam();
    BoardFixture f;
    f.transparent = c.transparent;
    const QColor expected = c.expected.isValid() ? c.expected : BoardWindow::keyColour();

    f.board.show();
    EXPECT_EQ(f.board.windowColour(), expected);
    EXPECT_EQ(f.board.listColour(), expected);
    // The board start shows the window twice in a row.
    f.board.hide();
    f.board.show();
    EXPECT_EQ(f.board.windowColour(), expected);
    EXPECT_EQ(f.board.listColour(), expected);
}

INSTANTIATE_TEST_SUITE_P(BoardWindow, ColoursAtEachShow,
                         ::testing::Values(ShowCase{"transparent: the key", true, QColor()},
                                           ShowCase{"opaque: black", false, QColor(Qt::black)}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(BoardWindow, readsTheTransparencyBoxAfreshAtTheNextShow) {
    BoardFixture f;
    f.transparent = true;
    f.board.show();
    f.board.hide();
    f.transparent = false;
    EXPECT_EQ(f.board.windowColour(), BoardWindow::keyColour());
    f.board.show();
    EXPECT_EQ(f.board.windowColour(), QColor(Qt::black));
}

TEST(BoardWindow, laysOutEachRowFromTheHeaderTheListAndTheSettings) {
    BoardFixture f;
    f.currentFinish = true;
    f.board.chooseColours();
    f.showRows();

    RowLayoutInput expected;
    expected.item = QStringLiteral("2\tПетров");
    expected.itemRect = {0, 48, 640, 96};
    expected.m = 4;
    expected.H = 40;
    expected.currentFinish = true;
    expected.gapColour = 0x000000;
    expected.rowColour = 0x123456;
    EXPECT_EQ(f.board.itemOps(1), LayoutBoardRow(expected, GridCell, TenPerUnit));
    EXPECT_TRUE(f.board.itemOps(2).isEmpty());
}

// A right-aligned field: where its text starts depends on the text's width in the row font.
QString RightAlignedCell(int column, int row) {
    if (row == 1 && column == 3)
        return QStringLiteral("справа");
    return GridCell(column, row);
}

TEST(BoardWindow, measuresTextsInTheFontOfTheMomentAlsoAfterAPaint) {
    BoardFixture f;
    BoardWindow::Sources sources;
    f.board.setSources(sources);
    f.cells = RightAlignedCell;
    f.board.setMeasurerOverride({});
    f.showRows();
    for (const int pixels : {12, 30, 12}) {
        QFont font = f.board.boardFont();
        font.setPixelSize(pixels);
        f.board.setBoardFont(font);
        f.board.grab(); // a paint measures and keeps the widths
        RowLayoutInput expected;
        expected.item = QStringLiteral("2\tПетров");
        expected.itemRect = {0, 48, 640, 96};
        expected.m = 4;
        expected.H = 40;
        expected.gapColour = f.board.listColour().rgb() & 0xFFFFFFu;
        expected.rowColour = 0x000040;
        EXPECT_EQ(f.board.itemOps(1),
                  LayoutBoardRow(expected, RightAlignedCell, FontMeasurer(font)))
            << pixels << " px";
    }
}

TEST(BoardWindow, paintsMarginsGapsAndTheEmptyListBlackWhenOpaque) {
    BoardFixture f;
    f.board.chooseColours();
    f.board.setHeaderColour(Qt::darkRed);
    f.showRows();
    const QImage image = f.picture();
    const QColor row(0x12, 0x34, 0x56);
    EXPECT_EQ(image.pixelColor(300, 1), QColor(Qt::black)) << "strip above the header";
    EXPECT_EQ(image.pixelColor(300, 45), QColor(Qt::black)) << "strip below the header";
    EXPECT_EQ(image.pixelColor(300, 10), QColor(Qt::darkRed)) << "header";
    EXPECT_EQ(image.pixelColor(2, 70), QColor(Qt::black)) << "gap frame left of a row";
    EXPECT_EQ(image.pixelColor(300, 96), QColor(Qt::black)) << "gap frame between rows";
    EXPECT_EQ(image.pixelColor(300, 70), row) << "inside a row";
    EXPECT_EQ(image.pixelColor(300, 400), QColor(Qt::black)) << "empty list";
}

TEST(BoardWindow, drawsRowTextInTheBoardFontColour) {
    BoardFixture f;
    f.board.chooseColours();
    f.board.setMeasurerOverride({}); // the real font's widths, as on the screen
    QFont font = f.board.boardFont();
    font.setPixelSize(30);
    f.board.setBoardFont(font, QColor(Qt::yellow));
    f.showRows();
    const QImage image = f.picture();
    // The first column is centred in the inner rectangle's left part and holds "1".
    const QRect firstColumn(8, 52, FontMeasurer(font)(u"000"), 40);
    bool textSeen = false;
    for (int y = firstColumn.top(); y <= firstColumn.bottom(); ++y)
        for (int x = firstColumn.left(); x <= firstColumn.right(); ++x)
            textSeen = textSeen || image.pixelColor(x, y) == QColor(Qt::yellow);
    EXPECT_TRUE(textSeen);
}

// The mask, in window coordinates: inside it the window stands, outside one sees through.
struct MaskCase {
    const char* what;
    QPoint point;
    bool standsWhenTransparent;
};

class SeeThroughMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(SeeThroughMask, cutsOutTheKeyColourOnlyWhenTransparent) {
    const MaskCase& c = GetParam();
    BoardFixture f;
    f.showRows();

    f.transparent = true;
    f.board.chooseColours();
    f.board.refreshSeeThrough();
    EXPECT_EQ(f.board.mask().contains(c.point), c.standsWhenTransparent);

    f.transparent = false;
    f.board.chooseColours();
    f.board.refreshSeeThrough();
    EXPECT_TRUE(f.board.mask().isEmpty()) << "an opaque window has no mask";
}

INSTANTIATE_TEST_SUITE_P(BoardWindow, SeeThroughMask,
                         ::testing::Values(MaskCase{"strip above the header", {300, 1}, false},
                                           MaskCase{"header", {300, 10}, true},
                                           MaskCase{"strip below the header", {300, 45}, false},
                                           MaskCase{"gap frame left of a row", {2, 70}, false},
                                           MaskCase{"inside a row", {300, 70}, true},
                                           MaskCase{"empty list", {300, 400}, false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(BoardWindow, followsNewContentWithItsMask) {
    BoardFixture f;
    f.transparent = true;
    f.board.chooseColours();
    f.board.refreshSeeThrough();
    EXPECT_FALSE(f.board.mask().contains(QPoint(300, 70)));
    f.showRows();
    f.board.refreshSeeThrough();
    EXPECT_TRUE(f.board.mask().contains(QPoint(300, 70)));
    f.rowColour = BoardWindow::keyColour();
    f.board.refreshSeeThrough();
    EXPECT_FALSE(f.board.mask().contains(QPoint(300, 70))) << "a row in the key colour";
}

TEST(BoardWindow, seesThroughEverywhereWhenEverythingIsInTheKeyColour) {
    BoardFixture f;
    f.transparent = true;
    f.board.chooseColours();
    f.board.setHeaderColour(BoardWindow::keyColour());
    // Captions are left out: anti-aliased glyphs of key over key may come out a shade off.
    BoardView empty;
    empty.header.clear();
    empty.count.clear();
    f.board.showView(empty);
    f.board.refreshSeeThrough();
    // An empty region would mean no mask, a wholly opaque window.
    EXPECT_FALSE(f.board.mask().isEmpty());
    EXPECT_TRUE(f.board.mask().intersected(f.board.rect()).isEmpty());
}

QImage Canvas() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

DrawOp Fill(PixelRect rect, quint32 colour) {
    return DrawOp{DrawOp::Kind::Fill, rect, colour, 0, 0, QString()};
}

TEST(DrawOpsPainter, fillsUpToButNotIncludingTheRightAndBottomEdges) {
    QImage image = Canvas();
    {
        QPainter painter(&image);
        DrawOpsPainter(painter, QFont(), Qt::black).paint(Fill({2, 3, 5, 7}, 0xFF0000));
    }
    EXPECT_EQ(image.pixelColor(2, 3), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(4, 6), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(5, 6), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(4, 7), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(1, 3), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
}

TEST(DrawOpsPainter, fillsNothingForAnEmptyOrInvertedRectangle) {
    QImage image = Canvas();
    {
        QPainter painter(&image);
        DrawOpsPainter ops(painter, QFont(), Qt::black);
        ops.paint(Fill({5, 5, 5, 9}, 0xFF0000));
        ops.paint(Fill({9, 5, 4, 9}, 0xFF0000));
        ops.paint(DrawOp{DrawOp::Kind::Text, {9, 9, 9, 20}, 0xFF0000, 0, 0, QStringLiteral("W")});
    }
    EXPECT_EQ(image, Canvas());
}

TEST(DrawOpsPainter, drawsTextOnItsFilledClipAndNowhereElse) {
    QImage image = Canvas();
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans")});
    font.setPixelSize(20);
    {
        QPainter painter(&image);
        const DrawOp text{DrawOp::Kind::Text,        {10, 5, 30, 25}, 0x0000FF, 0, 5,
                          QStringLiteral("WWWWWWWW")};
        DrawOpsPainter(painter, font, Qt::red).paint(text);
    }
    int red = 0;
    int blue = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const bool inside = x >= 10 && x < 30 && y >= 5 && y < 25;
            outside += !inside && pixel != QColor(Qt::white);
            red += pixel == QColor(Qt::red);
            blue += pixel == QColor(Qt::blue);
        }
    }
    EXPECT_EQ(outside, 0) << "pixels painted outside the clip";
    EXPECT_GT(red, 0) << "the text shows inside its clip";
    EXPECT_GT(blue, 0) << "the clip is filled behind the text";
}

TEST(DrawOpsPainter, putsTheTopOfTheTextCellAtY) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans")});
    font.setPixelSize(20);
    auto firstInkRow = [&](int y) {
        QImage image(40, 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            DrawOpsPainter(painter, font, Qt::black)
                .paint(DrawOp{
                    DrawOp::Kind::Text, {0, 0, 40, 80}, 0xFFFFFF, 2, y, QStringLiteral("H")});
        }
        for (int row = 0; row < image.height(); ++row) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, row) != QColor(Qt::white))
                    return row;
            }
        }
        return -1;
    };
    const int atZero = firstInkRow(0);
    ASSERT_GE(atZero, 0) << "the whole letter lies below y";
    EXPECT_EQ(firstInkRow(30), atZero + 30);
}

TEST(OpaqueRegion, holdsEveryPixelNotInTheKeyColourAndNoOther) {
    const QRgb key = qRgb(10, 20, 30);
    QImage image(12, 8, QImage::Format_ARGB32);
    image.fill(key);
    for (const QRect& r : {QRect(1, 1, 3, 2), QRect(6, 1, 2, 5), QRect(0, 7, 12, 1)})
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                image.setPixel(x, y, qRgb(200, 0, 0));
    // A key pixel with another alpha is still the key.
    image.setPixel(2, 4, qRgba(10, 20, 30, 0));

    const QRegion region = OpaqueRegion(image, key | 0xFF000000u);
    QRegion expected;
    expected += QRect(1, 1, 3, 2);
    expected += QRect(6, 1, 2, 5);
    expected += QRect(0, 7, 12, 1);
    EXPECT_EQ(region, expected);
}

} // namespace

namespace {

// Where text of one keyness stands on a background of the other, the shape follows the
// glyphs: the text stands (or is a hole) and the background around it does not.
struct GlyphCase {
    const char* what;
    bool headerIsKey;
    bool textIsKey;
};

class SeeThroughGlyphs : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(SeeThroughGlyphs, followTheTextWhereTextAndBackgroundDifferInKeyness) {
    const GlyphCase& c = GetParam();
    BoardFixture f;
    f.transparent = true;
    f.board.resize(640, 480);
    f.board.chooseColours();
    const QColor other(0xC0, 0x20, 0x20);
    f.board.setHeaderColour(c.headerIsKey ? BoardWindow::keyColour() : other);
    QFont font = f.board.boardFont();
    font.setPixelSize(30);
    f.board.setBoardFont(font, c.textIsKey ? BoardWindow::keyColour() : QColor(Qt::white));
    BoardView view;
    view.header = QStringLiteral("ЖЖЖЖЖЖЖЖ");
    f.board.showView(view);
    f.board.refreshSeeThrough();

    const QRegion header = f.board.mask() & f.board.headerBand->geometry();
    const qint64 headerArea = qint64(f.board.headerBand->width()) * f.board.headerBand->height();
    qint64 standing = 0;
    for (const QRect& r : header)
        standing += qint64(r.width()) * r.height();
    // Some of the header stands and some does not, whichever of the two is the text.
    EXPECT_GT(standing, 0);
    EXPECT_LT(standing, headerArea);
    const QPoint besideText(f.board.headerBand->width() / 2, f.board.headerBand->y() + 1);
    EXPECT_EQ(f.board.mask().contains(besideText), !c.headerIsKey);
}

INSTANTIATE_TEST_SUITE_P(BoardWindow, SeeThroughGlyphs,
                         ::testing::Values(GlyphCase{"WhiteTextOnKeyHeader", true, false},
                                           GlyphCase{"KeyTextOnRedHeader", false, true}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
