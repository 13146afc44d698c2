// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Everything the board window shows, as one value: the cycle writes it, the window shows it,
// and the next tick reads the page start back from the count caption.
struct BoardView {
    QString header = QStringLiteral("Финиш"); // caption of the header band
    QString count = QStringLiteral("0");      // caption at the header's right end
    QStringList items;                        // one board item per row (LB)
    int itemHeight = 16;                      // height of every row in pixels
    int columns = 0;                          // list columns; 0 = one column as wide as the list
    friend bool operator==(const BoardView&, const BoardView&) = default;
};
