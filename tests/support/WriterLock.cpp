// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WriterLock.h"

#if defined(Q_OS_WIN)
#include <io.h>
#include <windows.h>

namespace {
HANDLE handleOf(QFile& file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
}
} // namespace

bool LockWholeFileForWriting(QFile& file) {
    OVERLAPPED whole{};
    return LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                      MAXDWORD, MAXDWORD, &whole) != 0;
}

bool UnlockWholeFile(QFile& file) {
    OVERLAPPED whole{};
    return UnlockFileEx(handleOf(file), 0, MAXDWORD, MAXDWORD, &whole) != 0;
}
#else
#include <sys/file.h>

bool LockWholeFileForWriting(QFile& file) {
    return ::flock(file.handle(), LOCK_EX | LOCK_NB) == 0;
}

bool UnlockWholeFile(QFile& file) {
    return ::flock(file.handle(), LOCK_UN) == 0;
}
#endif
