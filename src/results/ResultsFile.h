// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ReadGuards.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

// Why the results file could not be read, for the operator to act on.
enum class ReadFailure {
    None,          // the file was read
    Missing,       // no such file (or a folder on the way to it is missing)
    Busy,          // another program holds it locked for writing
    Changing,      // it changed while it was read
    TooLarge,      // larger than MaxResultsFileBytes
    NotPermitted,  // the user may not read it
    Other,         // anything else: a folder, a device, a read error
    Refused,       // read, but not a results file the board can take (the error says why)
    NotAnswering,  // the file system has not answered a read for longer than the board waits
    AddressFailed, // a results address gave no results (the error says why, in the operator's
                   // words)
};

// What tells whether a results address still serves what the board took from it last: the
// server's own validators, for a conditional request, and the size and a hash of the body, for
// a server that has none. Empty for a file.
struct SourceValidators {
    QByteArray entityTag;
    QByteArray lastModified;
    qint64 size = 0;
    quint64 contentHash = 0;
    bool known = false;
    friend bool operator==(const SourceValidators&, const SourceValidators&) = default;
};

class ResultListReader;
struct ResultListLines;

// How a read of the results file went.
struct ResultsFileRead {
    bool ok = false;
    ReadFailure failure = ReadFailure::None;
    // For tests and diagnostics; for ReadFailure::TooLarge, the sizes in the operator's words
    // (TooLargeText), which ReadFailureText gives.
    QString error;
    // What the read saw, so that the next poll can tell whether the file changed since.
    FileStamp stamp;
    // The last line has no line break after it: a writer may be in the middle of it.
    bool lastLineUnended = false;
    // The file tells by its own end whether it is whole (a result list's closing tag), so the
    // rules for a writer caught mid-line or mid-rewrite are not needed.
    bool wholeByItsOwnEnd = false;
    // How many times the file was read before the read was taken or given up.
    int looks = 1;
    // The bytes are the start of the shown ones and shorter: the file is being written again
    // from the top with what it held, by a rewrite under way or an export restarted for the
    // same event (ReadConfirmedResultsBytes tells).
    bool startOfShown = false;
    // The file is the shown bytes followed by the read's bytes: its start was compared with
    // them piece by piece and not kept (ReadConfirmedResultsBytes), so an unchanged file costs
    // no copy and a grown one only its new end. `shownVersion` is the confirmation's, to tell
    // whoever joins the two that the shown bytes are still the ones it was compared with.
    bool afterShown = false;
    quint64 shownVersion = 0;
    // The file does not begin with the (non-empty) shown bytes: it is neither they nor they
    // followed by more, and comparing it with them again would tell nothing new.
    bool beginsElsewhere = false;
    // A results address: the body's validators, and whether the server said (or the body showed)
    // that it is what the last good load took, in which case no bytes come with the read.
    SourceValidators validators;
    bool unchanged = false;
    // Taken at its first look without a second (ReadConfirmation::firstLookWillDo): a writer may
    // have been caught in the middle of its work.
    bool unconfirmed = false;
    // A whole read of a result list, converted into the board's lines where the read was made
    // (ConvertReadResultList), so that the thread that asked for the read does not convert it.
    std::shared_ptr<ResultListLines> list;
};

// Files larger than this are refused as unreadable: a results file of a real event is a few
// megabytes, and reading an arbitrary huge file at every poll would exhaust memory.
inline constexpr qint64 MaxResultsFileBytes = 32LL * 1024 * 1024;

// Reads the whole file, opened for reading only, into `bytes`. The buffer is meant to be kept
// from poll to poll: it is sized from the file and read in one call, so a poll of a file that
// did not grow allocates nothing. While it reads it holds a shared advisory lock, so a writer
// that holds the file locked for writing makes the read fail (and a writer that asks for its
// lock meanwhile waits) instead of yielding a half-written file; a writer's POSIX record lock
// (only asked about, never taken) fails it as ReadFailure::Busy too. A file that changed while
// it was read fails as ReadFailure::Changing. Only a regular file is read: a folder, a pipe or a
// device fails as ReadFailure::Other, and opening a pipe never waits for a writer. After a
// failure `bytes` holds nothing of use.
ResultsFileRead ReadResultsBytes(const QString& path, QByteArray& bytes);

// What a poll knows of the file before it reads it, to tell a file its writer has left as it
// is from one caught in the middle of its work.
struct ReadConfirmation {
    // The bytes the board's data came from, where they are the file's own (empty before the
    // first load; none when the data came from a result list, whose lines are made from it).
    // Shared with the snapshot rather than viewed, so that the read may run on another thread
    // while the snapshot is replaced.
    std::optional<QByteArray> shown;
    // Which bytes `shown` are, told back in a read that found the file beginning with them.
    quint64 shownVersion = 0;
    // What the previous poll took, for a file whose bytes are not at hand as shown.
    std::optional<FileStamp> previous;
    // For a results address: the validators of what the last good load took.
    SourceValidators validators;
    // Waits before each further look at the file; given the number of the look to come (2, 3,
    // ...). Empty: ConfirmPauseMs of sleep.
    std::function<void(int look)> pause;
    // A file being opened is shown to the operator at once: its first good look is taken as it
    // is, marked `unconfirmed`, and a later read confirms it before a board shows it.
    bool firstLookWillDo = false;
    // What converts a result list the read finds, where the read is made (shared, so that the
    // classes it read last serve the next read).
    std::shared_ptr<ResultListReader> listReader;
};

// Converts what a read found, where it is a whole result list, with the confirmation's reader
// into read.list; may run on any thread.
void ConvertReadResultList(ResultsFileRead& read, const QByteArray& bytes,
                           const ReadConfirmation& confirmation);

// How long a read waits before it looks at a changed file again. A writer that rewrites the file
// in place leaves it for far shorter than this once it is done; one that appends many times a
// second still gives two looks that agree on their start.
inline constexpr int ConfirmPauseMs = 150;
// At most this many reads at one poll; a file that changes under every one of them is held back
// (ReadFailure::Changing) and the next poll tries again.
inline constexpr int MaxConfirmLooks = 5;

// ReadResultsBytes, but a file that is not what the board shows is taken only when a second
// look, ConfirmPauseMs later, finds the same bytes: a writer caught rewriting the file in place
// or writing it anew changes it again within that time. Where the two looks differ, the second is
// the first of the next pair. A file that grew between the looks, the first look's bytes still
// at its start, is taken as the first look found it (its last line cut by the caller's rules)
// when that look was the shown bytes followed by more, or when both looks are smaller than the
// shown bytes (a file written anew that goes on growing: how long it has grown so is the
// caller's to judge). Bytes equal to the shown ones (or, without them, a stamp equal to the
// previous poll's) need no second look; the second look at a file that began with them reads
// only what follows them again. A file that begins with the (non-empty) shown bytes is read
// with `afterShown` set and only what follows them in `bytes`. Uses nothing shared, so it may
// run on any thread; it holds no more than `bytes` besides a small piece at a time.
ResultsFileRead ReadConfirmedResultsBytes(const QString& path, QByteArray& bytes,
                                          const ReadConfirmation& confirmation);

// The text of the file: its bytes after a leading byte-order mark. It stays UTF-8 and is
// decoded piece by piece: lines and fields end at ASCII characters, which never lie inside a
// sequence, so a piece decodes as it would within the whole text (each invalid byte becomes
// U+FFFD, a sequence cut off at the end too; a later byte-order mark is an ordinary character).
QByteArrayView ResultsText(const QByteArray& bytes);

// The last `byte` in the `size` bytes from `from`, or none.
const char* LastByteBefore(const char* from, char byte, qsizetype size);

// Calls take(line) for each line of the text, from the last to the first: a load wants the line
// nearest the end first. Lines break at CR LF, LF and CR; a break at the very end adds no empty
// line. Each line is found by a search backwards from the one after it, with no list of lines.
template <typename Take> void ForEachLineBackwards(QByteArrayView text, Take take) {
    const char* const base = text.data();
    const qsizetype size = text.size();
    // An empty text may have no storage at all, and the C library's searches must not be handed
    // a null pointer even for no bytes.
    if (size == 0)
        return;
    // Most files have no CR at all, and then no line needs looking into for one.
    const bool anyCr = std::memchr(base, '\r', size_t(size)) != nullptr;
    bool endOfText = true;
    for (qsizetype end = size;;) {
        const char* feed = LastByteBefore(base, '\n', end);
        const qsizetype start = feed ? feed - base + 1 : 0;
        qsizetype stop = end;
        // The CR of a CR LF belongs to the break.
        if (end < size && stop > start && base[stop - 1] == '\r')
            --stop;
        // Any other CR is a break of its own.
        for (qsizetype lineEnd = stop;;) {
            const char* cr = anyCr ? LastByteBefore(base + start, '\r', lineEnd - start) : nullptr;
            const qsizetype lineStart = cr ? cr - base + 1 : start;
            if (!endOfText || lineStart < lineEnd)
                take(text.sliced(lineStart, lineEnd - lineStart));
            endOfText = false;
            if (!cr)
                break;
            lineEnd = cr - base;
        }
        if (!feed)
            return;
        end = feed - base;
    }
}

// A file of `size` bytes refused for being over `limit`, in the operator's words.
QString TooLargeText(qint64 size, qint64 limit);

// Why a read failed, in the operator's words; empty for a read that did not fail. `detail` is
// the reader's own reason, which a refused file carries, or a file too large its sizes.
QString ReadFailureText(ReadFailure failure, const QString& detail = {});

// The lines of a file's bytes, decoded: what a load sees of the file.
QStringList DecodeResultsText(const QByteArray& bytes);
