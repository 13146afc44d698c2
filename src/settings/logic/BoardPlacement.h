// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

// Where the board goes: the offset and size typed into the placement edits, counted from the
// chosen monitor's top left corner. A text that is no whole number counts as 0; coordinates
// and sizes are kept within what a window system can place, so no typed number overflows.
QRect BoardBounds(const QString& left, const QString& top, const QString& width,
                  const QString& height, QPoint monitorOrigin);

// What the operator is told about a board of the typed width and height before it shows: the
// empty text for a board that can be seen whole; otherwise which size leaves it unseen (0, or
// no number) or cut (beyond what a window system can place).
QString BoardSizeWarning(const QString& width, const QString& height);

// The header band of a board of the given height: a slot of height / (rows + 1) (rows from
// the row edit, 20 when it is no number, the divisor at least 1), blank strips of a twentieth
// of the slot above and below, and the band itself in between.
struct HeaderGeometry {
    int marginTop = 0;
    int marginBottom = 0;
    int panelHeight = 0;
};
HeaderGeometry BoardHeaderGeometry(int boardHeight, const QString& rows);

// The list columns a board starts with: the column edit, 1 when it is no number, never
// negative.
int BoardColumns(const QString& columns);
