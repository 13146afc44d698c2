#include "ReadGuards.h"

#include <QFile>

#include <cerrno>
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
    // An open file description lock: it belongs to this open of the file, not to the process,
    // so it conflicts with a writer's record lock even when that writer is this very program,
    // and another read's close cannot drop it.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, however far the file grows
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return false;
    return errno == EAGAIN || errno == EACCES;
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
