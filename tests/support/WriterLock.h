// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>

// The lock a writer takes on the whole of a file it writes through `file`, as the system has it:
// flock on Linux (it belongs to that one open, so a read through another open conflicts with
// it), LockFileEx on Windows (it binds every other handle). Each says whether it worked.
bool LockWholeFileForWriting(QFile& file);
bool UnlockWholeFile(QFile& file);
