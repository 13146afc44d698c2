// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "board/logic/FieldLook.h"
#include "board/logic/RowLayout.h"

#include <vector>

// The looks a view carries for a grid the test gives as its cells, rows 0 .. rows - 1, as the
// session takes them from its field grid.
inline std::vector<FieldLook> LooksOfGrid(const GridCellReader& cells, int rows = 8) {
    std::vector<FieldLook> looks;
    for (int row = 0; row < rows; ++row)
        looks.push_back(ParseFieldLook(cells(GridColumn::Show, row), cells(GridColumn::Width, row),
                                       cells(GridColumn::Alignment, row),
                                       cells(GridColumn::Wrap, row)));
    return looks;
}
