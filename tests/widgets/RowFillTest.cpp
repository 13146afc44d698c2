// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/logic/RowLayout.h"
#include "board/ui/DrawOpsPainter.h"
#include "board/ui/TextInk.h"
#include "support/TestFonts.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct RowCase {
    const char* name;
    const char* family;
    int pixels;
    bool italic;
    bool bold;
    const char16_t* item; // column 0, then TAB and each display field
    int m;
    int H;             // the line step; below the font's height the lines overlap
    quint32 gapColour; // the same as the row colour in some cases
    quint32 rowColour;
    const char* align; // of every display field
    bool clipped;      // the painter comes with a clip of its own
};

constexpr QSize CanvasSize(420, 90);

QList<DrawOp> RowOf(const RowCase& c, const QFont& font) {
    RowLayoutInput input;
    input.item = QString::fromUtf16(c.item);
    input.itemRect = {6, 5, CanvasSize.width() - 6, CanvasSize.height() - 5};
    input.m = c.m;
    input.H = c.H;
    input.gapColour = c.gapColour;
    input.rowColour = c.rowColour;
    const GridCellReader cells = [&c](int column, int) {
        switch (column) {
        case 1:
            return QStringLiteral("да");
        case 2:
            return QStringLiteral("6");
        case 3:
            return QString::fromUtf8(c.align);
        case 4:
            return QStringLiteral("пробел");
        default:
            return QString();
        }
    };
    return LayoutBoardRow(input, cells, FontMeasurer(font));
}

// The row painted as the board paints it, or each operation on its own: every fill done.
QImage Painted(const RowCase& c, const QList<DrawOp>& ops, bool asRow, bool withInk) {
    const QFont font = FontOf(c.family, c.pixels, c.italic, c.bold);
    QImage image(CanvasSize, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x70, 0x30));
    QPainter painter(&image);
    if (c.clipped)
        painter.setClipRegion(QRegion(0, 0, 150, 70) + QRegion(200, 20, 200, 60));
    TextInk ink;
    DrawOpsPainter row(painter, font, QColor(0xF0, 0xE0, 0x10), withInk ? &ink : nullptr);
    if (asRow) {
        row.paint(ops);
    } else {
        for (const DrawOp& op : ops)
            row.paint(op);
    }
    painter.end();
    return image;
}

} // namespace

// A fill left out where an earlier one of the row already holds its colour must leave every
// pixel as painting every fill would: glyphs that reach past their advance or below their line
// into the next line's cell (italics, "j", "ф", accents, lines closer than the font is tall),
// a gap in the row's own colour, no margins, a painter that brings its own clip.
TEST(RowFill, leavingOutRepeatedFillsChangesNoPixel) {
    const RowCase cases[] = {
        {"Cyrillic names", "DejaVu Sans", 20, false, false,
         u"1 в М20\tИванов Алексей\tДинамо Москва\t00:25:13", 2, 24, 0x000000, 0x203080, "", false},
        {"italic overhang, lines overlapping", "DejaVu Serif", 31, true, false,
         u"12\tfffj Wƒ\tЙЁ ЩУ фу\tgjpqy", 3, 18, 0x101010, 0xFFFFFF, "справа", false},
        {"gap in the row colour, no margin", "DejaVu Sans Mono", 17, false, true,
         u"7\tЁжик в тумане\tСпартак\t1:02:03.4", 0, 12, 0x406080, 0x406080, "по центру", false},
        {"row in the text colour", "DejaVu Sans", 26, true, true, u"3\tЙ j\tf ф\tW", 1, 20,
         0x000000, 0xF0E010, "", false},
        {"painter with a clip", "DejaVu Serif", 23, false, false,
         u"456 в Ж35\tПетрова Анна\t«Юность» Екатеринбург\t01:10:00", 2, 14, 0x000000, 0x802020,
         "справа", true},
        {"empty fields", "DejaVu Sans", 20, false, false, u"9\t\t\tКонец", 2, 22, 0x000000,
         0x208020, "", false},
    };
    for (const RowCase& c : cases) {
        const QList<DrawOp> ops = RowOf(c, FontOf(c.family, c.pixels, c.italic, c.bold));
        ASSERT_GE(ops.size(), 6) << c.name;
        for (const bool withInk : {false, true}) {
            const QImage everyFill = Painted(c, ops, false, withInk);
            EXPECT_EQ(Painted(c, ops, true, withInk), everyFill)
                << c.name << (withInk ? ", clip left out where the ink fits" : "");
        }
    }
}

// The cases where a fill must not be left out, each decided by what was painted last over it.
TEST(RowFill, repaintsWhatAnEarlierOperationChanged) {
    const DrawOp red{DrawOp::Kind::Fill, {0, 0, 40, 20}, 0xFF0000, 0, 0, {}};
    const DrawOp blueInside{DrawOp::Kind::Fill, {5, 5, 15, 15}, 0x0000FF, 0, 0, {}};
    const DrawOp redInside{DrawOp::Kind::Fill, {10, 2, 30, 18}, 0xFF0000, 0, 0, {}};
    const DrawOp redLarger{DrawOp::Kind::Fill, {0, 0, 44, 20}, 0xFF0000, 0, 0, {}};
    const DrawOp text{DrawOp::Kind::Text, {2, 0, 38, 20}, 0xFF0000, 2, 0, QStringLiteral("Щj")};
    struct Case {
        const char* name;
        QList<DrawOp> ops;
        QRgb atCentre; // the pixel at (12, 10) once painted
    };
    const Case cases[] = {
        {"a fill of another colour in between", {red, blueInside, redInside}, 0xFFFF0000},
        {"a red fill reaching beyond the red", {blueInside, red, redLarger}, 0xFFFF0000},
        {"only the red within the red", {red, blueInside}, 0xFF0000FF},
    };
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans")});
    font.setPixelSize(18);
    for (const Case& c : cases) {
        QImage asRow(48, 24, QImage::Format_RGB32);
        asRow.fill(Qt::white);
        QImage each = asRow;
        {
            QPainter painter(&asRow);
            DrawOpsPainter(painter, font, Qt::black).paint(c.ops);
        }
        {
            QPainter painter(&each);
            DrawOpsPainter row(painter, font, Qt::black);
            for (const DrawOp& op : c.ops)
                row.paint(op);
        }
        EXPECT_EQ(asRow.pixel(12, 10), c.atCentre) << c.name;
        EXPECT_EQ(asRow, each) << c.name;
    }
    // Text drawn after the red: a second red fill over it wipes the glyphs, as it always did.
    QImage image(48, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        DrawOpsPainter(painter, font, Qt::black).paint({red, text, redInside});
    }
    EXPECT_EQ(image.copy(10, 2, 20, 16), [] {
        QImage allRed(20, 16, QImage::Format_RGB32);
        allRed.fill(Qt::red);
        return allRed;
    }());
}
