// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "board/logic/RowLayout.h"

#include <QHash>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

// Board rows laid out at one reading of the whole board, kept for the next. Between two ticks
// most rows show what they showed before, often one place further on (a new finisher at the
// top moves everyone down), and a row that only moved is the same drawing moved: it is moved
// rather than laid out again, so reading the whole board costs little more than the rows that
// really changed.
//
// What a drawing depends on is all in its key, or checked at each reading: the row's own
// input but its place, the part of the list below it (where its lines stop), the grid cells
// the layouts read, and the measurer, named by the caller (the font).
class RowLayoutCache {
public:
    // Starts a reading of the board and gives the context its rows share. Everything kept is
    // forgotten when the measurer is another, or a grid cell a kept layout read says otherwise
    // now; rows not used at the last reading are forgotten too, so the cache holds at most two
    // readings' rows.
    RowLayoutContext begin(GridCellReader cells, TextMeasurer measure, const QString& measureKey);
    // The same for rows laid out with the looks given: everything kept is forgotten when they
    // are other looks than the last reading's.
    RowLayoutContext begin(const std::vector<FieldLook>& looks, TextMeasurer measure,
                           const QString& measureKey);
    // The drawing of one row, as LayoutBoardRow gives it with the context from begin().
    QList<DrawOp> layout(const RowLayoutInput& input, RowLayoutContext& context);

private:
    // Starts a reading: keeps the layouts of the last two when `same`, else none.
    void startReading(bool same, const QString& measureKey);

    struct Key {
        QString item;
        qint64 width = 0;
        qint64 height = 0;
        qint64 shownBelow = 0; // from the row's top to the list's bottom, when that cuts it
        int m = 0;
        int H = 0;
        bool currentFinish = false;
        quint32 gapColour = 0;
        quint32 rowColour = 0;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed = 0) {
            return qHashMulti(seed, key.item, key.width, key.height, key.shownBelow, key.m, key.H,
                              key.currentFinish, key.gapColour, key.rowColour);
        }
    };
    struct Kept {
        QList<DrawOp> ops;
        int left = 0;
        int top = 0;
        qint64 reach = 0;
        quint64 reading = 0;
    };

    QHash<Key, Kept> m_kept;
    // Every grid cell read by the layouts kept, with what it said.
    std::map<std::pair<int, int>, QString> m_cellsRead;
    // The looks the layouts kept were made with, when they were given rather than read.
    std::optional<std::vector<FieldLook>> m_looks;
    QString m_measureKey;
    quint64 m_reading = 0;
};
