// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/TextInk.h"
#include "board/ui/DrawOpsPainter.h"
#include "support/TestFonts.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct InkCase {
    const char* family;
    int pixels;
    bool italic;
    bool bold;
    const char16_t* text;
};

// The text drawn in a cell, with or without the ink bounds that let a paint leave out the clip.
QImage Painted(const QFont& font, const DrawOp& op, TextInk* ink) {
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawOpsPainter(painter, font, Qt::black, ink).paint(op);
    painter.end();
    return image;
}

} // namespace

// A clip is left out only where it would cut off nothing: cells from a size that holds the
// text with room to spare down to ones that cut into it, for glyphs that reach beyond their
// advance (italics, "f", "j", accents above capitals) and at both edges of a cell.
TEST(TextInk, drawingWithoutTheClipChangesNoPixel) {
    const InkCase cases[] = {
        {"DejaVu Sans", 20, false, false, u"Иванов Алексей"},
        {"DejaVu Sans", 31, true, false, u"fffj"},
        {"DejaVu Serif", 17, true, true, u"Wƒ"},
        {"DejaVu Sans", 26, false, true, u"ЙЁ"},
        {"DejaVu Sans Mono", 23, false, false, u"00:25:13"},
        {"DejaVu Serif", 40, true, false, u"1"},
    };
    for (const InkCase& c : cases) {
        const QFont font = FontOf(c.family, c.pixels, c.italic, c.bold);
        const QString text = QString::fromUtf16(c.text);
        TextInk ink;
        QImage probe(1, 1, QImage::Format_RGB32);
        const QPoint pen(20, 10 + QFontMetrics(font, &probe).ascent());
        ink.prepare(font, &probe);
        const QRect inked = ink.bounds(text).translated(pen);
        ASSERT_FALSE(inked.isEmpty()) << c.family << " " << text.toStdString();
        for (const int spare : {4, 2, 1, 0, -1}) {
            const QRect cell = inked.adjusted(-spare, -spare, spare, spare);
            const DrawOp op{DrawOp::Kind::Text,
                            {cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1},
                            0xFFFFFF,
                            pen.x(),
                            10,
                            text};
            EXPECT_EQ(Painted(font, op, &ink), Painted(font, op, nullptr))
                << c.family << " " << c.pixels << " px, \"" << text.toStdString() << "\", cell "
                << spare << " px beyond the measured ink";
        }
    }
}

TEST(TextInk, measuresAnewForAnotherFont) {
    QImage probe(1, 1, QImage::Format_RGB32);
    TextInk ink;
    QFont small;
    small.setFamilies({QStringLiteral("DejaVu Sans")});
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(40);
    const QString text = QStringLiteral("Ww");
    ink.prepare(small, &probe);
    const QRect first = ink.bounds(text);
    ink.prepare(large, &probe);
    EXPECT_GT(ink.bounds(text).width(), 2 * first.width());
    ink.prepare(small, &probe);
    EXPECT_EQ(ink.bounds(text), first);
}
