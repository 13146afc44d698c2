// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "web/BoardPicture.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>

#include <optional>

class JsonWriter;
class RowJsonCache;

// The update a browser receives: the picture as compact JSON. Every text of the results file
// travels as a JSON string, which the page puts into the document as text only, so no text can
// become markup or script however it is written.
//
// An update is kept as its parts, each written once as JSON: the whole update and the change
// from the one before are put together from the same bytes, and a part is unchanged exactly
// when its bytes are.
struct BoardUpdate {
    struct Part {
        QLatin1StringView key;
        QByteArray json;
    };
    // The picture's values but the list, and the list's values but its rows.
    QList<Part> parts;
    QList<Part> listParts;
    // Each shown row: its place and its drawing.
    QList<QByteArray> rows;
    // Each shown row's drawing without its place (RowDrawing) and where it is: a row of a later
    // update with the same drawing is this one moved, which a change says in a few bytes.
    struct Place {
        QByteArray drawing;
        qint64 left = 0;
        qint64 top = 0;
        friend bool operator==(const Place&, const Place&) = default;
    };
    QList<Place> places;

    // The whole update, as a page that joins gets it.
    QByteArray whole() const;
    // The whole update's members, without the braces around them, written into `json`.
    void writeMembers(JsonWriter& json) const;

    friend bool operator==(const Part& a, const Part& b) {
        return a.key == b.key && a.json == b.json;
    }
    friend bool operator==(const BoardUpdate&, const BoardUpdate&) = default;
};

BoardUpdate MakeBoardUpdate(const BoardPicture& picture);
// The same, with the JSON of rows that show what a row of the last update with `rows` showed
// taken from there.
BoardUpdate MakeBoardUpdate(const BoardPicture& picture, RowJsonCache& rows);
// The whole update of `picture`.
QByteArray ComposeBoardUpdate(const BoardPicture& picture);
// What a page that holds the picture `before` needs to hold `after`: {"delta": {...}} with
// each top-level part that differs, and of the list each part that differs, its row count, the
// rows that are rows of `before` moved, in runs ("moves": [[to, from, count, dx, dy], ...]:
// rows from..from+count-1 of `before`, every coordinate moved by dx across and dy down, become
// rows to..to+count-1), and the other rows that differ or are new by their number ("rows":
// {"3": row}). The page keeps the rest.
QByteArray ComposeBoardDelta(const BoardUpdate& before, const BoardUpdate& after);

// A colour as CSS writes it; the board's see-through colour is "transparent".
void WriteBoardColour(JsonWriter& json, quint32 colour,
                      const std::optional<quint32>& seeThroughKey);
