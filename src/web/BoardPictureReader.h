// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "web/BoardPicture.h"

class BoardWindow;

// What the board window shows now, read from its controls and laid out by its own row
// layout, so the browser draws the very rectangles and text positions the board paints.
BoardPicture ReadBoardPicture(const BoardWindow& board);
