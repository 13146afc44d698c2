// SPDX-License-Identifier: GPL-3.0-or-later
#include "LockHolder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool takeLock(int fd, LockHolder::Kind kind) {
    struct flock lock {};
    lock.l_whence = SEEK_SET;
    switch (kind) {
    case LockHolder::Kind::FlockExclusive:
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    case LockHolder::Kind::FlockShared:
        return ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    case LockHolder::Kind::RecordWrite:
        lock.l_type = F_WRLCK;
        return ::fcntl(fd, F_SETLK, &lock) == 0;
    case LockHolder::Kind::RecordWriteRange:
        // A writer may lock only the stretch it rewrites.
        lock.l_type = F_WRLCK;
        lock.l_start = 3;
        lock.l_len = 2;
        return ::fcntl(fd, F_SETLK, &lock) == 0;
    case LockHolder::Kind::RecordRead:
        lock.l_type = F_RDLCK;
        return ::fcntl(fd, F_SETLK, &lock) == 0;
    case LockHolder::Kind::Lockf:
        return ::lockf(fd, F_TLOCK, 0) == 0;
    }
    return false;
}

} // namespace

LockHolder::LockHolder(const QString& path, Kind kind) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0)
        return;
    if (::pipe(release) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    const QByteArray name = QFile::encodeName(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe in the child of a threaded process.
        ::close(ready[0]);
        ::close(release[1]);
        const int flags = kind == Kind::RecordRead || kind == Kind::FlockShared ? O_RDONLY : O_RDWR;
        const int fd = ::open(name.constData(), flags);
        const char answer = fd >= 0 && takeLock(fd, kind) ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        char none;
        (void)!::read(release[0], &none, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    if (pid < 0) {
        ::close(ready[0]);
        ::close(release[1]);
        return;
    }
    m_pid = pid;
    m_release = release[1];
    char answer = 'n';
    m_holds = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
}

LockHolder::~LockHolder() {
    if (m_release >= 0)
        ::close(m_release);
    if (m_pid > 0)
        ::waitpid(m_pid, nullptr, 0);
}
