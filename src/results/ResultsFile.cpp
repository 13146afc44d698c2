#include "ResultsFile.h"

#include "IofResultList.h"
#include "Utf8Text.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QFileInfo>
#endif

namespace {

constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF");

// A file that grew after it was measured is read on in steps of this size.
constexpr qsizetype GrowthStepBytes = qsizetype{1} << 20;

// What a read compares the file with as it goes.
struct Against {
    // The shown bytes: a file that begins with them has only what follows them read into
    // `bytes`, and the read says so (afterShown).
    const QByteArray* shown = nullptr;
    // `bytes` hold an earlier read of the file from `tailFrom` on: each piece is compared with
    // it before it takes its place, and this gets where the two first differ, counted from
    // there (-1: nowhere within the earlier read's length). A file now shorter than `tailFrom`
    // is read whole and differs at 0.
    qsizetype* firstDifference = nullptr;
    qsizetype tailFrom = 0;
};

ResultsFileRead failedRead(ReadFailure failure, const QString& error) {
    ResultsFileRead read;
    read.failure = failure;
    read.error = error;
    return read;
}

ResultsFileRead tooLargeRead(qint64 size, qint64 limit) {
    return failedRead(ReadFailure::TooLarge, TooLargeText(size, limit));
}

#if defined(Q_OS_UNIX)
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

// One read of at most `size` bytes, made again where a signal cut it short: the bytes read, 0 at
// the end of the file, or -1 with errno set.
ssize_t readOnce(int fd, char* into, qsizetype size) {
    for (;;) {
        const ssize_t got = ::read(fd, into, size_t(size));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Reads into `bytes` from `held` on until `wanted` bytes are held or the file ends; the number
// of bytes held, or -1 with errno set.
qsizetype readUpTo(int fd, QByteArray& bytes, qsizetype held, qsizetype wanted) {
    while (held < wanted) {
        const ssize_t got = readOnce(fd, bytes.data() + held, wanted - held);
        if (got <= 0)
            return got < 0 ? -1 : held;
        held += got;
    }
    return held;
}

// readUpTo from the descriptor's position on, while `bytes` hold an earlier read of `earlier`
// bytes from there: each piece of that stretch is read aside and compared before it takes its
// place, so where the two reads first differ is known without a second buffer as large as the
// file. `firstDifference` gets that offset, or -1 when every byte read of the stretch agreed (a
// file shorter than the earlier read ends before the stretch does).
qsizetype readComparing(int fd, QByteArray& bytes, qsizetype earlier, qsizetype wanted,
                        qsizetype& firstDifference) {
    firstDifference = -1;
    char piece[16384];
    qsizetype held = 0;
    const qsizetype compared = std::min(earlier, wanted);
    while (held < compared && firstDifference < 0) {
        const ssize_t got =
            readOnce(fd, piece, std::min<qsizetype>(qsizetype(sizeof piece), compared - held));
        if (got <= 0)
            return got < 0 ? -1 : held;
        const char* const old = bytes.constData() + held;
        // A piece that agrees is in place already.
        if (std::memcmp(piece, old, size_t(got)) != 0) {
            firstDifference =
                held + (std::mismatch(piece, piece + got, old).first - static_cast<char*>(piece));
            std::memcpy(bytes.data() + held, piece, size_t(got));
        }
        held += got;
    }
    return readUpTo(fd, bytes, held, wanted);
}

// Reads the first `stretch` bytes of the file (no more than `shown` holds) piece by piece,
// comparing each with the shown bytes and keeping nothing while they agree. Where a piece
// differs, or the file ends early, what was read is put in `bytes` as a whole read would hold
// it: the shown bytes up to there, then that piece. The bytes read, or -1 with errno set;
// `agreed` tells whether `bytes` were left alone because every one of them agreed.
qsizetype readAgainstShown(int fd, const QByteArray& shown, qsizetype stretch, QByteArray& bytes,
                           qsizetype wanted, bool& agreed) {
    agreed = true;
    char piece[16384];
    qsizetype held = 0;
    while (held < stretch) {
        const ssize_t got =
            readOnce(fd, piece, std::min<qsizetype>(qsizetype(sizeof piece), stretch - held));
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        if (std::memcmp(piece, shown.constData() + held, size_t(got)) != 0) {
            agreed = false;
            bytes.resize(std::max(wanted, held + got));
            std::memcpy(bytes.data(), shown.constData(), size_t(held));
            std::memcpy(bytes.data() + held, piece, size_t(got));
            return held + got;
        }
        held += got;
    }
    if (held < stretch) {
        agreed = false;
        bytes.resize(std::max(wanted, held));
        std::memcpy(bytes.data(), shown.constData(), size_t(held));
    }
    return held;
}

// A result list may be larger than a file of the board's own kind: its first bytes tell.
bool startsLikeResultList(int fd) {
    char head[128];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    return got > 0 && LooksLikeResultList(QByteArrayView(head, got));
}
#endif

} // namespace

#if defined(Q_OS_UNIX)
namespace {

// Reads the file into `bytes`, as `against` says (see Against).
ResultsFileRead readResults(const QString& path, QByteArray& bytes, const Against& against) {
    const bool comparing = against.firstDifference != nullptr;
    const qsizetype earlier = comparing ? bytes.size() : 0;
    if (!comparing)
        bytes.resize(0);
    const auto failedRead = [&bytes](ReadFailure failure, const QString& error) {
        bytes.resize(0);
        return ::failedRead(failure, error);
    };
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
    if (RecordLockedForWriting(file.get()))
        return failedRead(ReadFailure::Busy, QStringLiteral("the file is locked for writing"));
    const qint64 limit = info.st_size > MaxResultsFileBytes && startsLikeResultList(file.get())
                             ? MaxResultListBytes
                             : MaxResultsFileBytes;
    if (info.st_size > limit)
        return tooLargeRead(info.st_size, limit);
    const auto size = qsizetype(info.st_size);

    // Where in the file `bytes` begin: after the shown bytes when the file begins with them.
    qsizetype base = 0;
    // One byte more than the file holds: if it comes, the writer has grown the file since it
    // was measured, and the rest is read on to the end.
    qsizetype wanted = size + 1;
    qsizetype held = 0;
    if (against.shown && !against.shown->isEmpty()) {
        const QByteArray& shown = *against.shown;
        const qsizetype stretch = std::min(size, shown.size());
        bool agreed = false;
        held = readAgainstShown(file.get(), shown, stretch, bytes, wanted, agreed);
        if (held >= 0 && agreed && held == shown.size()) {
            base = held;
            wanted -= base;
            bytes.resize(wanted);
            held = readUpTo(file.get(), bytes, 0, wanted);
        } else if (held >= 0) {
            bytes.resize(std::max(wanted, held));
            // A file no longer than the shown bytes' start: read as a whole.
            if (agreed)
                std::memcpy(bytes.data(), shown.constData(), size_t(held));
            held = readUpTo(file.get(), bytes, held, wanted);
        }
    } else if (comparing && against.tailFrom > 0 && size < against.tailFrom) {
        // Smaller than the start the earlier read left out: nothing of it agrees.
        *against.firstDifference = 0;
        bytes.resize(wanted);
        held = readUpTo(file.get(), bytes, 0, wanted);
    } else if (comparing) {
        base = against.tailFrom;
        wanted -= base;
        bytes.resize(std::max(wanted, earlier));
        held = base > 0 && ::lseek(file.get(), off_t(base), SEEK_SET) != off_t(base)
                   ? -1
                   : readComparing(file.get(), bytes, earlier, wanted, *against.firstDifference);
    } else {
        bytes.resize(wanted);
        held = readUpTo(file.get(), bytes, 0, wanted);
    }
    const qsizetype room = qsizetype(limit) - base;
    while (held == wanted && held <= room) {
        wanted = std::min<qsizetype>(held + GrowthStepBytes, room + 1);
        bytes.resize(wanted);
        held = readUpTo(file.get(), bytes, held, wanted);
    }
    if (held < 0) {
        const int error = errno;
        bytes.resize(0);
        return failedRead(ReadFailure::Other, qt_error_string(error));
    }
    bytes.resize(held);
    if (held > room) {
        bytes.resize(0);
        return tooLargeRead(base + held, limit);
    }

    if (ChangedDuringRead(file.get(), path, StampOf(info), base + bytes.size())) {
        bytes.resize(0);
        return failedRead(ReadFailure::Changing, QStringLiteral("the file changed while read"));
    }

    ResultsFileRead read;
    read.stamp = StampOf(info);
    read.afterShown = base > 0;
    read.lastLineUnended = EndsMidLine(bytes);
    read.ok = true;
    return read;
}

} // namespace

ResultsFileRead ReadResultsBytes(const QString& path, QByteArray& bytes) {
    return readResults(path, bytes, Against{});
}

#else
// Elsewhere the file is read through the toolkit. There is no writer's lock to ask about; a
// change during the read is told from the file's size and time before and after it.
ResultsFileRead ReadResultsBytes(const QString& path, QByteArray& bytes) {
    bytes.resize(0);
    const std::optional<FileStamp> before = StampOfPath(path);
    const QFileInfo info(path);
    if (!info.exists())
        return failedRead(ReadFailure::Missing, QStringLiteral("no such file"));
    if (info.isDir())
        return failedRead(ReadFailure::Other, QStringLiteral("the path names a folder"));
    if (!info.isFile())
        return failedRead(ReadFailure::Other, QStringLiteral("the path names no regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failedRead(file.error() == QFileDevice::PermissionsError ? ReadFailure::NotPermitted
                                                                        : ReadFailure::Other,
                          file.errorString());
    const qint64 limit =
        LooksLikeResultList(file.peek(128)) ? MaxResultListBytes : MaxResultsFileBytes;
    if (info.size() > limit)
        return tooLargeRead(info.size(), limit);
    // One byte beyond the limit tells a file that grew past it since it was measured.
    bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        bytes.resize(0);
        return failedRead(ReadFailure::Other, file.errorString());
    }
    if (bytes.size() > limit) {
        const qint64 size = bytes.size();
        bytes.resize(0);
        return tooLargeRead(size, limit);
    }
    const std::optional<FileStamp> after = StampOfPath(path);
    if (!before || !after || *before != *after || after->size != bytes.size()) {
        bytes.resize(0);
        return failedRead(ReadFailure::Changing, QStringLiteral("the file changed while read"));
    }
    ResultsFileRead read;
    read.ok = true;
    read.stamp = *after;
    read.lastLineUnended = EndsMidLine(bytes);
    return read;
}

namespace {

// The whole file is read each time here; what `against` asks for is worked out from it.
ResultsFileRead readResults(const QString& path, QByteArray& bytes, const Against& against) {
    const QByteArray earlier = bytes;
    ResultsFileRead read = ReadResultsBytes(path, bytes);
    if (!read.ok)
        return read;
    if (against.shown && !against.shown->isEmpty() && bytes.startsWith(*against.shown)) {
        bytes.remove(0, against.shown->size());
        read.afterShown = true;
        read.lastLineUnended = EndsMidLine(bytes);
    } else if (against.firstDifference) {
        const qsizetype base = against.tailFrom;
        if (bytes.size() < base) {
            *against.firstDifference = 0;
            return read;
        }
        bytes.remove(0, base);
        read.afterShown = base > 0;
        read.lastLineUnended = EndsMidLine(bytes);
        const qsizetype compared = std::min(earlier.size(), bytes.size());
        const auto at =
            std::mismatch(earlier.cbegin(), earlier.cbegin() + compared, bytes.cbegin());
        *against.firstDifference =
            at.first == earlier.cbegin() + compared ? -1 : at.first - earlier.cbegin();
    }
    return read;
}

} // namespace

#endif

namespace {

ResultsFileRead confirmedRead(const QString& path, QByteArray& bytes,
                              const ReadConfirmation& confirmation);

} // namespace

ResultsFileRead ReadConfirmedResultsBytes(const QString& path, QByteArray& bytes,
                                          const ReadConfirmation& confirmation) {
    ResultsFileRead read = confirmedRead(path, bytes, confirmation);
    const std::optional<QByteArray>& shown = confirmation.shown;
    if (read.afterShown) {
        read.shownVersion = confirmation.shownVersion;
        // The last line is the shown bytes' when nothing follows them: a byte-order mark
        // counts as one only at the file's start.
        read.lastLineUnended =
            bytes.isEmpty() ? EndsMidLine(*shown) : bytes.back() != '\n' && bytes.back() != '\r';
    }
    read.startOfShown = read.ok && !read.afterShown && shown && bytes.size() < shown->size() &&
                        shown->startsWith(bytes);
    read.beginsElsewhere = read.ok && !read.afterShown && shown && !shown->isEmpty();
    return read;
}

namespace {

ResultsFileRead confirmedRead(const QString& path, QByteArray& bytes,
                              const ReadConfirmation& confirmation) {
    const QByteArray* const shown = confirmation.shown ? &*confirmation.shown : nullptr;
    const auto lookWhole = [&] { return readResults(path, bytes, Against{shown}); };
    ResultsFileRead first = lookWhole();
    // A file caught changing during the read is looked at again too, within the same looks.
    if (!first.ok && first.failure != ReadFailure::Changing)
        return first;
    if (first.ok && (shown ? (first.afterShown ? bytes.isEmpty() : QByteArrayView(bytes) == *shown)
                           : confirmation.previous && *confirmation.previous == first.stamp))
        return first;
    if (first.ok && confirmation.firstLookWillDo) {
        first.unconfirmed = true;
        return first;
    }
    bool haveFirst = first.ok;
    for (int look = 2; look <= MaxConfirmLooks; ++look) {
        if (confirmation.pause)
            confirmation.pause(look);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ConfirmPauseMs));
        if (!haveFirst) {
            first = lookWhole();
            first.looks = look;
            if (!first.ok && first.failure != ReadFailure::Changing)
                return first;
            haveFirst = first.ok;
            continue;
        }
        const qsizetype earlier = bytes.size();
        // A first look that began with the shown bytes caught no writer rewriting that stretch
        // (it found them unchanged): only what follows them needs to be seen again to stand.
        const bool afterShown = first.afterShown;
        qsizetype firstDifference = -1;
        ResultsFileRead second = readResults(
            path, bytes, Against{nullptr, &firstDifference, afterShown ? shown->size() : 0});
        second.looks = look;
        if (!second.ok) {
            // Caught during the writer's work once more: the next look starts a new pair.
            if (second.failure != ReadFailure::Changing)
                return second;
            haveFirst = false;
            continue;
        }
        const bool agrees = firstDifference < 0;
        if (agrees && bytes.size() == earlier)
            return second;
        if (agrees && bytes.size() > earlier && shown) {
            // The file went on growing from what the first look found. Those bytes are a
            // finished start of it unless the writer was rewriting it from the top: then they
            // are neither the shown bytes followed by more, nor smaller than them at both looks.
            const bool appendedToShown =
                afterShown || QByteArrayView(bytes).first(earlier).startsWith(*shown);
            const bool bothSmaller = !afterShown && bytes.size() < shown->size();
            if (appendedToShown || bothSmaller) {
                // Their last line, if unended, is left to the caller's rules.
                bytes.resize(earlier);
                first.looks = look;
                return first;
            }
        }
        first = second;
        // Where only what follows the shown bytes was read, the next pair starts from a read of
        // the whole: the start may have changed meanwhile.
        if (afterShown) {
            first = lookWhole();
            first.looks = look;
            if (!first.ok && first.failure != ReadFailure::Changing)
                return first;
            haveFirst = first.ok;
        }
    }
    bytes.resize(0);
    ResultsFileRead changing = failedRead(
        ReadFailure::Changing, QStringLiteral("the file changed between every two reads"));
    changing.looks = MaxConfirmLooks;
    return changing;
}

} // namespace

QByteArrayView ResultsText(const QByteArray& bytes) {
    const QByteArrayView all(bytes);
    return all.startsWith(ByteOrderMark) ? all.sliced(ByteOrderMark.size()) : all;
}

const char* LastByteBefore(const char* from, char byte, qsizetype size) {
    if (size <= 0)
        return nullptr;
#if defined(__GLIBC__)
    return static_cast<const char*>(::memrchr(from, byte, size_t(size)));
#else
    while (size > 0)
        if (from[--size] == byte)
            return from + size;
    return nullptr;
#endif
}

QStringList DecodeResultsText(const QByteArray& bytes) {
    QStringList lines;
    ForEachLineBackwards(ResultsText(bytes),
                         [&lines](QByteArrayView line) { lines.append(DecodePlain(line)); });
    std::reverse(lines.begin(), lines.end());
    return lines;
}

QString TooLargeText(qint64 size, qint64 limit) {
    constexpr qint64 MiB = qint64{1} << 20;
    // Rounded up: a file just over the limit must not read as no larger than it.
    return QStringLiteral("файл слишком большой (%1 МБ, предел %2 МБ)")
        .arg((size + MiB - 1) / MiB)
        .arg(limit / MiB);
}

QString ReadFailureText(ReadFailure failure, const QString& detail) {
    switch (failure) {
    case ReadFailure::None:
        return QString();
    case ReadFailure::Missing:
        return QStringLiteral("файл не найден");
    case ReadFailure::Busy:
        return QStringLiteral("файл занят другой программой");
    case ReadFailure::Changing:
        return QStringLiteral("файл меняется");
    case ReadFailure::TooLarge:
        return detail.isEmpty() ? QStringLiteral("файл слишком большой") : detail;
    case ReadFailure::NotPermitted:
        return QStringLiteral("нет прав на чтение файла");
    case ReadFailure::Refused:
        return detail.isEmpty() ? QStringLiteral("файл не похож на результаты") : detail;
    case ReadFailure::NotAnswering:
        return QStringLiteral("файл не отвечает");
    case ReadFailure::AddressFailed:
        return detail.isEmpty() ? QStringLiteral("адрес не даёт результатов") : detail;
    case ReadFailure::Other:
        break;
    }
    return QStringLiteral("это не обычный файл или он не читается");
}
