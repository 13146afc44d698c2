// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/BoardUpdate.h"
#include "board/ui/BoardList.h"
#include "board/ui/BoardWindow.h"
#include "support/GridLooks.h"
#include "support/ParsedJson.h"
#include "web/BoardPictureReader.h"
#include "web/RowJsonCache.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

QJsonArray Rect(int left, int top, int width, int height) {
    return {left, top, width, height};
}

QJsonArray Rect(const QRect& rect) {
    return Rect(rect.x(), rect.y(), rect.width(), rect.height());
}

// The grid: fields 1 and 2 shown, 6 and 4 zeros wide, field 2 to the right.
QString GridCell(int column, int row) {
    if ((row == 1 || row == 2) && column == 1)
        return QStringLiteral("да");
    if (row == 1 && column == 2)
        return QStringLiteral("6");
    if (row == 2 && column == 2)
        return QStringLiteral("4");
    if (row == 2 && column == 3)
        return QStringLiteral("справа");
    return QString();
}

struct Board {
    BoardWindow board;
    bool transparent = false;
    QColor rowColour{0x00, 0x00, 0x40};

    Board() {
        BoardWindow::Sources sources;
        sources.rowColour = [this] { return rowColour; };
        sources.transparent = [this] { return transparent; };
        board.setSources(sources);
        board.resize(600, 200);
        board.setPanelHeight(30);
        board.setPanelMargins(2, 2);
        board.setMeasurerOverride([](QStringView text) { return int(text.size()) * 10; });
        board.markStarted();
    }

    void show(const QStringList& items, int columns) {
        BoardView view;
        view.header = QStringLiteral("М21");
        view.count = QStringLiteral("3/7");
        view.items = items;
        view.itemHeight = 40;
        view.columns = columns;
        view.looks = LooksOfGrid(GridCell);
        board.showView(view);
    }

    QJsonObject update() const { return Parsed(ComposeBoardUpdate(ReadBoardPicture(board))); }
};

// Texts a results file may hold that would be markup, script or broken JSON if pasted as they
// are: the update must carry each exactly, as a string.
TEST(BoardUpdate, carriesEveryTextExactlyAsAString) {
    const QStringList hostile = {
        QStringLiteral("<script>alert(1)</script>"),
        QStringLiteral("</script><img src=x onerror=alert(1)>"),
        QStringLiteral("\"quoted\" 'single' & ampersand"),
        QStringLiteral("back\\slash"),
        QString::fromUtf16(u"line\u2028separator\u2029paragraph"),
        QString::fromUtf16(u"control\u0001\u001f chars"),
        QStringLiteral("{\"width\":1}"),
        QString::fromUtf16(u"Ёлкин Пётр \U0001F3BF"),
    };
    for (const QString& text : hostile) {
        SCOPED_TRACE(text.toStdString());
        BoardPicture picture;
        picture.caption = text;
        picture.count = text;
        picture.font.families = {text};
        DrawOp op;
        op.kind = DrawOp::Kind::Text;
        op.rect = {0, 0, 10, 10};
        op.text = text;
        picture.rows.append({QRect(0, 0, 10, 10), {op}});
        const QByteArray json = ComposeBoardUpdate(picture);
        // Raw markup never travels: the page gets strings to put in as text.
        EXPECT_FALSE(json.contains("\n"));
        const QJsonObject update = Parsed(json);
        EXPECT_EQ(update[QLatin1String("header")][QLatin1String("caption")].toString(), text);
        EXPECT_EQ(update[QLatin1String("header")][QLatin1String("count")].toString(), text);
        EXPECT_EQ(update[QLatin1String("font")][QLatin1String("families")][0].toString(), text);
        EXPECT_EQ(update[QLatin1String("list")][QLatin1String("rows")][0][QLatin1String("ops")][0]
                        [QLatin1String("text")]
                            .toString(),
                  text);
    }
}

// A board not started yet holds its first captions, which a page must not take for results:
// the update says whether it is started, and the start itself reaches the pages.
TEST(BoardUpdate, saysWhetherTheOperatorHasStartedTheBoard) {
    BoardWindow board;
    const BoardUpdate before = MakeBoardUpdate(ReadBoardPicture(board));
    EXPECT_EQ(Parsed(before.whole())[QLatin1String("started")], QJsonValue(false));

    int changes = 0;
    QObject::connect(&board, &BoardWindow::contentChanged, &board, [&changes] { ++changes; });
    board.markStarted();
    board.markStarted();
    EXPECT_EQ(changes, 1);
    const BoardUpdate after = MakeBoardUpdate(ReadBoardPicture(board));
    EXPECT_EQ(Parsed(after.whole())[QLatin1String("started")], QJsonValue(true));
    EXPECT_EQ(
        Parsed(ComposeBoardDelta(before, after))[QLatin1String("delta")][QLatin1String("started")],
        QJsonValue(true));
}

// The update as the live view first composed it, through Qt's JSON document: what the writer
// that replaced it must still give, value for value.
QString CssColour(quint32 colour) {
    return QStringLiteral("#%1").arg(colour & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

QJsonValue ReferenceColour(quint32 colour, const std::optional<quint32>& key) {
    if (key && (colour & 0xFFFFFFu) == (*key & 0xFFFFFFu))
        return QStringLiteral("transparent");
    return CssColour(colour);
}

QJsonObject ReferenceUpdate(const BoardPicture& picture) {
    const std::optional<quint32>& key = picture.seeThroughKey;
    QJsonArray rows;
    for (const BoardPicture::Row& row : picture.rows) {
        QJsonArray ops;
        for (const DrawOp& op : row.ops) {
            QJsonObject value{
                {QStringLiteral("rect"),
                 QJsonArray{op.rect.left, op.rect.top, std::max(0, op.rect.right - op.rect.left),
                            std::max(0, op.rect.bottom - op.rect.top)}},
                {QStringLiteral("colour"), ReferenceColour(op.colour, key)}};
            if (op.kind == DrawOp::Kind::Text) {
                value.insert(QStringLiteral("text"), op.text);
                value.insert(QStringLiteral("x"), op.x);
                value.insert(QStringLiteral("y"), op.y);
            }
            ops.append(value);
        }
        rows.append(
            QJsonObject{{QStringLiteral("rect"), Rect(row.rect)}, {QStringLiteral("ops"), ops}});
    }
    QJsonArray families;
    for (const QString& family : picture.font.families)
        families.append(family);
    return {{QStringLiteral("started"), picture.started},
            {QStringLiteral("width"), picture.size.width()},
            {QStringLiteral("height"), picture.size.height()},
            {QStringLiteral("background"), ReferenceColour(picture.background, key)},
            {QStringLiteral("font"),
             QJsonObject{{QStringLiteral("families"), families},
                         {QStringLiteral("pixelSize"), picture.font.pixelSize},
                         {QStringLiteral("weight"), picture.font.weight},
                         {QStringLiteral("italic"), picture.font.italic},
                         {QStringLiteral("stretch"), picture.font.stretch},
                         {QStringLiteral("colour"), CssColour(picture.font.colour)}}},
            {QStringLiteral("header"),
             QJsonObject{{QStringLiteral("rect"), Rect(picture.header)},
                         {QStringLiteral("colour"), ReferenceColour(picture.headerColour, key)},
                         {QStringLiteral("caption"), picture.caption},
                         {QStringLiteral("countRect"), Rect(picture.countRect)},
                         {QStringLiteral("count"), picture.count}}},
            {QStringLiteral("list"),
             QJsonObject{{QStringLiteral("rect"), Rect(picture.list)},
                         {QStringLiteral("colour"), ReferenceColour(picture.listColour, key)},
                         {QStringLiteral("rows"), rows}}}};
}

bool IsValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

// Every text in every place a text goes, and everything else as a real board has it: the
// update parses to what Qt's own JSON document made of the same picture, and it is valid UTF-8
// whatever the texts hold. Half a surrogate pair, which UTF-8 cannot carry, arrives as U+FFFD.
TEST(BoardUpdate, writesWhatQtsJsonDocumentWroteForEveryKindOfText) {
    struct Case {
        const char* what;
        QString text;
        QString arrives; // when it differs from the text
    };
    QString everyControl;
    for (char16_t u = 0; u < 0x20; ++u)
        everyControl += QChar(u);
    everyControl += QChar(0x7F);
    QString veryLong;
    for (int i = 0; i < 20000; ++i)
        veryLong += QString::fromUtf16(u"Ёж \"\U0001F3BF<b>\t");
    const QString high = QString(QChar(0xD83C));
    const QString low = QString(QChar(0xDFBF));
    const QString replacement = QString(QChar(0xFFFD));
    const Case cases[] = {
        {"empty", QString(), {}},
        {"markup", QStringLiteral("</script><img src=x onerror=alert(1)>&amp;"), {}},
        {"quotes and backslashes", QStringLiteral("\"a\" 'b' \\\" \\u0041 \\"), {}},
        {"every control character", everyControl, {}},
        {"line and paragraph separators", QString::fromUtf16(u"a\u2028b\u2029c"), {}},
        {"emoji and other planes",
         QString::fromUtf16(u"\U0001F3BF\U0001F1F7\U0001F1FA \U00010348"),
         {}},
        {"right to left", QString::fromUtf16(u"\u202Eשלום עולם\u202C مرحبا"), {}},
        {"noncharacters and a byte order mark", QString::fromUtf16(u"\uFEFF\uFFFE\uFFFF"), {}},
        {"a high surrogate alone", QStringLiteral("a") + high + QStringLiteral("b"),
         QStringLiteral("a") + replacement + QStringLiteral("b")},
        {"a low surrogate alone", low + QStringLiteral("b"), replacement + QStringLiteral("b")},
        {"a high surrogate at the end", QStringLiteral("a") + high,
         QStringLiteral("a") + replacement},
        {"a pair the wrong way round", low + high, replacement + replacement},
        {"two highs then a low", high + high + low,
         replacement + QString::fromUtf16(u"\U0001F3BF")},
        {"very long", veryLong, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString arrives = c.arrives.isNull() ? c.text : c.arrives;
        auto pictureWith = [](const QString& text) {
            BoardPicture picture;
            picture.size = {1920, 1080};
            picture.seeThroughKey = 0xF0F0F0;
            picture.background = 0xF0F0F0;
            picture.font.families = {text, QStringLiteral("DejaVu Sans")};
            picture.header = {0, 2, 1920, 73};
            picture.headerColour = 0x800000;
            picture.caption = text;
            picture.countRect = {1800, 4, 110, 65};
            picture.count = text;
            picture.list = {0, 77, 1920, 1003};
            DrawOp fill;
            fill.rect = {0, 0, 960, 44};
            fill.colour = 0xF0F0F0;
            DrawOp cell;
            cell.kind = DrawOp::Kind::Text;
            cell.rect = {4, 2, 300, 42};
            cell.colour = 0x000040;
            cell.x = 10;
            cell.y = -3;
            cell.text = text;
            picture.rows = {{QRect(0, 0, 960, 44), {fill, cell}},
                            {QRect(960, 0, 960, 44), {cell, fill}}};
            return picture;
        };
        const QByteArray json = ComposeBoardUpdate(pictureWith(c.text));
        EXPECT_TRUE(IsValidUtf8(json));
        EXPECT_FALSE(json.contains('\n'));
        EXPECT_EQ(Parsed(json), ReferenceUpdate(pictureWith(arrives)));
    }
}

// Only the see-through board's key colour turns transparent, wherever it is painted.
TEST(BoardUpdate, keyColourIsTransparentOnlyOnASeeThroughBoard) {
    struct Case {
        std::optional<quint32> key;
        quint32 colour;
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, 0xF0F0F0, QStringLiteral("#f0f0f0")},
        {0xF0F0F0, 0xF0F0F0, QStringLiteral("transparent")},
        {0xF0F0F0, 0xF0F0F1, QStringLiteral("#f0f0f1")},
        {0x000000, 0x000000, QStringLiteral("transparent")},
        {std::nullopt, 0x00000A, QStringLiteral("#00000a")},
    };
    for (const Case& c : cases) {
        BoardPicture picture;
        picture.seeThroughKey = c.key;
        picture.background = c.colour;
        picture.headerColour = c.colour;
        picture.listColour = c.colour;
        DrawOp fill;
        fill.rect = {0, 0, 5, 5};
        fill.colour = c.colour;
        picture.rows.append({QRect(0, 0, 5, 5), {fill}});
        const QJsonObject update = Parsed(ComposeBoardUpdate(picture));
        EXPECT_EQ(update[QLatin1String("background")].toString(), c.expected);
        EXPECT_EQ(update[QLatin1String("header")][QLatin1String("colour")].toString(), c.expected);
        EXPECT_EQ(update[QLatin1String("list")][QLatin1String("colour")].toString(), c.expected);
        EXPECT_EQ(update[QLatin1String("list")][QLatin1String("rows")][0][QLatin1String("ops")][0]
                        [QLatin1String("colour")]
                            .toString(),
                  c.expected);
    }
}

// A rectangle the layout clamped far off or that covers nothing arrives with a size of 0 or
// more, never a negative or wrapped one.
TEST(BoardUpdate, rectanglesNeverHaveANegativeSize) {
    BoardPicture picture;
    DrawOp empty;
    empty.rect = {50, 50, 10, 10};
    DrawOp huge;
    huge.rect = {INT_MIN, 0, INT_MAX, 1};
    picture.rows.append({QRect(0, 0, 5, 5), {empty, huge}});
    const QJsonArray ops = Parsed(ComposeBoardUpdate(
        picture))[QLatin1String("list")][QLatin1String("rows")][0][QLatin1String("ops")]
                               .toArray();
    EXPECT_EQ(ops[0][QLatin1String("rect")].toArray(), Rect(50, 50, 0, 0));
    EXPECT_EQ(ops[1][QLatin1String("rect")].toArray()[2].toInteger(), qint64(INT_MAX));
}

// The page lays out what the board lays out: the header band and count where the board has
// them, each shown item at its place in the board's columns, and each cell's text where the
// board's row layout puts it.
TEST(BoardUpdate, layoutIsTheBoardsOwn) {
    Board b;
    const QStringList items = {QStringLiteral("1\tАнна\t12:01"), QStringLiteral("2\tБорис\t12:07"),
                               QStringLiteral("3\tВера\t12:09")};
    for (int columns : {0, 2}) {
        SCOPED_TRACE(columns);
        b.show(items, columns);
        const QJsonObject update = b.update();
        EXPECT_EQ(update[QLatin1String("width")].toInt(), 600);
        EXPECT_EQ(update[QLatin1String("height")].toInt(), 200);
        EXPECT_EQ(update[QLatin1String("header")][QLatin1String("rect")].toArray(),
                  Rect(0, 2, 600, 30));
        EXPECT_EQ(update[QLatin1String("header")][QLatin1String("caption")].toString(),
                  QStringLiteral("М21"));
        EXPECT_EQ(update[QLatin1String("header")][QLatin1String("count")].toString(),
                  QStringLiteral("3/7"));
        EXPECT_EQ(update[QLatin1String("header")][QLatin1String("countRect")].toArray(),
                  Rect(b.board.countLabel->geometry()));
        EXPECT_EQ(update[QLatin1String("list")][QLatin1String("rect")].toArray(),
                  Rect(0, 34, 600, 166));

        // 166 px of list hold four 40 px rows a column: every item is shown.
        const QJsonArray rows = update[QLatin1String("list")][QLatin1String("rows")].toArray();
        ASSERT_EQ(rows.size(), items.size());
        const int columnWidth = columns == 0 ? 600 : 300;
        for (int i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i][QLatin1String("rect")].toArray(), Rect(0, 40 * i, columnWidth, 40));
            QStringList texts;
            for (const QJsonValue op : rows[i][QLatin1String("ops")].toArray())
                if (op.toObject().contains(QStringLiteral("text")))
                    texts.append(op[QLatin1String("text")].toString());
            EXPECT_EQ(texts, items[i].split(QLatin1Char('\t')));
            // Cell by cell, the very rectangles and text positions the board paints.
            const QList<DrawOp> painted = b.board.itemOps(i);
            const QJsonArray sent = rows[i][QLatin1String("ops")].toArray();
            ASSERT_EQ(sent.size(), painted.size());
            for (int k = 0; k < painted.size(); ++k) {
                const DrawOp& op = painted[k];
                EXPECT_EQ(sent[k][QLatin1String("rect")].toArray(),
                          Rect(op.rect.left, op.rect.top, op.rect.right - op.rect.left,
                               op.rect.bottom - op.rect.top));
                if (op.kind == DrawOp::Kind::Text) {
                    EXPECT_EQ(sent[k][QLatin1String("x")].toInt(), op.x);
                    EXPECT_EQ(sent[k][QLatin1String("y")].toInt(), op.y);
                }
            }
        }
    }
}

// Items below the list's bottom are not on the board, so they are not on the page either.
TEST(BoardUpdate, sendsOnlyTheItemsTheBoardShows) {
    Board b;
    QStringList items;
    for (int i = 0; i < 20; ++i)
        items.append(QStringLiteral("%1\tИмя %1").arg(i));
    b.show(items, 2);
    const QJsonArray rows = b.update()[QLatin1String("list")][QLatin1String("rows")].toArray();
    EXPECT_EQ(rows.size(), b.board.rowList->visibleCount());
    EXPECT_EQ(rows.size(), 8); // four whole rows fit a column; the next item starts a third one
}

// The board's look: its font, the colour of its text, and see-through where it is.
TEST(BoardUpdate, carriesTheBoardsLook) {
    Board b;
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Condensed")});
    font.setPixelSize(23);
    font.setBold(true);
    b.board.setBoardFont(font, QColor(0xFF, 0xEE, 0x00));
    b.board.setHeaderColour(QColor(0x80, 0x00, 0x00));
    b.board.chooseColours();
    b.show({QStringLiteral("1\tАнна")}, 0);
    QJsonObject update = b.update();
    EXPECT_EQ(update[QLatin1String("font")][QLatin1String("families")][0].toString(),
              QStringLiteral("DejaVu Sans Condensed"));
    EXPECT_EQ(update[QLatin1String("font")][QLatin1String("pixelSize")].toInt(), 23);
    EXPECT_EQ(update[QLatin1String("font")][QLatin1String("weight")].toInt(), 700);
    EXPECT_EQ(update[QLatin1String("font")][QLatin1String("colour")].toString(),
              QStringLiteral("#ffee00"));
    EXPECT_EQ(update[QLatin1String("header")][QLatin1String("colour")].toString(),
              QStringLiteral("#800000"));
    EXPECT_EQ(update[QLatin1String("background")].toString(), QStringLiteral("#000000"));

    EXPECT_EQ(update[QLatin1String("list")][QLatin1String("colour")].toString(),
              QStringLiteral("#000000"));
    b.transparent = true;
    b.board.chooseColours();
    update = b.update();
    EXPECT_EQ(update[QLatin1String("background")].toString(), QStringLiteral("transparent"));
    EXPECT_EQ(update[QLatin1String("list")][QLatin1String("colour")].toString(),
              QStringLiteral("transparent"));
    EXPECT_EQ(update[QLatin1String("header")][QLatin1String("colour")].toString(),
              QStringLiteral("#800000"));
}

// Rows kept from the update before are written exactly as a fresh update writes them, through
// every kind of change a board goes through one after another: a row that only moved, a text
// changed in place at the same width, a colour changed alone, the board made see-through, a new
// width, a new font, another column count.
TEST(BoardUpdate, rowsKeptFromTheLastUpdateAreWrittenAsAFreshUpdateWritesThem) {
    Board b;
    QStringList items = {QStringLiteral("1\tИванов\t12:01"), QStringLiteral("2\tПетров\t12:07"),
                         QStringLiteral("3\tСидоров\t12:09"), QStringLiteral("4\tОрлов\t12:11")};
    int columns = 1;
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const QList<Step> steps = {
        {"start", [&] { b.board.chooseColours(); }},
        {"newFinisherOnTop", [&] { items.prepend(QStringLiteral("5\tНовиков\t12:13")); }},
        {"sameWidthOtherText", [&] { items[2] = QStringLiteral("1\tИваноф\t12:01"); }},
        {"rowColourAlone", [&] { b.rowColour = QColor(0x00, 0x40, 0x00); }},
        {"seeThrough",
         [&] {
             b.transparent = true;
             b.board.chooseColours();
         }},
        {"opaqueAgain",
         [&] {
             b.transparent = false;
             b.board.chooseColours();
         }},
        {"wider", [&] { b.board.resize(900, 200); }},
        {"otherFont",
         [&] { b.board.setMeasurerOverride([](QStringView t) { return int(t.size()) * 13; }); }},
        {"twoColumns", [&] { columns = 2; }},
        {"topRowGone", [&] { items.removeFirst(); }},
        {"empty", [&] { items.clear(); }},
        {"backAgain", [&] { items = {QStringLiteral("2\tПетров\t12:07")}; }},
    };
    RowJsonCache kept;
    QByteArray before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        b.show(items, columns);
        const BoardPicture picture = ReadBoardPicture(b.board);
        const QByteArray fresh = MakeBoardUpdate(picture).whole();
        EXPECT_EQ(MakeBoardUpdate(picture, kept).whole(), fresh);
        // Each step does change what the page is sent.
        EXPECT_NE(fresh, before);
        before = fresh;
    }
}

// The same for rows no board makes: one drawing at several places of one picture, places at
// the ends of int, steps far outside their row, and colours that are the see-through one on one
// board and not on the next.
TEST(BoardUpdate, rowsKeptAreWrittenAsFreshOnesAtAnyPlace) {
    const auto row = [](int left, int top, quint32 colour, int textRight = 0, int textDown = 0) {
        DrawOp fill;
        fill.rect = {left, top, left + 20, top + 10};
        fill.colour = colour;
        DrawOp text;
        text.kind = DrawOp::Kind::Text;
        text.rect = {INT_MIN, top, INT_MAX, top + 10};
        text.colour = 0x123456;
        text.x = left + 2 + textRight;
        text.y = top - 3 + textDown;
        text.text = QStringLiteral("Ёж \"</script>\"");
        return BoardPicture::Row{QRect(left, top, 20, 10), {fill, text}};
    };
    struct Case {
        const char* name;
        std::optional<quint32> key;
        QList<BoardPicture::Row> rows;
    };
    const QList<Case> cases = {
        {"twoPlaces", std::nullopt, {row(0, 0, 0xFF0000), row(0, 10, 0xFF0000)}},
        {"moved", std::nullopt, {row(0, 10, 0xFF0000), row(0, 20, 0xFF0000)}},
        {"otherColumn", std::nullopt, {row(300, 10, 0xFF0000)}},
        {"keyIsItsColour", 0xFF0000, {row(300, 10, 0xFF0000)}},
        {"keyIsAnother", 0x00FF00, {row(300, 10, 0xFF0000)}},
        {"textLowerInItsRow", 0x00FF00, {row(300, 10, 0xFF0000, 0, 1)}},
        {"textBack", 0x00FF00, {row(300, 10, 0xFF0000)}},
        {"textFurtherRightInItsRow", 0x00FF00, {row(300, 10, 0xFF0000, 1, 0)}},
        {"farEnds", 0x00FF00, {row(INT_MAX - 30, INT_MIN + 3, 0xFF0000), row(-7, -9, 0xFF0000)}},
        {"farEndsSwapped", 0x00FF00, {row(-7, -9, 0xFF0000), row(INT_MIN, INT_MAX - 12, 0xFF0000)}},
    };
    RowJsonCache kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardPicture picture;
        picture.seeThroughKey = c.key;
        picture.rows = c.rows;
        const BoardUpdate fresh = MakeBoardUpdate(picture);
        const BoardUpdate cached = MakeBoardUpdate(picture, kept);
        EXPECT_EQ(cached.rows, fresh.rows);
        // And the fresh rows say what the picture says, each at its own place.
        const QJsonArray rows =
            Parsed(fresh.whole())[QLatin1String("list")][QLatin1String("rows")].toArray();
        ASSERT_EQ(rows.size(), c.rows.size());
        for (qsizetype r = 0; r < c.rows.size(); ++r) {
            const DrawOp& text = c.rows[r].ops[1];
            EXPECT_EQ(rows[r][QLatin1String("rect")].toArray(), Rect(c.rows[r].rect));
            const QJsonValue op = rows[r][QLatin1String("ops")][1];
            EXPECT_EQ(op[QLatin1String("x")].toInteger(), text.x);
            EXPECT_EQ(op[QLatin1String("y")].toInteger(), text.y);
            EXPECT_EQ(op[QLatin1String("rect")].toArray(),
                      Rect(INT_MIN, text.rect.top, INT_MAX, 10));
            EXPECT_EQ(op[QLatin1String("text")].toString(), text.text);
        }
    }
}

// What a page holds after each update of `updates` (the first whole, the others changes),
// applied by the page's own script under node, as the browser runs it; none without node.
std::optional<QJsonArray> HeldByThePage(const QJsonArray& updates) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        return std::nullopt;
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    QFile script(QStringLiteral(":/web/board.js"));
    EXPECT_TRUE(script.open(QIODevice::ReadOnly));
    QFile copy(dir.filePath(QStringLiteral("board.js")));
    EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(script.readAll());
    copy.close();
    QFile input(dir.filePath(QStringLiteral("changes.json")));
    EXPECT_TRUE(input.open(QIODevice::WriteOnly));
    input.write(QJsonDocument(updates).toJson(QJsonDocument::Compact));
    input.close();
    const QString program = QStringLiteral(R"(
        const { applyBoardDelta } = require(process.argv[1] + '/board.js');
        const changes = JSON.parse(require('fs').readFileSync(process.argv[1] + '/changes.json'));
        let page = null;
        const held = [];
        for (const update of changes) {
            page = update.delta !== undefined ? applyBoardDelta(page, update.delta) : update;
            held.push(page);
        }
        process.stdout.write(JSON.stringify(held));
    )");
    QProcess run;
    run.start(node, {QStringLiteral("-e"), program, dir.path()});
    EXPECT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(run.readAllStandardOutput()).array();
}

// The first update whole, then each change from the one before; `wholes` gets every whole.
QJsonArray UpdatesAsSent(const QList<BoardUpdate>& updates, QJsonArray& wholes) {
    QJsonArray sent;
    for (qsizetype i = 0; i < updates.size(); ++i) {
        const QJsonObject whole = Parsed(updates[i].whole());
        sent.append(i == 0 ? whole : Parsed(ComposeBoardDelta(updates[i - 1], updates[i])));
        wholes.append(whole);
    }
    return sent;
}

// The rows of the list a change sends whole, by number.
QStringList RowsSentWhole(const QJsonObject& change) {
    return change[QLatin1String("delta")][QLatin1String("list")][QLatin1String("rows")]
        .toObject()
        .keys();
}

// The board through a run of ticks: a page that gets the first picture whole and then each
// change, applied by the page's own script, holds at every step the picture sent whole.
TEST(BoardUpdate, aPageThatAppliesEachChangeHoldsTheWholePicture) {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        GTEST_SKIP() << "node is not installed";
    Board board;
    const QStringList three = {QStringLiteral("1\tИванов\t12:01"),
                               QStringLiteral("2\tПетров\t12:07"),
                               QStringLiteral("3\tСидоров\t12:09")};
    QStringList oneChanged = three;
    oneChanged[1] = QStringLiteral("2\tПетров Пётр\t12:07");
    // A new finisher on top moves every other row one place on, in two columns across too.
    const QStringList newOnTop = QStringList{QStringLiteral("4\tКозлов\t12:11")} + three;
    const QStringList anotherOnTop = QStringList{QStringLiteral("5\tОрлов\t12:12")} + newOnTop;
    const QList<std::pair<QStringList, int>> steps = {
        {three, 1},          {oneChanged, 1}, {oneChanged + three, 1},
        {three.first(1), 1}, {three, 2},      {{}, 2},
        {three, 1},          {three, 1},      {newOnTop, 1},
        {three, 1},          {three, 2},      {newOnTop, 2},
        {anotherOnTop, 2},   {newOnTop, 2},
    };
    QList<BoardUpdate> updates;
    // Rows kept from one update to the next, as the live view keeps them.
    RowJsonCache kept;
    for (const auto& [items, columns] : steps) {
        board.show(items, columns);
        updates.append(MakeBoardUpdate(ReadBoardPicture(board.board), kept));
    }
    QJsonArray wholes;
    const QJsonArray sent = UpdatesAsSent(updates, wholes);
    // A change of one row names that row alone; a new finisher is the one row sent whole, the
    // others moved.
    EXPECT_EQ(RowsSentWhole(sent[1].toObject()), QStringList{QStringLiteral("1")});
    for (const int newFinisher : {8, 11, 12}) {
        SCOPED_TRACE(newFinisher);
        const QJsonObject change = sent[newFinisher].toObject();
        EXPECT_EQ(RowsSentWhole(change), QStringList{QStringLiteral("0")});
        EXPECT_FALSE(change[QLatin1String("delta")][QLatin1String("list")][QLatin1String("moves")]
                         .toArray()
                         .isEmpty());
    }

    const std::optional<QJsonArray> held = HeldByThePage(sent);
    ASSERT_TRUE(held);
    ASSERT_EQ(held->size(), wholes.size());
    for (qsizetype i = 0; i < held->size(); ++i)
        EXPECT_EQ(held->at(i).toObject(), wholes[i].toObject()) << "after update " << i;
}

// Rows no board makes, moved: one drawing at several places, places at the ends of int, steps
// far outside their row, a see-through colour that changes what a drawing is.
TEST(BoardUpdate, aPageThatAppliesMovedRowsHoldsTheWholePicture) {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        GTEST_SKIP() << "node is not installed";
    const auto row = [](int left, int top, quint32 colour, const QString& name) {
        DrawOp fill;
        fill.rect = {left, top, left + 20, top + 10};
        fill.colour = colour;
        DrawOp text;
        text.kind = DrawOp::Kind::Text;
        text.rect = {left + 1, top, left + 20, top + 10};
        text.colour = 0x123456;
        text.x = left + 2;
        text.y = top - 3;
        text.text = name;
        return BoardPicture::Row{QRect(left, top, 20, 10), {fill, text}};
    };
    const QString a = QStringLiteral("Ёж \"</script>\"");
    const QString b = QStringLiteral("Уж");
    const QList<std::pair<std::optional<quint32>, QList<BoardPicture::Row>>> pictures = {
        {std::nullopt, {row(0, 0, 0xFF0000, a), row(0, 10, 0xFF0000, a), row(0, 20, 0, b)}},
        {std::nullopt, {row(0, 10, 0xFF0000, a), row(0, 20, 0xFF0000, a), row(0, 30, 0, b)}},
        {std::nullopt, {row(300, 0, 0, b), row(0, 10, 0xFF0000, a)}},
        {0xFF0000, {row(300, 0, 0, b), row(0, 10, 0xFF0000, a)}},
        {0xFF0000, {row(INT_MAX - 30, INT_MIN + 3, 0, b), row(-7, -9, 0xFF0000, a)}},
        {0xFF0000, {row(-7, -9, 0xFF0000, a), row(INT_MIN, INT_MAX - 12, 0, b)}},
    };
    QList<BoardUpdate> updates;
    RowJsonCache kept;
    for (const auto& [key, rows] : pictures) {
        BoardPicture picture;
        picture.seeThroughKey = key;
        picture.rows = rows;
        updates.append(MakeBoardUpdate(picture, kept));
    }
    QJsonArray wholes;
    const QJsonArray sent = UpdatesAsSent(updates, wholes);
    // Moved rows are not sent whole, across and to the ends of int too; the one whose colour
    // turned see-through is.
    for (const int moved : {1, 2, 4, 5})
        EXPECT_EQ(RowsSentWhole(sent[moved].toObject()), QStringList()) << moved;
    EXPECT_EQ(RowsSentWhole(sent[3].toObject()), QStringList{QStringLiteral("1")});

    const std::optional<QJsonArray> held = HeldByThePage(sent);
    ASSERT_TRUE(held);
    ASSERT_EQ(held->size(), wholes.size());
    for (qsizetype i = 0; i < held->size(); ++i)
        EXPECT_EQ(held->at(i).toObject(), wholes[i].toObject()) << "after update " << i;
}

} // namespace
