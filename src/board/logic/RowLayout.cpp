#include "RowLayout.h"

#include "CellLines.h"
#include "results/DelimitedText.h"
#include "results/WholeNumber.h"

#include <algorithm>
#include <climits>

namespace {

// Far beyond any surface yet far from the ends of 64 bits, so that a running edge moved by
// int-sized steps once per field or line can never overflow.
constexpr qint64 Reach = qint64(1) << 40;

qint64 Bounded(qint64 v) {
    return std::clamp(v, -Reach, Reach);
}

int ToInt(qint64 v) {
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

struct Rect64 {
    qint64 left = 0;
    qint64 top = 0;
    qint64 right = 0;
    qint64 bottom = 0;
};

using Alignment = RowLayoutContext::Alignment;

Alignment AlignmentOf(const QString& word) {
    if (word == QStringLiteral("справа"))
        return Alignment::Right;
    if (word == QStringLiteral("по центру"))
        return Alignment::Centre;
    return Alignment::Left;
}

class RowOps {
public:
    explicit RowOps(quint32 colour) : m_colour(colour) {}

    void setBrush(quint32 colour) { m_colour = colour; }

    void fill(const Rect64& r) { add(DrawOp::Kind::Fill, r, 0, 0, QString()); }

    void text(const Rect64& clip, qint64 x, qint64 y, const QString& s) {
        add(DrawOp::Kind::Text, clip, x, y, s);
    }

    QList<DrawOp> take() { return std::move(m_ops); }

private:
    void add(DrawOp::Kind kind, const Rect64& r, qint64 x, qint64 y, const QString& s) {
        const PixelRect rect{ToInt(r.left), ToInt(r.top), ToInt(r.right), ToInt(r.bottom)};
        if (rect.right <= rect.left || rect.bottom <= rect.top)
            return;
        m_ops.append(DrawOp{kind, rect, m_colour, ToInt(x), ToInt(y), s});
    }

    quint32 m_colour;
    QList<DrawOp> m_ops;
};

} // namespace

qint64 ZerosWidth(int n, const TextMeasurer& measure) {
    if (n <= 0)
        return 0;
    if (n <= ExactZerosLimit)
        return std::min<qint64>(measure(QString(n, u'0')), INT_MAX);
    const qint64 limitWidth = measure(QString(ExactZerosLimit, u'0'));
    return std::clamp<qint64>(limitWidth * n / ExactZerosLimit, 0, INT_MAX);
}

RowLayoutContext::RowLayoutContext(GridCellReader cells, TextMeasurer measure)
    : m_cells(std::move(cells)), m_measure(std::move(measure)) {}

const RowLayoutContext::FieldLook& RowLayoutContext::field(int row) {
    if (m_fields.size() <= size_t(row))
        m_fields.resize(size_t(row) + 1);
    std::optional<FieldLook>& look = m_fields[size_t(row)];
    if (!look) {
        look.emplace();
        look->shown = m_cells(1, row) == QStringLiteral("да");
        if (look->shown) {
            look->zeros = StrToIntDef(m_cells(2, row), 0);
            look->alignment = AlignmentOf(m_cells(3, row));
            look->wrap = m_cells(4, row);
        }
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
    const qint64 m = input.m;
    const qint64 H = input.H;
    const PixelRect& item = input.itemRect;
    const Rect64 inner{item.left + 2 * m, item.top + m, item.right - 2 * m, item.bottom - m};

    const QStringList fields = SplitDelimited(input.item, FieldDelimiter);

    RowOps ops(input.gapColour);
    ops.fill(Rect64{item.left, item.top, item.right, item.bottom});
    ops.setBrush(input.rowColour);
    ops.fill(inner);

    // The empty item has no first-column text, so there is nothing to put on the row.
    if (fields.isEmpty())
        return ops.take();

    const qint64 sampleWidth = context.sampleWidth(input.currentFinish);
    const Rect64 first{inner.left, inner.top, inner.left + sampleWidth, inner.bottom};
    ops.fill(first);
    // Field 0 is the place (and group): one line, a "^" in it is just a character.
    const qint64 firstTextWidth = context.measure(fields[0]);
    ops.text(first, first.left + (sampleWidth - firstTextWidth) / 2, inner.top, fields[0]);

    qint64 L = first.right;
    const qsizetype last = fields.size() - 1;
    for (qsizetype f = 1; f <= last; ++f) {
        // The grid has one row per display field; an item longer than that reads empty cells.
        const int row = int(std::min<qsizetype>(f, INT_MAX));
        const RowLayoutContext::FieldLook& look = context.field(row);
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
        ops.fill(cell);

        const qint64 textLeft = cell.left + 2 * m;
        const qint64 textRight = cell.right - 2 * m;
        const QStringList lines = CellLines(fields[f], look.wrap);
        qint64 lineTop = inner.top;
        for (const QString& line : lines) {
            // Every later line lies lower still, below the row.
            if (H > 0 && lineTop >= inner.bottom)
                break;
            qint64 x = textLeft;
            if (look.alignment != Alignment::Left) {
                const qint64 lineWidth = context.measure(line);
                x = look.alignment == Alignment::Right
                        ? textRight - lineWidth - 2 * m
                        : textLeft + (textRight - textLeft - lineWidth) / 2;
            }
            ops.text(Rect64{textLeft, lineTop, textRight, inner.bottom}, x, lineTop, line);
            lineTop = Bounded(lineTop + H);
        }

        L = Bounded(textRight + m);
    }
    return ops.take();
}
