// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "board/logic/FieldLook.h"

#include <QString>
#include <QStringList>

#include <vector>

// Everything the board window shows, as one value: the session's cycle writes it, the window
// shows it, and the next tick reads the page start back from the session's copy of it.
struct BoardView {
    QString header = QStringLiteral("Финиш"); // caption of the header band
    QString count = QStringLiteral("0");      // caption at the header's right end
    QStringList items;                        // one board item per row (LB)
    int itemHeight = 16;                      // height of every row in pixels
    int columns = 0;                          // list columns; 0 = one column as wide as the list
    // The rows are the current finish's: their first column is as wide as a place and a group,
    // not a place alone. It goes with the rows, so that a mode switched between two ticks lays
    // out the rows of the old mode as that mode laid them out until the next tick.
    bool currentFinish = false;
    // How each display field shows, by grid row (row f for field f; row 0 is the grid's header):
    // the grid as it stood when the rows were composed.
    std::vector<FieldLook> looks;
    friend bool operator==(const BoardView&, const BoardView&) = default;
};
