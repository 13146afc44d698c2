// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "board/logic/FieldLook.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <climits>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// A rectangle in list pixels; right and bottom are exclusive, and a rectangle whose right is
// not beyond its left (or bottom beyond its top) covers nothing.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// One step of drawing a board row. A fill paints rect in colour. A text first fills rect (its
// clip) with colour, the brush at that moment, then draws text in the row font's colour with
// its top left at (x, y), clipped to rect.
struct DrawOp {
    enum class Kind { Fill, Text };
    Kind kind = Kind::Fill;
    PixelRect rect;
    quint32 colour = 0; // 0xRRGGBB
    int x = 0;
    int y = 0;
    QString text;
    friend bool operator==(const DrawOp&, const DrawOp&) = default;
};

// Width in pixels of a text in the row font.
using TextMeasurer = std::function<int(QStringView)>;
// Text of the field grid's cell (column, row).
using GridCellReader = std::function<QString(int column, int row)>;

struct RowLayoutInput {
    QString item;       // the board item: column 0, then TAB and each display field
    PixelRect itemRect; // the item's place in the list
    int m = 0;          // spacing unit: the header's top margin
    int H = 0;          // line step: the header's height
    bool currentFinish = false;
    quint32 gapColour = 0; // 0xRRGGBB: the list's colour, around the inner rectangle
    quint32 rowColour = 0; // 0xRRGGBB: the row background
    // The list's bottom, in list pixels: a line that starts there or lower cannot show.
    int shownBottom = INT_MAX;
};

// What the rows of one paint share, read and measured once for them all rather than once per
// row: each field's grid cells (show, width, alignment, wrap), the width of a number of zeros,
// the width of the first column's sample. Made afresh for each paint, so that a paint sees the
// grid and the font as they are at that moment.
class RowLayoutContext {
public:
    RowLayoutContext(GridCellReader cells, TextMeasurer measure);
    // The looks given, by grid row (a row past them is not shown), rather than read from cells.
    RowLayoutContext(const std::vector<FieldLook>& looks, TextMeasurer measure);

    using Alignment = FieldAlignment;
    // The grid row of a display field (row f for field f).
    const FieldLook& field(int row);
    qint64 measure(QStringView text) const { return m_measure(text); }
    qint64 zerosWidth(int n);
    qint64 sampleWidth(bool currentFinish);

private:
    GridCellReader m_cells;
    TextMeasurer m_measure;
    std::vector<std::optional<FieldLook>> m_fields;
    std::unordered_map<int, qint64> m_zerosWidths;
    std::optional<qint64> m_sampleWidths[2];
};

// A text drawn in a clip `width` pixels wide keeps at most this many characters. No glyph we
// draw advances less than half a pixel (marks that advance none aside), so a text cut to this
// many still runs past its clip, and a field of megabytes costs no more to measure and shape
// than one that fills its cell.
qsizetype ShapedCharacters(qint64 width);
// The part of `text` that can show in a clip `width` pixels wide when the text is aligned so:
// the text itself when it has no more than ShapedCharacters(width) characters (every normal
// cell), else its start (left), its end (right) or its middle (centre) of that many characters.
QString VisiblePart(QStringView text, qint64 width, RowLayoutContext::Alignment alignment);

// The widest cell, in pixels, that shows any field exactly as the whole field would: wider than
// four 4K screens side by side.
inline constexpr qint64 WidestCell = 16384;
// Appends a field to a board item. A field of more than three times ShapedCharacters(WidestCell)
// characters is put there as its start, its middle and its end, that many characters each,
// which is all that a line of it can show in any cell at any alignment: a field of megabytes
// then costs a board row no more than a long name does, at every tick, paint and picture. A
// field from the file's bytes is cut before it is decoded; its middle is then the middle of
// its bytes.
void AppendShownField(QString& item, QStringView field);
void AppendShownField(QString& item, QByteArrayView plainUtf8);

// The whole drawing of one board row, in the order it is painted.
//
// An operation whose rectangle covers nothing would paint nothing, so it is left out: a cell
// of width 0 with m = 0, the text lines of an empty text area, the lines below the inner
// rectangle or the list's bottom. Each text is cut to what can show in its clip (VisiblePart). An
// item with no field at all (the empty string) shows the gap frame and the row colour only.
//
// Coordinates are worked out in 64 bits and clamped to int when stored, so a huge width, m or
// H from the grid or the board size gives far-off rectangles, never a wrapped-around one.
QList<DrawOp> LayoutBoardRow(const RowLayoutInput& input, const GridCellReader& cells,
                             const TextMeasurer& measure);
// The same, with what the rows of a paint share.
QList<DrawOp> LayoutBoardRow(const RowLayoutInput& input, RowLayoutContext& context);
// The same, telling also how far from 0 any coordinate of the drawing reached before it was
// stored as an int, the left-out operations' too: a drawing whose reach is well inside int was
// not changed by clamping, so the same row elsewhere is the same drawing moved.
QList<DrawOp> LayoutBoardRow(const RowLayoutInput& input, RowLayoutContext& context, qint64& reach);

// Width in the row font of a text of n digit zeros (0 when n is 0 or less). Up to
// ExactZerosLimit zeros the text itself is measured; a wider field is scaled from the width of
// ExactZerosLimit zeros, since a width typed into the grid must not make us build a text of
// billions of characters, and such a cell is wider than any screen however it is rounded.
// The result is at most INT_MAX.
inline constexpr int ExactZerosLimit = 256;
qint64 ZerosWidth(int n, const TextMeasurer& measure);

// The display fields (grid rows 1 .. fieldCount) of a row `itemWidth` pixels wide whose cells
// reach past its inner right edge, as LayoutBoardRow lays out a row with every one of them: a
// text there is cut or drawn over its neighbour.
std::vector<int> FieldsPastRow(RowLayoutContext& context, qint64 itemWidth, qint64 m,
                               bool currentFinish, int fieldCount);
