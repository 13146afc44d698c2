#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

#if defined(Q_OS_UNIX)
struct stat;
#endif

// One state of one file as the system reports it: which file (device and inode) and its size
// and modification time. Two looks at a path that give equal stamps saw the same content, as far
// as anything short of reading it again can tell.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0; // since the epoch, in nanoseconds where the file system keeps them
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

#if defined(Q_OS_UNIX)
FileStamp StampOf(const struct stat& info);
#endif
// Follows symbolic links, as opening the path does; nothing when the path names nothing. Where
// the system gives no device and inode through the toolkit, both stay 0 and a file renamed over
// the path is told apart by its size and modification time alone.
std::optional<FileStamp> StampOfPath(const QString& path);

// Whether another open of the file holds a POSIX record lock for writing on any part of it
// (fcntl or lockf, as a writer that does not use flock locks). A file system that keeps no record
// locks has none: false. Systems without POSIX record locks have none either.
bool RecordLockedForWriting(int fd);

// Whether the file changed while it was read from `fd`, opened when it had the stamp `before`:
// its size or modification time moved, the path now names another file (or none), or the read
// gave another number of bytes than the size said (a pseudo-file, or attributes cached by a
// network file system). Where files are not POSIX descriptors, `fd` is not looked at and the
// path's stamp alone tells.
bool ChangedDuringRead(int fd, const QString& path, const FileStamp& before, qint64 bytesRead);

// Whether the text ends inside a line: some text after the byte-order mark, and no CR or LF as
// its last byte.
bool EndsMidLine(QByteArrayView bytes);
