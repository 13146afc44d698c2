// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Lets the file's owner alone read and write it, as a file holding a key must be: its mode on
// Linux, an access list of the user alone, inherited from nothing, on Windows. Whether that
// was done.
bool KeepFromOthers(const QString& path);
