#include "ReadGuards.h"

#include <QFile>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#else
#include <QDateTime>
#include <QFileInfo>
#endif

#if defined(Q_OS_UNIX)
FileStamp StampOf(const struct stat& info) {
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

std::optional<FileStamp> StampOfPath(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return StampOf(info);
}

bool RecordLockedForWriting(int fd) {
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

bool ChangedDuringRead(int fd, const QString& path, const FileStamp& before, qint64 bytesRead) {
    if (bytesRead != before.size)
        return true;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || StampOf(info) != before)
        return true;
    // Renaming a new version over the path leaves what we read intact but no longer the file.
    const std::optional<FileStamp> now = StampOfPath(path);
    return !now || *now != before;
}

#else

std::optional<FileStamp> StampOfPath(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    FileStamp stamp;
    stamp.size = info.size();
    stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * qint64{1'000'000};
    return stamp;
}

bool RecordLockedForWriting(int) {
    return false;
}

bool ChangedDuringRead(int, const QString& path, const FileStamp& before, qint64 bytesRead) {
    if (bytesRead != before.size)
        return true;
    const std::optional<FileStamp> now = StampOfPath(path);
    return !now || *now != before;
}

#endif

bool EndsMidLine(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return !bytes.isEmpty() && bytes.back() != '\n' && bytes.back() != '\r';
}
