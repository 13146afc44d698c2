// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/logic/RowLayout.h"
#include "support/DrawOpPrinting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <ostream>

namespace {

using namespace Qt::StringLiterals;

constexpr quint32 GapColour = 0xABCDEF;
constexpr quint32 RowColour = 0x000040;
// The geometry of the worked example: m = 2 and an item 400 px wide; one line is H + 2m high.
constexpr int M = 2;
constexpr int LineStep = 20;
constexpr int ItemRight = 400;
constexpr int InnerLeft = 4;
constexpr int InnerTop = 2;
constexpr int InnerRight = 396;
// "000" at 10 px a unit.
constexpr int FirstColumnRight = InnerLeft + 30;

int TenPerUnit(QStringView s) {
    return int(s.size()) * 10;
}

struct GridRow {
    QString show;
    QString width;
    QString alignment = u"слева"_s;
    QString wrap = u"нет"_s;
};

GridRow ShownField(const QString& width, const QString& alignment = u"слева"_s,
                   const QString& wrap = u"нет"_s) {
    return GridRow{u"да"_s, width, alignment, wrap};
}

GridRow Hidden() {
    return GridRow{u"нет"_s, u"5"_s};
}

class RowLayoutTest : public ::testing::Test {
protected:
    QList<DrawOp> layout(const QString& item) const {
        RowLayoutInput in;
        in.item = item;
        in.itemRect = PixelRect{0, 0, itemRight, innerBottom() + M};
        in.m = M;
        in.H = LineStep;
        in.currentFinish = currentFinish;
        in.gapColour = GapColour;
        in.rowColour = RowColour;
        in.shownBottom = shownBottom;
        return LayoutBoardRow(in, reader(), measure);
    }

    GridCellReader reader() const {
        return [this](int column, int row) -> QString {
            const auto found = grid.find(row);
            if (found == grid.end())
                return QString();
            const GridRow& r = found->second;
            switch (column) {
            case 1:
                return r.show;
            case 2:
                return r.width;
            case 3:
                return r.alignment;
            case 4:
                return r.wrap;
            }
            return QString();
        };
    }

    int innerBottom() const { return rowLines * (LineStep + 2 * M) - M; }

    // Gap frame, row colour and the first column with field 0 centred in it.
    QList<DrawOp> rowStart(const QString& field0, int firstColumnWidth = 30) const {
        const int b = innerBottom();
        const PixelRect first{InnerLeft, InnerTop, InnerLeft + firstColumnWidth, b};
        return {
            DrawOp{DrawOp::Kind::Fill, {0, 0, ItemRight, b + M}, GapColour, 0, 0, {}},
            DrawOp{DrawOp::Kind::Fill, {InnerLeft, InnerTop, InnerRight, b}, RowColour, 0, 0, {}},
            DrawOp{DrawOp::Kind::Fill, first, RowColour, 0, 0, {}},
            DrawOp{DrawOp::Kind::Text, first, RowColour,
                   InnerLeft + (firstColumnWidth - TenPerUnit(field0)) / 2, InnerTop, field0},
        };
    }

    DrawOp cell(int left, int right) const {
        return DrawOp{
            DrawOp::Kind::Fill, {left, InnerTop, right, innerBottom()}, RowColour, 0, 0, {}};
    }

    DrawOp line(int left, int right, int x, int j, const QString& text) const {
        const int top = InnerTop + j * LineStep;
        return DrawOp{
            DrawOp::Kind::Text, {left, top, right, innerBottom()}, RowColour, x, top, text};
    }

    std::map<int, GridRow> grid;
    bool currentFinish = false;
    int rowLines = 1;
    int shownBottom = INT_MAX;
    int itemRight = ItemRight;
    TextMeasurer measure = TenPerUnit;
};

TEST_F(RowLayoutTest, FieldBeforeOthersStartsAfterFirstColumnAndNextCellOverlapsItByM) {
    grid = {{1, ShownField(u"5"_s)}, {2, ShownField(u"1"_s)}, {3, Hidden()}};
    QList<DrawOp> expected = rowStart(u"1"_s);
    expected << cell(34, 88) << line(38, 84, 38, 0, u"ab"_s);
    expected << cell(86, 100) << line(90, 96, 90, 0, u"c"_s);
    // The last field is hidden, so no cell goes to the right edge.
    EXPECT_EQ(layout(u"1\tab\tc\tzz"_s), expected);
}

struct AlignmentCase {
    const char* name;
    QString alignment;
    QString text;
    int x;
};

class LastFieldAlignment : public RowLayoutTest,
                           public ::testing::WithParamInterface<AlignmentCase> {};

TEST_P(LastFieldAlignment, SitsAtRightEdgeAndPlacesLineByItsOwnWidth) {
    const AlignmentCase& c = GetParam();
    grid = {{1, ShownField(u"5"_s, c.alignment)}};
    QList<DrawOp> expected = rowStart(u"1"_s);
    expected << cell(342, 396) << line(346, 392, c.x, 0, c.text);
    EXPECT_EQ(layout(u"1\t"_s + c.text), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Words, LastFieldAlignment,
    ::testing::Values(
        AlignmentCase{"Left", u"слева"_s, u"ab"_s, 346},
        AlignmentCase{"RightEndsTwoMShortOfTextArea", u"справа"_s, u"ab"_s, 368},
        AlignmentCase{"Centred", u"по центру"_s, u"ab"_s, 359},
        AlignmentCase{"OtherLetterCaseIsLeft", u"Справа"_s, u"ab"_s, 346},
        AlignmentCase{"TwoBlanksIsLeft", u"по  центру"_s, u"ab"_s, 346},
        AlignmentCase{"EmptyIsLeft", QString(), u"ab"_s, 346},
        AlignmentCase{"WideCentredStartsLeftOfArea", u"по центру"_s, u"abcdefgh"_s, 329},
        AlignmentCase{"WideRightStartsLeftOfArea", u"справа"_s, u"abcdefgh"_s, 308}),
    [](const ::testing::TestParamInfo<AlignmentCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(RowLayoutTest, CentringWiderLineRoundsTowardZero) {
    // An odd overhang shows whether the half is cut toward zero or rounded down.
    measure = [](QStringView s) { return s == u"W" ? 51 : TenPerUnit(s); };
    grid = {{1, ShownField(u"5"_s, u"по центру"_s)}, {2, Hidden()}};
    QList<DrawOp> expected = rowStart(u"1"_s);
    // (46 - 51) / 2 is -2, not -3.
    expected << cell(34, 88) << line(38, 84, 36, 0, u"W"_s);
    EXPECT_EQ(layout(u"1\tW\tz"_s), expected);
}

struct ShowCase {
    const char* name;
    QString show;
};

class HiddenField : public RowLayoutTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(HiddenField, TakesNoRoom) {
    grid = {{1, GridRow{GetParam().show, u"5"_s}}, {2, ShownField(u"1"_s)}, {3, Hidden()}};
    QList<DrawOp> expected = rowStart(u"1"_s);
    expected << cell(34, 48) << line(38, 44, 38, 0, u"c"_s);
    EXPECT_EQ(layout(u"1\tab\tc\tzz"_s), expected);
}

INSTANTIATE_TEST_SUITE_P(ShowCells, HiddenField,
                         ::testing::Values(ShowCase{"CapitalLetter", u"Да"_s},
                                           ShowCase{"LeadingBlank", u" да"_s},
                                           ShowCase{"TrailingBlank", u"да "_s},
                                           ShowCase{"No", u"нет"_s}, ShowCase{"Empty", QString()}),
                         [](const ::testing::TestParamInfo<ShowCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(RowLayoutTest, FieldBeyondGridRowsIsHidden) {
    grid = {{1, ShownField(u"1"_s)}};
    QList<DrawOp> expected = rowStart(u"1"_s);
    expected << cell(34, 48) << line(38, 44, 38, 0, u"a"_s);
    EXPECT_EQ(layout(u"1\ta\tb"_s), expected);
}

struct WidthCase {
    const char* name;
    QString width;
    int cellRight;
};

class WidthCell : public RowLayoutTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(WidthCell, SetsCellWidthAndWhereNextCellStarts) {
    const WidthCase& c = GetParam();
    grid = {{1, ShownField(c.width)}, {2, ShownField(u"1"_s)}, {3, Hidden()}};
    QList<DrawOp> expected = rowStart(u"1"_s);
    expected << cell(34, c.cellRight);
    // A cell 2m wide has an empty text area: its text is not drawn at all.
    if (c.cellRight - 34 > 2 * M)
        expected << line(38, c.cellRight - 2 * M, 38, 0, u"ab"_s);
    const int next = c.cellRight - M;
    expected << cell(next, next + 14) << line(next + 4, next + 10, next + 4, 0, u"c"_s);
    EXPECT_EQ(layout(u"1\tab\tc\tzz"_s), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, WidthCell,
    ::testing::Values(WidthCase{"Five", u"5"_s, 88}, WidthCase{"LeadingBlanksRead", u"  5"_s, 88},
                      WidthCase{"Zero", u"0"_s, 38}, WidthCase{"Negative", u"-3"_s, 38},
                      WidthCase{"NotANumber", u"5px"_s, 38}, WidthCase{"Empty", QString(), 38}),
    [](const ::testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.name); });

// It covers the row's own first column and gap frame, never the row beside it: the cell and the
// text's clip end at the item's left edge, the text keeps its place.
TEST_F(RowLayoutTest, LastFieldWiderThanInnerRectangleCoversItsRowOnly) {
    grid = {{1, ShownField(u"50"_s)}};
    QList<DrawOp> expected = rowStart(u"1"_s);
    expected << cell(0, 396) << line(0, 392, -104, 0, u"ab"_s);
    EXPECT_EQ(layout(u"1\tab"_s), expected);
}

TEST_F(RowLayoutTest, CellPastInnerRightIsCutAndLastFieldStillSitsAtRightEdge) {
    grid = {{1, ShownField(u"50"_s)}, {2, ShownField(u"1"_s)}, {3, ShownField(u"1"_s)}};
    QList<DrawOp> expected = rowStart(u"1"_s);
    expected << cell(34, 396) << line(38, 392, 38, 0, u"a"_s);
    // Squeezed between its start and innerRight, the middle cell has no room for text.
    expected << cell(394, 396);
    expected << cell(382, 396) << line(386, 392, 386, 0, u"c"_s);
    EXPECT_EQ(layout(u"1\ta\tb\tc"_s), expected);
}

TEST_F(RowLayoutTest, LinesStepDownByHAndThoseBelowTheRowAreLeftOut) {
    rowLines = 3;
    grid = {{1, ShownField(u"5"_s, u"справа"_s, u"пробел"_s)}};
    QList<DrawOp> expected = rowStart(u"1"_s);
    // The inner rectangle ends at 70: the fourth line (top 62) shows in part, the fifth not.
    expected << cell(342, 396) << line(346, 392, 378, 0, u"x"_s) << line(346, 392, 368, 1, u"yy"_s)
             << line(346, 392, 378, 2, u"z"_s) << line(346, 392, 378, 3, u"w"_s);
    EXPECT_EQ(layout(u"1\tx yy z w v"_s), expected);
}

TEST_F(RowLayoutTest, EmptyLineStillPaintsItsRowColour) {
    rowLines = 3;
    grid = {{1, ShownField(u"5"_s, u"слева"_s, u"запятая"_s)}};
    QList<DrawOp> expected = rowStart(u"1"_s);
    expected << cell(342, 396) << line(346, 392, 346, 0, u"a"_s) << line(346, 392, 346, 1, u"b"_s)
             << line(346, 392, 346, 2, QString());
    EXPECT_EQ(layout(u"1\ta,b,"_s), expected);
}

TEST_F(RowLayoutTest, CurrentFinishWidensFirstColumnAndShowsOneLine) {
    currentFinish = true;
    grid = {{1, ShownField(u"5"_s)}, {2, Hidden()}};
    // "000 в М00Ф" is ten units: the cell moves 70 px to the right.
    QList<DrawOp> expected = rowStart(u"1 в М1"_s, 100);
    expected << cell(104, 158) << line(108, 154, 108, 0, u"x"_s);
    EXPECT_EQ(layout(u"1 в М1\tx^y\tz"_s), expected);
}

TEST_F(RowLayoutTest, CaretInFirstColumnIsDrawnAsCharacter) {
    rowLines = 2;
    EXPECT_EQ(layout(u"1^2"_s), rowStart(u"1^2"_s));
}

TEST_F(RowLayoutTest, EmptyFieldTextShowsOnlyRowColour) {
    grid = {{1, ShownField(u"5"_s)}, {2, ShownField(u"1"_s)}, {3, Hidden()}};
    QList<DrawOp> expected = rowStart(u"1"_s);
    expected << cell(34, 88) << cell(86, 100);
    EXPECT_EQ(layout(u"1\t\t\"\"\tz"_s), expected);
}

TEST_F(RowLayoutTest, QuotedFieldLosesItsQuotesAndKeepsItsTab) {
    grid = {{1, ShownField(u"5"_s)}, {2, Hidden()}};
    QList<DrawOp> expected = rowStart(u"1"_s);
    expected << cell(34, 88) << line(38, 84, 38, 0, u"a\tb"_s);
    EXPECT_EQ(layout(u"1\t\"a\tb\"\tz"_s), expected);
}

TEST_F(RowLayoutTest, EmptyItemShowsFrameAndRowColourOnly) {
    grid = {{1, ShownField(u"5"_s)}};
    const QList<DrawOp> start = rowStart(QString());
    EXPECT_EQ(layout(QString()), start.first(2));
}

TEST_F(RowLayoutTest, HugeWidthCellStaysWithinIntAndNeverMeasuresHugeText) {
    qsizetype longestMeasured = 0;
    measure = [&longestMeasured](QStringView s) {
        longestMeasured = std::max(longestMeasured, s.size());
        return TenPerUnit(s);
    };
    grid = {{1, ShownField(u"2000000000"_s)}, {2, ShownField(u"2000000000"_s)}};
    QList<DrawOp> expected = rowStart(u"1"_s);
    // The first is cut at innerRight; the last's text keeps the place its width gives it,
    // INT_MAX at most to the left, while what is drawn ends at the item's left edge.
    expected << cell(34, 396) << line(38, 392, 38, 0, u"a"_s);
    const int lastLeft = 396 - 2 * M - INT_MAX;
    expected << cell(0, 396) << line(0, 392, lastLeft + 4, 0, u"b"_s);
    EXPECT_EQ(layout(u"1\ta\tb"_s), expected);
    EXPECT_LE(longestMeasured, ExactZerosLimit);
}

// A field far longer than its cell: the layout hands on, and measures, only the part that can
// show. The one shown field is the last, so its cell is the 54 px at the right edge and its text
// clip 46 px wide.
struct LongFieldCase {
    const char* name;
    QString alignment;
    QString field;
    QString shown; // the cell's one line as drawn
};

void PrintTo(const LongFieldCase& c, std::ostream* os) {
    *os << c.name;
}

class LongField : public RowLayoutTest, public ::testing::WithParamInterface<LongFieldCase> {};

TEST_P(LongField, IsCutToWhatItsClipCanShow) {
    const LongFieldCase& c = GetParam();
    qsizetype longestMeasured = 0;
    measure = [&longestMeasured](QStringView s) {
        longestMeasured = std::max(longestMeasured, s.size());
        return TenPerUnit(s);
    };
    grid = {{1, ShownField(u"5"_s, c.alignment)}};
    const QList<DrawOp> ops = layout(u"1\t"_s + c.field);
    ASSERT_EQ(ops.size(), 6);
    EXPECT_EQ(ops[5].rect, (PixelRect{346, InnerTop, 392, innerBottom()}));
    EXPECT_EQ(ops[5].text, c.shown);
    EXPECT_LE(longestMeasured, ShapedCharacters(46) + 1);
}

QString Digits(qsizetype n) {
    QString text(n, u'0');
    for (qsizetype i = 0; i < n; ++i)
        text[i] = QChar(char16_t(u'0' + i % 10));
    return text;
}

const QString Megabyte = Digits(1000000);
const qsizetype KeptUnits = 2 * 46 + 16;
const QString Emoji = u"\U0001F600"_s;

INSTANTIATE_TEST_SUITE_P(
    RowLayout, LongField,
    ::testing::Values(
        LongFieldCase{"left keeps the start", u"слева"_s, Megabyte, Megabyte.left(KeptUnits)},
        LongFieldCase{"right keeps the end", u"справа"_s, Megabyte, Megabyte.right(KeptUnits)},
        LongFieldCase{"centre keeps the middle", u"по центру"_s, Megabyte,
                      Megabyte.mid((Megabyte.size() - KeptUnits) / 2, KeptUnits)},
        LongFieldCase{"as long as the clip keeps is drawn whole", u"справа"_s, Digits(KeptUnits),
                      Digits(KeptUnits)},
        LongFieldCase{"a normal name is drawn whole", u"по центру"_s, u"Иванов Иван"_s,
                      u"Иванов Иван"_s},
        LongFieldCase{"a character cut at the end is kept whole", u"слева"_s,
                      Digits(KeptUnits - 1) + Emoji + Megabyte, Digits(KeptUnits - 1) + Emoji},
        LongFieldCase{"a character cut at the start is left out", u"справа"_s,
                      Megabyte + Emoji + Digits(KeptUnits - 1), Digits(KeptUnits - 1)}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// A field of megabytes put on a board item: what any cell up to the widest shows of it, at any
// alignment, is what the whole field shows there.
TEST_F(RowLayoutTest, ShownFieldDrawsAsTheWholeFieldInEveryCell) {
    // Every character tells its place, so a part taken from the wrong place cannot pass.
    QString field(700001, QChar());
    for (qsizetype i = 0; i < field.size(); ++i)
        field[i] = QChar(char16_t(u'А' + i % 29 + (i / 29) % 3 * 32));
    QString cut;
    AppendShownField(cut, field);
    ASSERT_EQ(cut.size(), 3 * ShapedCharacters(WidestCell));
    // Room for a cell of the widest text clip: 1637 zeros less the margins.
    itemRight = 17000;
    for (const QString& alignment : {u"слева"_s, u"справа"_s, u"по центру"_s}) {
        for (const char* zeros : {"5", "300", "1637"}) {
            SCOPED_TRACE(alignment.toStdString() + " " + zeros);
            grid = {{1, ShownField(QString::fromLatin1(zeros), alignment)},
                    {2, ShownField(u"3"_s)}};
            EXPECT_EQ(layout(u"1\t"_s + cut + u"\t9"_s), layout(u"1\t"_s + field + u"\t9"_s));
        }
    }
}

TEST(ShownField, FromTheFilesBytesIsCutAsTheDecodedField) {
    const qsizetype most = 3 * ShapedCharacters(WidestCell);
    QByteArray latin(3 * most + 12345, '\0');
    for (qsizetype i = 0; i < latin.size(); ++i)
        latin[i] = char('a' + i % 26 + (i / 26) % 2 * ('A' - 'a'));
    struct {
        QByteArray bytes;
        bool sameAsDecoded;
    } const cases[] = {
        {latin, true},
        {latin.left(most), true},
        {QString(2 * most, u'Ж').toUtf8(), true},
        {QByteArray("Иванов Иван"), true},
        // Characters of one to four bytes, so that the cuts fall inside them.
        {QStringLiteral("aЖ€\U0001F600").repeated(most / 2).toUtf8(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const QString decoded = QString::fromUtf8(c.bytes);
        QString fromBytes = u"x"_s;
        AppendShownField(fromBytes, QByteArrayView(c.bytes));
        QString fromText = u"x"_s;
        AppendShownField(fromText, QStringView(decoded));
        if (c.sameAsDecoded) {
            EXPECT_EQ(fromBytes, fromText);
            continue;
        }
        // Its middle is the middle of the bytes, not of the characters; the start and the end
        // are the field's own, and no character is cut in two.
        EXPECT_TRUE(fromBytes.startsWith(u"x"_s + decoded.left(ShapedCharacters(WidestCell))));
        EXPECT_TRUE(fromBytes.endsWith(decoded.right(ShapedCharacters(WidestCell) - 1)));
        EXPECT_FALSE(fromBytes.contains(QChar::ReplacementCharacter));
        EXPECT_LE(fromBytes.size(), 1 + most + 3);
    }
}

TEST_F(RowLayoutTest, LongFieldInFirstColumnIsCutToItsColumn) {
    const QList<DrawOp> ops = layout(Megabyte);
    ASSERT_EQ(ops.size(), 4);
    EXPECT_EQ(ops[3].text,
              Megabyte.mid((Megabyte.size() - ShapedCharacters(30)) / 2, ShapedCharacters(30)));
}

TEST_F(RowLayoutTest, LinesBelowTheListsBottomAreLeftOut) {
    // A row of a thousand lines, as a field of many blanks broken at each makes it, on a list
    // that shows five of them.
    rowLines = 1000;
    shownBottom = 5 * LineStep;
    grid = {{1, ShownField(u"5"_s, u"слева"_s, u"пробел"_s)}};
    QString words;
    for (int i = 0; i < 100000; ++i)
        words += u"w "_s;
    qsizetype texts = 0;
    for (const DrawOp& op : layout(u"1\t"_s + words))
        texts += op.kind == DrawOp::Kind::Text;
    EXPECT_EQ(texts, 1 + 5);
}

TEST(RowLayout, LinesAtOneHeightAreDrawnUpToABound) {
    RowLayoutInput in;
    in.item = u"1\t"_s + QString(100000, u'^');
    in.itemRect = PixelRect{0, 0, 400, 24};
    in.m = M;
    in.H = 0;
    const GridCellReader shown = [](int column, int) { return column == 1 ? u"да"_s : u"5"_s; };
    const QList<DrawOp> ops = LayoutBoardRow(in, shown, TenPerUnit);
    const auto texts = std::count_if(
        ops.begin(), ops.end(), [](const DrawOp& op) { return op.kind == DrawOp::Kind::Text; });
    EXPECT_EQ(texts, 1 + 64);
}

TEST(RowLayout, HugeSpacingLeavesNothingButTheGapFrame) {
    RowLayoutInput in;
    in.item = u"1\ta"_s;
    in.itemRect = PixelRect{0, 0, 400, 24};
    in.m = INT_MAX;
    in.H = INT_MAX;
    in.gapColour = GapColour;
    const GridCellReader shown = [](int column, int) { return column == 1 ? u"да"_s : u"5"_s; };
    const QList<DrawOp> expected{DrawOp{DrawOp::Kind::Fill, {0, 0, 400, 24}, GapColour, 0, 0, {}}};
    EXPECT_EQ(LayoutBoardRow(in, shown, TenPerUnit), expected);
}

TEST(RowLayout, NegativeHugeLineStepClampsLineTopsInsteadOfWrapping) {
    RowLayoutInput in;
    in.item = u"1\ta^b^c"_s;
    in.itemRect = PixelRect{0, 0, 400, 24};
    in.m = M;
    in.H = INT_MIN;
    const GridCellReader shown = [](int column, int) { return column == 1 ? u"да"_s : u"5"_s; };
    QList<int> tops;
    for (const DrawOp& op : LayoutBoardRow(in, shown, TenPerUnit))
        if (op.kind == DrawOp::Kind::Text && op.text.size() == 1 && op.text != u"1"_s)
            tops << op.y;
    EXPECT_EQ(tops, (QList<int>{InnerTop, InnerTop + INT_MIN, INT_MIN}));
}

TEST(ZerosWidth, MeasuresTextUpToLimitAndScalesBeyond) {
    // Uneven advances show which way the width was found.
    const TextMeasurer measure = [](QStringView s) { return int(s.size()) * 7 + 3; };
    EXPECT_EQ(ZerosWidth(0, measure), 0);
    EXPECT_EQ(ZerosWidth(-1, measure), 0);
    EXPECT_EQ(ZerosWidth(5, measure), 38);
    EXPECT_EQ(ZerosWidth(ExactZerosLimit, measure), ExactZerosLimit * 7 + 3);
    EXPECT_EQ(ZerosWidth(2 * ExactZerosLimit, measure), 2 * (ExactZerosLimit * 7 + 3));
    EXPECT_EQ(ZerosWidth(INT_MAX, measure), INT_MAX);
}

} // namespace
