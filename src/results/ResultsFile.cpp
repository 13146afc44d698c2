// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultsFile.h"

#include "IofResultList.h"
#include "Utf8Text.h"

#include "platform/SharedFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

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

ReadFailure failureOfOpen(SharedFile::Opening opening) {
    switch (opening) {
    case SharedFile::Opening::Missing:
        return ReadFailure::Missing;
    case SharedFile::Opening::NotPermitted:
        return ReadFailure::NotPermitted;
    // Where a writer can open a file allowing no reader beside it.
    case SharedFile::Opening::InUse:
        return ReadFailure::Busy;
    case SharedFile::Opening::Opened:
    case SharedFile::Opening::Failed:
        break;
    }
    return ReadFailure::Other;
}

// Reads into `bytes` from `held` on until `wanted` bytes are held or the file ends; the number
// of bytes held, or -1 on an error.
qsizetype readUpTo(SharedFile& file, QByteArray& bytes, qsizetype held, qsizetype wanted) {
    while (held < wanted) {
        const qint64 got = file.read(bytes.data() + held, wanted - held);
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
qsizetype readComparing(SharedFile& file, QByteArray& bytes, qsizetype earlier, qsizetype wanted,
                        qsizetype& firstDifference) {
    firstDifference = -1;
    char piece[16384];
    qsizetype held = 0;
    const qsizetype compared = std::min(earlier, wanted);
    while (held < compared && firstDifference < 0) {
        const qint64 got =
            file.read(piece, std::min<qsizetype>(qsizetype(sizeof piece), compared - held));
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
    return readUpTo(file, bytes, held, wanted);
}

// Reads the first `stretch` bytes of the file (no more than `shown` holds) piece by piece,
// comparing each with the shown bytes and keeping nothing while they agree. Where a piece
// differs, or the file ends early, what was read is put in `bytes` as a whole read would hold
// it: the shown bytes up to there, then that piece. The bytes read, or -1 on an error;
// `agreed` tells whether `bytes` were left alone because every one of them agreed.
qsizetype readAgainstShown(SharedFile& file, const QByteArray& shown, qsizetype stretch,
                           QByteArray& bytes, qsizetype wanted, bool& agreed) {
    agreed = true;
    char piece[16384];
    qsizetype held = 0;
    while (held < stretch) {
        const qint64 got =
            file.read(piece, std::min<qsizetype>(qsizetype(sizeof piece), stretch - held));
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
bool startsLikeResultList(SharedFile& file) {
    char head[128];
    const qint64 got = file.readAt(0, head, sizeof head);
    return got > 0 && LooksLikeResultList(QByteArrayView(head, got));
}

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
    // forbidden one, and which on some systems stops the writer renaming or deleting the file.
    SharedFile file(path);
    if (file.opening() != SharedFile::Opening::Opened)
        return failedRead(failureOfOpen(file.opening()), file.error());
    const std::optional<SharedFile::State> info = file.state();
    if (!info)
        return failedRead(ReadFailure::Other, file.error());
    if (info->kind == SharedFile::Kind::Folder)
        return failedRead(ReadFailure::Other, QStringLiteral("the path names a folder"));
    if (info->kind != SharedFile::Kind::Regular)
        return failedRead(ReadFailure::Other, QStringLiteral("the path names no regular file"));
    switch (file.writer()) {
    case SharedFile::Writer::None:
        break;
    case SharedFile::Writer::HoldsOpen:
        return failedRead(ReadFailure::Busy, QStringLiteral("the file is held open for writing"));
    case SharedFile::Writer::Locked:
        return failedRead(ReadFailure::Busy, QStringLiteral("the file is locked for writing"));
    case SharedFile::Writer::Unknown:
        return failedRead(ReadFailure::Other, file.error());
    }
    const qint64 fileSize = info->stamp.size;
    const qint64 limit = fileSize > MaxResultsFileBytes && startsLikeResultList(file)
                             ? MaxResultListBytes
                             : MaxResultsFileBytes;
    if (fileSize > limit)
        return tooLargeRead(fileSize, limit);
    const auto size = qsizetype(fileSize);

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
        held = readAgainstShown(file, shown, stretch, bytes, wanted, agreed);
        if (held >= 0 && agreed && held == shown.size()) {
            base = held;
            wanted -= base;
            bytes.resize(wanted);
            held = readUpTo(file, bytes, 0, wanted);
        } else if (held >= 0) {
            bytes.resize(std::max(wanted, held));
            // A file no longer than the shown bytes' start: read as a whole.
            if (agreed)
                std::memcpy(bytes.data(), shown.constData(), size_t(held));
            held = readUpTo(file, bytes, held, wanted);
        }
    } else if (comparing && against.tailFrom > 0 && size < against.tailFrom) {
        // Smaller than the start the earlier read left out: nothing of it agrees.
        *against.firstDifference = 0;
        bytes.resize(wanted);
        held = readUpTo(file, bytes, 0, wanted);
    } else if (comparing) {
        base = against.tailFrom;
        wanted -= base;
        bytes.resize(std::max(wanted, earlier));
        held = base > 0 && !file.seek(base)
                   ? -1
                   : readComparing(file, bytes, earlier, wanted, *against.firstDifference);
    } else {
        bytes.resize(wanted);
        held = readUpTo(file, bytes, 0, wanted);
    }
    const qsizetype room = qsizetype(limit) - base;
    while (held == wanted && held <= room) {
        wanted = std::min<qsizetype>(held + GrowthStepBytes, room + 1);
        bytes.resize(wanted);
        held = readUpTo(file, bytes, held, wanted);
    }
    if (held < 0) {
        bytes.resize(0);
        return failedRead(ReadFailure::Other, file.error());
    }
    bytes.resize(held);
    if (held > room) {
        bytes.resize(0);
        return tooLargeRead(base + held, limit);
    }

    if (ChangedDuringRead(file, path, info->stamp, base + bytes.size())) {
        bytes.resize(0);
        return failedRead(ReadFailure::Changing, QStringLiteral("the file changed while read"));
    }

    ResultsFileRead read;
    read.stamp = info->stamp;
    read.afterShown = base > 0;
    read.lastLineUnended = EndsMidLine(bytes);
    read.ok = true;
    return read;
}

} // namespace

ResultsFileRead ReadResultsBytes(const QString& path, QByteArray& bytes) {
    return readResults(path, bytes, Against{});
}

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
