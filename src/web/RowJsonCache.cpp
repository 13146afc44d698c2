// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/RowJsonCache.h"

#include "web/BoardUpdate.h"
#include "web/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

namespace {

using namespace Qt::StringLiterals;

// The layout's rectangles leave out their right and bottom edges; one that covers nothing is
// sent as empty rather than with a negative size.
qint64 Extent(int from, int to) {
    return std::max<qint64>(0, std::min<qint64>(qint64(to) - from, INT_MAX));
}

char* Put(char* p, qint64 value) {
    std::memcpy(p, &value, sizeof value);
    return p + sizeof value;
}

} // namespace

QByteArray RowDrawing(const BoardPicture::Row& row, const std::optional<quint32>& seeThroughKey) {
    constexpr qsizetype Number = sizeof(qint64);
    qsizetype size = 3 * Number;
    for (const DrawOp& op : row.ops) {
        size += 5 * Number;
        if (op.kind == DrawOp::Kind::Text)
            size += 3 * Number + op.text.size() * qsizetype(sizeof(char16_t));
    }
    QByteArray key(size, Qt::Uninitialized);
    char* p = key.data();
    p = Put(p, seeThroughKey ? qint64(*seeThroughKey) : -1);
    p = Put(p, row.rect.width());
    p = Put(p, row.rect.height());
    const qint64 left = row.rect.x();
    const qint64 top = row.rect.y();
    for (const DrawOp& op : row.ops) {
        p = Put(p, qint64(op.kind) << 32 | op.colour);
        p = Put(p, op.rect.left - left);
        p = Put(p, op.rect.top - top);
        p = Put(p, Extent(op.rect.left, op.rect.right));
        p = Put(p, Extent(op.rect.top, op.rect.bottom));
        if (op.kind == DrawOp::Kind::Text) {
            p = Put(p, op.x - left);
            p = Put(p, op.y - top);
            p = Put(p, op.text.size());
            const qsizetype bytes = op.text.size() * qsizetype(sizeof(char16_t));
            if (bytes > 0)
                std::memcpy(p, op.text.constData(), size_t(bytes));
            p += bytes;
        }
    }
    Q_ASSERT(p == key.constData() + key.size());
    return key;
}

namespace {

// The pieces of a row's JSON between two coordinates are a few dozen bytes: they are copied in
// blocks of this many, which the compiler copies without a call, reading and writing up to one
// block past their end. Templates and filled rows have that much room after their bytes.
constexpr qsizetype CopyBlock = 16;

char* CopyPiece(char* to, const char* from, qsizetype size) {
    for (qsizetype done = 0; done < size; done += CopyBlock)
        std::memcpy(to + done, from + done, CopyBlock);
    return to + size;
}

} // namespace

RowJsonCache::Template RowJsonCache::MakeTemplate(const BoardPicture::Row& row,
                                                  const std::optional<quint32>& seeThroughKey) {
    Template made;
    const qint64 left = row.rect.x();
    const qint64 top = row.rect.y();
    JsonWriter json(64 + row.ops.size() * 80);
    const auto gap = [&](qint64 at, bool vertical) {
        made.gaps.append({json.placeholder(), at - (vertical ? top : left), vertical});
    };
    made.gaps.reserve(2 + row.ops.size() * 4);
    json.beginObject();
    json.key("rect"_L1);
    json.beginArray();
    gap(left, false);
    gap(top, true);
    json.value(row.rect.width());
    json.value(row.rect.height());
    json.endArray();
    json.key("ops"_L1);
    json.beginArray();
    for (const DrawOp& op : row.ops) {
        json.beginObject();
        json.key("rect"_L1);
        json.beginArray();
        gap(op.rect.left, false);
        gap(op.rect.top, true);
        json.value(Extent(op.rect.left, op.rect.right));
        json.value(Extent(op.rect.top, op.rect.bottom));
        json.endArray();
        json.key("colour"_L1);
        WriteBoardColour(json, op.colour, seeThroughKey);
        if (op.kind == DrawOp::Kind::Text) {
            json.key("text"_L1);
            json.value(op.text);
            json.key("x"_L1);
            gap(op.x, false);
            json.key("y"_L1);
            gap(op.y, true);
        }
        json.endObject();
    }
    json.endArray();
    json.endObject();
    made.bytes = json.take();
    made.size = made.bytes.size();
    made.bytes.append(CopyBlock, ' ');
    return made;
}

QByteArray RowJsonCache::Fill(const Template& row, qint64 left, qint64 top) {
    // A coordinate is an int moved by an int: 20 characters at most, with its sign.
    QByteArray out(row.size + row.gaps.size() * 24 + CopyBlock, Qt::Uninitialized);
    char* p = out.data();
    const char* const from = row.bytes.constData();
    qsizetype copied = 0;
    for (const Gap& gap : row.gaps) {
        p = CopyPiece(p, from + copied, gap.at - copied);
        copied = gap.at;
        p = std::to_chars(p, p + 24, gap.withinRow + (gap.vertical ? top : left)).ptr;
    }
    p = CopyPiece(p, from + copied, row.size - copied);
    out.truncate(p - out.constData());
    return out;
}

QByteArray RowJsonCache::json(const BoardPicture::Row& row,
                              const std::optional<quint32>& seeThroughKey, QByteArray& drawing) {
    QByteArray key = RowDrawing(row, seeThroughKey);
    auto kept = m_kept.find(key);
    if (kept == m_kept.end())
        kept = m_kept.insert(key, MakeTemplate(row, seeThroughKey));
    else
        key = kept.key();
    drawing = std::move(key);
    kept->update = m_update;
    return Fill(*kept, row.rect.x(), row.rect.y());
}

void RowJsonCache::endUpdate() {
    m_kept.removeIf(
        [this](QHash<QByteArray, Template>::iterator kept) { return kept->update != m_update; });
    ++m_update;
}

QByteArray RowJson(const BoardPicture::Row& row, const std::optional<quint32>& seeThroughKey) {
    return RowJsonCache::Fill(RowJsonCache::MakeTemplate(row, seeThroughKey), row.rect.x(),
                              row.rect.y());
}
