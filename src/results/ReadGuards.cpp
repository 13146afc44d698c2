#include "ReadGuards.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

FileStamp StampOf(const struct stat& info) {
    FileStamp stamp;
    stamp.device = static_cast<quint64>(info.st_dev);
    stamp.inode = static_cast<quint64>(info.st_ino);
    stamp.size = static_cast<qint64>(info.st_size);
    stamp.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 +
                       static_cast<qint64>(info.st_mtim.tv_nsec);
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
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0)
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

bool EndsMidLine(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return !bytes.isEmpty() && bytes.back() != '\n' && bytes.back() != '\r';
}
