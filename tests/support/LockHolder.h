// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Another program holding a lock on a file, as a writer does: a child process that takes the
// lock and keeps it until this object goes. A lock taken by the test itself would not do, since
// a record lock of a process is dropped as soon as that process closes any descriptor of the
// file, which every read does.
class LockHolder {
public:
    enum class Kind {
        FlockExclusive,
        FlockShared,
        RecordWrite,
        RecordWriteRange,
        RecordRead,
        Lockf
    };

    LockHolder(const QString& path, Kind kind);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // False when the child could not take the lock.
    bool holds() const { return m_holds; }

private:
    int m_pid = -1;
    int m_release = -1; // closing it lets the child end
    bool m_holds = false;
};
