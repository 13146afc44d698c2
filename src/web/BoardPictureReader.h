#pragma once

#include "web/BoardPicture.h"

class TForm2;

// What the board window shows now, read from its controls and laid out by its own row
// layout, so the browser draws the very rectangles and text positions the board paints.
BoardPicture ReadBoardPicture(const TForm2& board);
