// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileReplace.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Puts the new file in the old one's place and removes the old one, when the old one is a plain
// file and the file system can swap two names in one step: a reader opens the old file or the
// new one, as with a rename over it. A rename over an existing file makes some file systems
// (ext4) write the new file's blocks out at once, guarding programs that replace files without
// a sync; this file is replaced at every change and need not reach the disk at all, and that
// write cost each change more than the rest of the file. False, with the new file still under
// its own name, when this could not be done and a rename is to be tried.
bool exchangeFiles(const QByteArray& newFile, const QByteArray& target) {
#if defined(Q_OS_LINUX)
    struct stat old {};
    if (::lstat(target.constData(), &old) != 0 || !S_ISREG(old.st_mode))
        return false;
    if (::renameat2(AT_FDCWD, newFile.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) !=
        0)
        return false;
    if (::unlink(newFile.constData()) == 0)
        return true;
    // What was swapped out is not a file now (it was replaced in between): it goes back, and the
    // rename that follows says what is in the way. Should it not go back, the new file stays
    // published.
    return ::renameat2(AT_FDCWD, newFile.constData(), AT_FDCWD, target.constData(),
                       RENAME_EXCHANGE) != 0;
#else
    (void)newFile;
    (void)target;
    return false;
#endif
}

} // namespace

namespace FileReplace {

Created WriteNewFile(const QString& path, const QByteArray& bytes) {
    Created created;
    const QByteArray name = QFile::encodeName(path);
    // The files are for a web server's workers, whoever they run as: readable by all as the
    // user's umask allows, as any file the program saves.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        created.nameTaken = errno == EEXIST;
        created.error = qt_error_string(errno);
        return created;
    }
    int error = 0;
    for (qsizetype written = 0; written < bytes.size() && error == 0;) {
        const ssize_t step =
            ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (step > 0)
            written += step;
        else if (step == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(name.constData());
        created.error = qt_error_string(error);
        return created;
    }
    created.ok = true;
    return created;
}

std::optional<QString> MoveOver(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (exchangeFiles(source, target))
        return std::nullopt;
    if (::rename(source.constData(), target.constData()) != 0)
        return qt_error_string(errno);
    return std::nullopt;
}

void Remove(const QString& path) {
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace FileReplace
