// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SharedFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileStamp stampOf(const struct stat& info) {
    FileStamp stamp;
    stamp.device = static_cast<quint64>(info.st_dev);
    stamp.inode = static_cast<quint64>(info.st_ino);
    stamp.size = static_cast<qint64>(info.st_size);
#if defined(Q_OS_LINUX)
    const struct timespec& modified = info.st_mtim;
#elif defined(Q_OS_DARWIN)
    const struct timespec& modified = info.st_mtimespec;
#else
    // Whole seconds are all that every system keeps here.
    const struct timespec modified { info.st_mtime, 0 };
#endif
    stamp.modifiedNs = static_cast<qint64>(modified.tv_sec) * 1'000'000'000 +
                       static_cast<qint64>(modified.tv_nsec);
    return stamp;
}

SharedFile::Opening openingAfter(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: // a file on the way to it stands where a folder should
        return SharedFile::Opening::Missing;
    case EACCES:
    case EPERM:
        return SharedFile::Opening::NotPermitted;
    default:
        return SharedFile::Opening::Failed;
    }
}

// Whether another open of the file holds a POSIX record lock for writing on any part of it
// (fcntl or lockf, as a writer that does not use flock locks). A file system that keeps no record
// locks has none.
bool recordLockedForWriting(int fd) {
    // Only asked, not taken: on a network share a record lock may reach the server and make
    // the timing program's own writes fail while we read. A writer that starts meanwhile is
    // caught by the check for a change during the read.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, however far the file grows
#if defined(Q_OS_LINUX)
    // Open-file-description locks: a lock this process holds through another open counts too.
    const int query = F_OFD_GETLK;
#else
    // Process locks: only other processes' locks are seen, which is every writer but ourselves.
    const int query = F_GETLK;
#endif
    if (::fcntl(fd, query, &lock) != 0)
        return false;
    return lock.l_type != F_UNLCK;
}

} // namespace

std::optional<FileStamp> StampOfPath(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return stampOf(info);
}

SharedFile::SharedFile(const QString& path) {
    // Without O_NONBLOCK, opening a pipe would wait for a writer forever. Whoever renames a file
    // over this one or deletes it is never stopped by a reader here.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        const int error = errno;
        m_opening = openingAfter(error);
        m_error = qt_error_string(error);
        return;
    }
    m_opening = Opening::Opened;
}

SharedFile::~SharedFile() {
    // Drops the shared hold, if any, with it.
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 SharedFile::read(char* into, qint64 size) {
    for (;;) {
        const ssize_t got = ::read(m_fd, into, size_t(size));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            m_error = qt_error_string(errno);
            return -1;
        }
    }
}

qint64 SharedFile::readAt(qint64 offset, char* into, qint64 size) {
    for (;;) {
        const ssize_t got = ::pread(m_fd, into, size_t(size), off_t(offset));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            m_error = qt_error_string(errno);
            return -1;
        }
    }
}

bool SharedFile::seek(qint64 offset) {
    if (::lseek(m_fd, off_t(offset), SEEK_SET) == off_t(offset))
        return true;
    m_error = qt_error_string(errno);
    return false;
}

std::optional<SharedFile::State> SharedFile::state() {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        m_error = qt_error_string(errno);
        return std::nullopt;
    }
    State state;
    state.stamp = stampOf(info);
    state.kind = S_ISDIR(info.st_mode)   ? Kind::Folder
                 : S_ISREG(info.st_mode) ? Kind::Regular
                                         : Kind::Other;
    return state;
}

SharedFile::Writer SharedFile::writer() {
    // Advisory: it stops no writer that does not ask, and is dropped when the file is closed.
    if (::flock(m_fd, LOCK_SH | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            return Writer::HoldsOpen;
        m_error = qt_error_string(error);
        return Writer::Unknown;
    }
    return recordLockedForWriting(m_fd) ? Writer::Locked : Writer::None;
}
