// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "web/BoardPicture.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <optional>

// The JSON of the board's rows, kept from one update to the next. Between two changes most
// rows show what they showed before, often one place further on (a new finisher at the top
// moves everyone down): a row is written as JSON once and, while it shows the same, only its
// place is written anew. The page's format carries each drawing step at its place in the list,
// so a row's JSON is kept as the bytes that do not depend on the row's place, with gaps for the
// coordinates that do.
//
// A row is found again by all it holds (its size, each step's kind, colour, text and place
// within the row) and the board's see-through colour, so a row whose drawing differs in any
// way is written afresh.
class RowJsonCache {
public:
    // The JSON of `row` on a board that cuts out `seeThroughKey`; `drawing` gets its drawing
    // (RowDrawing), shared with the cache.
    QByteArray json(const BoardPicture::Row& row, const std::optional<quint32>& seeThroughKey,
                    QByteArray& drawing);
    // One update's rows are all asked for: what none of them was is forgotten, so the cache
    // holds no more than one update's rows.
    void endUpdate();

private:
    // A coordinate the row's place is added to.
    struct Gap {
        qsizetype at = 0; // in the template's bytes
        qint64 withinRow = 0;
        bool vertical = false;
    };
    struct Template {
        // The row's JSON without its coordinates, followed by CopyRoom bytes of room that
        // lets the pieces between the gaps be copied in whole blocks.
        QByteArray bytes;
        qsizetype size = 0;
        QList<Gap> gaps;
        quint64 update = 0; // the update that last asked for it
    };

    friend QByteArray RowJson(const BoardPicture::Row&, const std::optional<quint32>&);
    static Template MakeTemplate(const BoardPicture::Row& row,
                                 const std::optional<quint32>& seeThroughKey);
    static QByteArray Fill(const Template& row, qint64 left, qint64 top);

    QHash<QByteArray, Template> m_kept;
    quint64 m_update = 1;
};

// Everything the JSON of `row` says but its place, on a board that cuts out `seeThroughKey`:
// two rows with the same drawing are the same JSON, each coordinate moved by as much.
QByteArray RowDrawing(const BoardPicture::Row& row, const std::optional<quint32>& seeThroughKey);

// The JSON of `row` written afresh, on a board that cuts out `seeThroughKey`.
QByteArray RowJson(const BoardPicture::Row& row, const std::optional<quint32>& seeThroughKey);
