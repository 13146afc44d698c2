// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// Icons of the flat buttons, from the desktop's icon theme where it has them, otherwise drawn.
QIcon OpenFolderIcon();
QIcon WrenchIcon();
QIcon CheckMarkIcon();
QIcon ApplyIcon(); // several check marks
