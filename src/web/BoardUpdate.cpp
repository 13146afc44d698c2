// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/BoardUpdate.h"

#include "web/JsonWriter.h"
#include "web/RowJsonCache.h"

#include <QHash>

#include <algorithm>
#include <climits>

namespace {

using namespace Qt::StringLiterals;

void WriteRect(JsonWriter& json, qint64 left, qint64 top, qint64 width, qint64 height) {
    json.beginArray();
    json.value(left);
    json.value(top);
    json.value(width);
    json.value(height);
    json.endArray();
}

void WriteRect(JsonWriter& json, const QRect& rect) {
    WriteRect(json, rect.x(), rect.y(), rect.width(), rect.height());
}

// One part's value, written by `write`.
template <typename Write> QByteArray PartJson(Write write) {
    JsonWriter json;
    write(json);
    return json.take();
}

qsizetype PartsSize(const QList<BoardUpdate::Part>& parts) {
    qsizetype size = 0;
    for (const BoardUpdate::Part& part : parts)
        size += part.key.size() + part.json.size() + 4;
    return size;
}

void WriteParts(JsonWriter& json, const QList<BoardUpdate::Part>& parts) {
    for (const BoardUpdate::Part& part : parts) {
        json.key(part.key);
        json.raw(part.json);
    }
}

// The parts of `after` that `before` does not have as they are.
void WriteChangedParts(JsonWriter& json, const QList<BoardUpdate::Part>& before,
                       const QList<BoardUpdate::Part>& after) {
    for (const BoardUpdate::Part& part : after) {
        const auto old =
            std::find_if(before.cbegin(), before.cend(),
                         [&](const BoardUpdate::Part& p) { return p.key == part.key; });
        if (old == before.cend() || old->json != part.json) {
            json.key(part.key);
            json.raw(part.json);
        }
    }
}

constexpr char Hex[] = "0123456789abcdef";

} // namespace

// As on the board, whatever is painted in the key colour lets the desktop through.
void WriteBoardColour(JsonWriter& json, quint32 colour, const std::optional<quint32>& key) {
    colour &= 0xFFFFFFu;
    if (key && colour == (*key & 0xFFFFFFu)) {
        json.raw("\"transparent\"");
        return;
    }
    char css[] = "\"#000000\"";
    for (int digit = 0; digit < 6; ++digit)
        css[7 - digit] = Hex[(colour >> (4 * digit)) & 0xFu];
    json.raw(css);
}

namespace {

BoardUpdate MakeUpdate(const BoardPicture& picture, RowJsonCache* rows) {
    const std::optional<quint32>& key = picture.seeThroughKey;
    BoardUpdate update;
    update.parts = {
        {"started"_L1, PartJson([&](JsonWriter& json) { json.value(picture.started); })},
        {"width"_L1, PartJson([&](JsonWriter& json) { json.value(picture.size.width()); })},
        {"height"_L1, PartJson([&](JsonWriter& json) { json.value(picture.size.height()); })},
        {"background"_L1,
         PartJson([&](JsonWriter& json) { WriteBoardColour(json, picture.background, key); })},
        {"font"_L1, PartJson([&](JsonWriter& json) {
             const BoardPicture::Font& font = picture.font;
             json.beginObject();
             json.key("families"_L1);
             json.beginArray();
             for (const QString& family : font.families)
                 json.value(family);
             json.endArray();
             json.key("pixelSize"_L1);
             json.value(font.pixelSize);
             json.key("weight"_L1);
             json.value(font.weight);
             json.key("italic"_L1);
             json.value(font.italic);
             json.key("stretch"_L1);
             json.value(font.stretch);
             json.key("colour"_L1);
             WriteBoardColour(json, font.colour, std::nullopt);
             json.endObject();
         })},
        {"header"_L1, PartJson([&](JsonWriter& json) {
             json.beginObject();
             json.key("rect"_L1);
             WriteRect(json, picture.header);
             json.key("colour"_L1);
             WriteBoardColour(json, picture.headerColour, key);
             json.key("caption"_L1);
             json.value(picture.caption);
             json.key("countRect"_L1);
             WriteRect(json, picture.countRect);
             json.key("count"_L1);
             json.value(picture.count);
             json.endObject();
         })},
    };
    update.listParts = {
        {"rect"_L1, PartJson([&](JsonWriter& json) { WriteRect(json, picture.list); })},
        {"colour"_L1,
         PartJson([&](JsonWriter& json) { WriteBoardColour(json, picture.listColour, key); })},
    };
    update.rows.reserve(picture.rows.size());
    update.places.reserve(picture.rows.size());
    for (const BoardPicture::Row& row : picture.rows) {
        BoardUpdate::Place place{{}, row.rect.x(), row.rect.y()};
        if (rows) {
            update.rows.append(rows->json(row, key, place.drawing));
        } else {
            update.rows.append(RowJson(row, key));
            place.drawing = RowDrawing(row, key);
        }
        update.places.append(std::move(place));
    }
    if (rows)
        rows->endUpdate();
    return update;
}

} // namespace

BoardUpdate MakeBoardUpdate(const BoardPicture& picture) {
    return MakeUpdate(picture, nullptr);
}

BoardUpdate MakeBoardUpdate(const BoardPicture& picture, RowJsonCache& rows) {
    return MakeUpdate(picture, &rows);
}

QByteArray BoardUpdate::whole() const {
    qsizetype size = PartsSize(parts) + PartsSize(listParts) + 32;
    for (const QByteArray& row : rows)
        size += row.size() + 1;
    JsonWriter json(size);
    json.beginObject();
    writeMembers(json);
    json.endObject();
    return json.take();
}

void BoardUpdate::writeMembers(JsonWriter& json) const {
    WriteParts(json, parts);
    json.key("list"_L1);
    json.beginObject();
    WriteParts(json, listParts);
    json.key("rows"_L1);
    json.beginArray();
    for (const QByteArray& row : rows)
        json.raw(row);
    json.endArray();
    json.endObject();
}

QByteArray ComposeBoardUpdate(const BoardPicture& picture) {
    return MakeBoardUpdate(picture).whole();
}

QByteArray ComposeBoardDelta(const BoardUpdate& before, const BoardUpdate& after) {
    JsonWriter json;
    json.beginObject();
    json.key("delta"_L1);
    json.beginObject();
    WriteChangedParts(json, before.parts, after.parts);
    json.key("list"_L1);
    json.beginObject();
    WriteChangedParts(json, before.listParts, after.listParts);
    json.key("rowCount"_L1);
    json.value(qint64(after.rows.size()));
    // A row that shows what a row before showed is that row moved: a new finisher on top moves
    // every other row one place on, and is the one row sent whole.
    const bool placed =
        before.places.size() == before.rows.size() && after.places.size() == after.rows.size();
    QHash<QByteArray, qsizetype> drawnBefore;
    if (placed) {
        drawnBefore.reserve(before.places.size());
        for (qsizetype s = before.places.size() - 1; s >= 0; --s)
            drawnBefore.insert(before.places.at(s).drawing, s);
    }
    struct Move {
        qsizetype to, from, count;
        qint64 dx, dy;
    };
    QList<Move> moves;
    QList<qsizetype> changed;
    for (qsizetype r = 0; r < after.rows.size(); ++r) {
        if (r < before.rows.size() && before.rows.at(r) == after.rows.at(r))
            continue;
        const auto found =
            placed ? drawnBefore.constFind(after.places.at(r).drawing) : drawnBefore.constEnd();
        if (found == drawnBefore.constEnd()) {
            changed.append(r);
            continue;
        }
        const qsizetype from = found.value();
        const qint64 dx = after.places.at(r).left - before.places.at(from).left;
        const qint64 dy = after.places.at(r).top - before.places.at(from).top;
        if (!moves.isEmpty()) {
            Move& last = moves.last();
            if (last.to + last.count == r && last.from + last.count == from && last.dx == dx &&
                last.dy == dy) {
                ++last.count;
                continue;
            }
        }
        moves.append({r, from, 1, dx, dy});
    }
    if (!moves.isEmpty()) {
        json.key("moves"_L1);
        json.beginArray();
        for (const Move& move : moves) {
            json.beginArray();
            json.value(qint64(move.to));
            json.value(qint64(move.from));
            json.value(qint64(move.count));
            json.value(move.dx);
            json.value(move.dy);
            json.endArray();
        }
        json.endArray();
    }
    // Rows by their number: the others that differ or are new.
    json.key("rows"_L1);
    json.beginObject();
    for (const qsizetype r : changed) {
        const QByteArray number = QByteArray::number(r);
        json.key(QLatin1StringView(number));
        json.raw(after.rows.at(r));
    }
    json.endObject();
    json.endObject();
    json.endObject();
    json.endObject();
    return json.take();
}
