// SPDX-License-Identifier: GPL-3.0-or-later
#include "RowLayout.h"

#include "CellLines.h"
#include "results/DelimitedText.h"
#include "results/Utf8Text.h"

#include <algorithm>
#include <climits>

namespace {

// Far beyond any surface yet far from the ends of 64 bits, so that a running edge moved by
// int-sized steps once per field or line can never overflow.
constexpr qint64 Reach = qint64(1) << 40;

qint64 Bounded(qint64 v) {
    return std::clamp(v, -Reach, Reach);
}

// Lines that all start at one height (a line step of 0) lie on one another; past this many
// more of them show nothing new.
constexpr qsizetype StackedLines = 64;

int ToInt(qint64 v) {
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

struct Rect64 {
    qint64 left = 0;
    qint64 top = 0;
    qint64 right = 0;
    qint64 bottom = 0;
};

using Alignment = FieldAlignment;

class RowOps {
public:
    explicit RowOps(quint32 colour) : m_colour(colour) {}

    void setBrush(quint32 colour) { m_colour = colour; }

    void fill(const Rect64& r) { add(DrawOp::Kind::Fill, r, 0, 0, QString()); }

    void text(const Rect64& clip, qint64 x, qint64 y, const QString& s) {
        add(DrawOp::Kind::Text, clip, x, y, s);
    }

    QList<DrawOp> take() { return std::move(m_ops); }
    qint64 reach() const { return m_reach; }

private:
    void add(DrawOp::Kind kind, const Rect64& r, qint64 x, qint64 y, const QString& s) {
        // Every operation counts, the ones left out too: whether one is left out may depend on
        // clamping as much as what a kept one holds.
        for (const qint64 v : {r.left, r.top, r.right, r.bottom, x, y})
            m_reach = std::max(m_reach, v < 0 ? -v : v);
        const PixelRect rect{ToInt(r.left), ToInt(r.top), ToInt(r.right), ToInt(r.bottom)};
        if (rect.right <= rect.left || rect.bottom <= rect.top)
            return;
        m_ops.append(DrawOp{kind, rect, m_colour, ToInt(x), ToInt(y), s});
    }

    quint32 m_colour;
    QList<DrawOp> m_ops;
    qint64 m_reach = 0;
};

// The first `most` lines of CellLines(text, wrap), as views into the text. A text with no
// quote and no NUL (every text a timing program writes) is split as far as those lines reach,
// without a copy: a field of megabytes costs a scan, not copies, at each paint. Any other text
// is split for real.
QList<QStringView> FirstCellLines(const QString& text, FieldWrap wrap, qsizetype most,
                                  QStringList& keep) {
    QList<QStringView> lines;
    if (text.contains(u'"') || text.contains(QChar(u'\0'))) {
        keep = CellLines(text, wrap);
        for (qsizetype i = 0; i < keep.size() && i < most; ++i)
            lines.append(keep[i]);
        return lines;
    }
    if (text.isEmpty())
        return lines;
    // The break the wrap adds, if any, and how many characters it takes.
    QString wrapBreak;
    if (wrap == FieldWrap::Blank)
        wrapBreak = QStringLiteral(" ");
    else if (wrap == FieldWrap::Comma)
        wrapBreak = QStringLiteral(",");
    else if (wrap == FieldWrap::DoubleComma)
        wrapBreak = QStringLiteral(",,");
    const QStringView all(text);
    qsizetype from = 0;
    while (lines.size() < most) {
        qsizetype end = all.indexOf(LineBreakMark, from);
        qsizetype width = 1;
        if (!wrapBreak.isEmpty()) {
            const qsizetype wrapAt = all.indexOf(wrapBreak, from);
            if (wrapAt >= 0 && (end < 0 || wrapAt < end)) {
                end = wrapAt;
                width = wrapBreak.size();
            }
        }
        if (end < 0) {
            lines.append(all.mid(from));
            break;
        }
        lines.append(all.mid(from, end - from));
        from = end + width;
        // A break at the very end leaves one empty line after it.
        if (from == all.size()) {
            if (lines.size() < most)
                lines.append(all.mid(from));
            break;
        }
    }
    return lines;
}

QList<DrawOp> Taken(RowOps& ops, qint64& reach) {
    reach = ops.reach();
    return ops.take();
}

} // namespace

qint64 ZerosWidth(int n, const TextMeasurer& measure) {
    if (n <= 0)
        return 0;
    if (n <= ExactZerosLimit)
        return std::min<qint64>(measure(QString(n, u'0')), INT_MAX);
    const qint64 limitWidth = measure(QString(ExactZerosLimit, u'0'));
    return std::clamp<qint64>(limitWidth * n / ExactZerosLimit, 0, INT_MAX);
}

qsizetype ShapedCharacters(qint64 width) {
    // A few more than fit, so that a glyph cut at the clip's edge is whole and shaped in the
    // company it has in the whole text.
    constexpr qsizetype Spare = 16;
    return qsizetype(std::clamp<qint64>(width, 0, Reach)) * 2 + Spare;
}

QString VisiblePart(QStringView text, qint64 width, RowLayoutContext::Alignment alignment) {
    const qsizetype keep = ShapedCharacters(width);
    if (text.size() <= keep)
        return text.toString();
    qsizetype from = 0;
    if (alignment == Alignment::Right)
        from = text.size() - keep;
    else if (alignment == Alignment::Centre)
        from = (text.size() - keep) / 2;
    // A cut between the halves of a surrogate pair would leave half a character at the edge.
    if (from > 0 && text[from].isLowSurrogate())
        ++from;
    qsizetype end = from + keep;
    if (end < text.size() && text[end].isLowSurrogate())
        ++end;
    return text.mid(from, end - from).toString();
}

namespace {

// A field that holds a TAB or a quote goes on the item quoted, as JoinDelimited writes it: the
// item's split then gives it back whole, and the fields after it keep their cells.
void QuoteFieldFrom(QString& item, qsizetype from) {
    const QStringView added = QStringView(item).sliced(from);
    if (!added.contains(FieldDelimiter) && !added.contains(u'"'))
        return;
    const QString quoted = JoinDelimited({added.toString()}, FieldDelimiter);
    item.truncate(from);
    item += quoted;
}

} // namespace

void AppendShownField(QString& item, QStringView field) {
    const qsizetype from = item.size();
    if (field.size() <= 3 * ShapedCharacters(WidestCell)) {
        item += field;
    } else {
        for (const Alignment part : {Alignment::Left, Alignment::Centre, Alignment::Right})
            item += VisiblePart(field, WidestCell, part);
    }
    QuoteFieldFrom(item, from);
}

void AppendShownField(QString& item, QByteArrayView plainUtf8) {
    const qsizetype from = item.size();
    // A UTF-16 unit takes at most three bytes; one more character's worth covers the step back
    // to a character's first byte.
    const qsizetype partBytes = 3 * ShapedCharacters(WidestCell) + 4;
    const qsizetype size = plainUtf8.size();
    if (size <= 3 * partBytes) {
        AppendPlain(item, plainUtf8);
        QuoteFieldFrom(item, from);
        return;
    }
    // Back to the first byte of the character that `at` lies in (a continuation byte is
    // 10xxxxxx), so that each part decodes as it does within the whole.
    const auto characterStart = [&plainUtf8](qsizetype at) {
        for (int back = 0; back < 3 && at > 0 && (quint8(plainUtf8[at]) & 0xC0) == 0x80; ++back)
            --at;
        return at;
    };
    const qsizetype middle = characterStart((size - partBytes) / 2);
    const qsizetype tail = characterStart(size - partBytes);
    const struct {
        qsizetype from;
        qsizetype to;
        Alignment part;
    } parts[] = {{0, characterStart(partBytes), Alignment::Left},
                 {middle, characterStart(middle + partBytes), Alignment::Centre},
                 {tail, size, Alignment::Right}};
    for (const auto& part : parts)
        item += VisiblePart(DecodePlain(plainUtf8.sliced(part.from, part.to - part.from)),
                            WidestCell, part.part);
    QuoteFieldFrom(item, from);
}

RowLayoutContext::RowLayoutContext(GridCellReader cells, TextMeasurer measure)
    : m_cells(std::move(cells)), m_measure(std::move(measure)) {}

RowLayoutContext::RowLayoutContext(const std::vector<FieldLook>& looks, TextMeasurer measure)
    : m_measure(std::move(measure)), m_fields(looks.begin(), looks.end()) {}

const FieldLook& RowLayoutContext::field(int row) {
    if (m_fields.size() <= size_t(row))
        m_fields.resize(size_t(row) + 1);
    std::optional<FieldLook>& look = m_fields[size_t(row)];
    if (!look && !m_cells) {
        look.emplace();
    } else if (!look) {
        const QString show = m_cells(GridColumn::Show, row);
        look = ShownOf(show) ? ParseFieldLook(show, m_cells(GridColumn::Width, row),
                                              m_cells(GridColumn::Alignment, row),
                                              m_cells(GridColumn::Wrap, row))
                             : FieldLook();
    }
    return *look;
}

qint64 RowLayoutContext::zerosWidth(int n) {
    const auto found = m_zerosWidths.find(n);
    if (found != m_zerosWidths.end())
        return found->second;
    return m_zerosWidths[n] = ZerosWidth(n, m_measure);
}

qint64 RowLayoutContext::sampleWidth(bool currentFinish) {
    std::optional<qint64>& width = m_sampleWidths[currentFinish];
    if (!width)
        width = m_measure(currentFinish ? QStringLiteral("000 в М00Ф") : QStringLiteral("000"));
    return *width;
}

QList<DrawOp> LayoutBoardRow(const RowLayoutInput& input, const GridCellReader& cells,
                             const TextMeasurer& measure) {
    RowLayoutContext context(cells, measure);
    return LayoutBoardRow(input, context);
}

QList<DrawOp> LayoutBoardRow(const RowLayoutInput& input, RowLayoutContext& context) {
    qint64 reach = 0;
    return LayoutBoardRow(input, context, reach);
}

QList<DrawOp> LayoutBoardRow(const RowLayoutInput& input, RowLayoutContext& context,
                             qint64& reach) {
    const qint64 m = input.m;
    const qint64 H = input.H;
    const PixelRect& item = input.itemRect;
    const Rect64 inner{item.left + 2 * m, item.top + m, item.right - 2 * m, item.bottom - m};
    const qint64 linesEnd = std::min<qint64>(inner.bottom, input.shownBottom);

    const QStringList fields = SplitDelimited(input.item, FieldDelimiter);

    RowOps ops(input.gapColour);
    ops.fill(Rect64{item.left, item.top, item.right, item.bottom});
    ops.setBrush(input.rowColour);
    ops.fill(inner);

    // The empty item has no first-column text, so there is nothing to put on the row.
    if (fields.isEmpty())
        return Taken(ops, reach);

    const qint64 sampleWidth = context.sampleWidth(input.currentFinish);
    const Rect64 first{inner.left, inner.top, inner.left + sampleWidth, inner.bottom};
    ops.fill(first);
    // Field 0 is the place (and group): one line, a "^" in it is just a character.
    const QString firstText = VisiblePart(fields[0], sampleWidth, Alignment::Centre);
    const qint64 firstTextWidth = context.measure(firstText);
    ops.text(first, first.left + (sampleWidth - firstTextWidth) / 2, inner.top, firstText);

    qint64 L = first.right;
    const qsizetype last = fields.size() - 1;
    for (qsizetype f = 1; f <= last; ++f) {
        // The grid has one row per display field; an item longer than that reads empty cells.
        const int row = int(std::min<qsizetype>(f, INT_MAX));
        const FieldLook& look = context.field(row);
        if (!look.shown)
            continue;

        const qint64 W = context.zerosWidth(look.zeros);
        Rect64 cell{L, inner.top, L + 2 * m + W, inner.bottom};
        if (f == last) {
            const qint64 width = cell.right - cell.left;
            cell.right = inner.right;
            cell.left = inner.right - width;
        }
        cell.right = std::min(cell.right, inner.right);
        // A last field wider than the row covers the row's own first column and gap, never the
        // row beside it in the next column to the left: what is drawn stays inside the item,
        // while the text keeps the place the wider cell gives it.
        ops.fill(Rect64{std::max(cell.left, qint64(item.left)), cell.top, cell.right, cell.bottom});

        const qint64 textLeft = cell.left + 2 * m;
        const qint64 textRight = cell.right - 2 * m;
        const qint64 clipLeft = std::max(textLeft, qint64(item.left));
        // Every later line lies lower still, below the row or the list.
        const qint64 shownLines =
            H > 0 ? std::max<qint64>(0, (linesEnd - inner.top + H - 1) / H) : StackedLines;
        QStringList kept;
        const QList<QStringView> lines = FirstCellLines(
            fields[f], look.wrap, qsizetype(std::min<qint64>(shownLines, Reach)), kept);
        qint64 lineTop = inner.top;
        for (const QStringView whole : lines) {
            if (H > 0 && lineTop >= linesEnd)
                break;
            const QString line = VisiblePart(whole, textRight - textLeft, look.alignment);
            qint64 x = textLeft;
            if (look.alignment != Alignment::Left) {
                const qint64 lineWidth = context.measure(line);
                x = look.alignment == Alignment::Right
                        ? textRight - lineWidth - 2 * m
                        : textLeft + (textRight - textLeft - lineWidth) / 2;
            }
            ops.text(Rect64{clipLeft, lineTop, textRight, inner.bottom}, x, lineTop, line);
            lineTop = Bounded(lineTop + H);
        }

        L = Bounded(textRight + m);
    }
    return Taken(ops, reach);
}

std::vector<int> FieldsPastRow(RowLayoutContext& context, qint64 itemWidth, qint64 m,
                               bool currentFinish, int fieldCount) {
    std::vector<int> past;
    const qint64 innerRight = itemWidth - 2 * m;
    qint64 left = 2 * m + context.sampleWidth(currentFinish);
    for (int f = 1; f <= fieldCount; ++f) {
        const FieldLook& look = context.field(f);
        if (!look.shown)
            continue;
        const qint64 width = context.zerosWidth(look.zeros);
        if (left + 2 * m + width > innerRight)
            past.push_back(f);
        left += width + m;
    }
    return past;
}
