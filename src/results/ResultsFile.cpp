#include "ResultsFile.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QStringList DecodeResultsText(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // The decoder must keep a BOM it sees first: QString::fromUtf8 would drop a second one,
    // which is an ordinary character once the file's own mark is gone. Stateless, so that a
    // sequence cut off at the end of the file (a writer mid-way) still gives U+FFFD.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(view);

    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

namespace {

// Reads are this large: a results file of a real event takes a few of them.
constexpr qsizetype ReadChunkBytes = qsizetype{1} << 20;

// Owns an open file, so that every way out of a read closes it (and drops its lock).
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

ResultsFileRead failedRead(ReadFailure failure, const QString& error) {
    ResultsFileRead read;
    read.failure = failure;
    read.error = error;
    return read;
}

ReadFailure failureOfOpen(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: // a file on the way to it stands where a folder should
        return ReadFailure::Missing;
    case EACCES:
    case EPERM:
        return ReadFailure::NotPermitted;
    default:
        return ReadFailure::Other;
    }
}

} // namespace

ResultsFileRead ReadResultsFile(const QString& path) {
    // The system would end the name at a NUL and so read some other file.
    if (path.contains(QChar(u'\0')))
        return failedRead(ReadFailure::Other, QStringLiteral("the file name holds a NUL"));
    // Opened here rather than by QFile, whose open error does not tell a missing file from a
    // forbidden one. Without O_NONBLOCK, opening a pipe would wait for a writer forever.
    const FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        const int error = errno;
        return failedRead(failureOfOpen(error), qt_error_string(error));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return failedRead(ReadFailure::Other, qt_error_string(errno));
    if (S_ISDIR(info.st_mode))
        return failedRead(ReadFailure::Other, QStringLiteral("the path names a folder"));
    if (!S_ISREG(info.st_mode))
        return failedRead(ReadFailure::Other, QStringLiteral("the path names no regular file"));
    // The lock is dropped when the file is closed.
    if (::flock(file.get(), LOCK_SH | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            return failedRead(ReadFailure::Busy,
                              QStringLiteral("the file is held open for writing"));
        return failedRead(ReadFailure::Other, qt_error_string(error));
    }
    if (info.st_size > MaxResultsFileBytes)
        return failedRead(ReadFailure::TooLarge, QStringLiteral("the file is too large"));

    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size) + 1);
    // Read to the end rather than trusting the size: the writer may have grown the file.
    for (;;) {
        const qsizetype held = bytes.size();
        bytes.resize(held + ReadChunkBytes);
        const ssize_t got = ::read(file.get(), bytes.data() + held, ReadChunkBytes);
        if (got < 0) {
            const int error = errno;
            bytes.resize(held);
            if (error == EINTR)
                continue;
            return failedRead(ReadFailure::Other, qt_error_string(error));
        }
        bytes.resize(held + got);
        if (got == 0)
            break;
        if (bytes.size() > MaxResultsFileBytes)
            return failedRead(ReadFailure::TooLarge, QStringLiteral("the file is too large"));
    }

    ResultsFileRead read;
    read.lines = DecodeResultsText(bytes);
    read.ok = true;
    return read;
}
