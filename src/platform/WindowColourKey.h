// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Where the window system itself cuts a key colour out of a window (a layered window on
// Windows), the board's see-through needs no shape of its own: every pixel of that colour shows
// what lies behind, exactly as painted. Returns whether this system did so for the window; false
// where it has no such thing, or `enabled` is false (the key is then taken off again).
bool SetWindowColourKey(quintptr windowId, quint32 rgb, bool enabled);
