// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WindowColourKey.h"

// The X server and Wayland cut nothing out by colour: the board shapes its window itself.
bool SetWindowColourKey(quintptr, quint32, bool) {
    return false;
}
