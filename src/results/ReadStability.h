// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ResultsFile.h"
#include "ResultsLoader.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Why a poll did not take all of what the file holds. A writer that does not lock the file can
// be caught at any byte of its work; these rules keep what the board shows to lines it finished.
enum class ReadHold {
    None,
    // A writer holds the file locked (flock, fcntl, lockf): nothing is read.
    Locked,
    // The file changed while it was read: nothing of the read is taken.
    ChangedDuringRead,
    // The file changed since the previous poll and its last line has no line break yet: every
    // line but that one is taken.
    UnendedLastLine,
    // The file is smaller than the one the board shows, the previous poll did not find it at
    // this size, and it has not yet grown from a smaller start at ShrunkGrowingPolls polls in a
    // row: nothing of the read is taken (a truncate-and-rewrite may be under way).
    Shrunk,
    // A result list that is not well-formed: cut short, or caught while its writer was at it.
    // Nothing of the read is taken.
    UnfinishedList,
};

// What the reloading side remembers of the results file from one poll to the next. One per
// open file: a newly opened file starts with a fresh one.
class ReadStability {
public:
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;
    // The wait between two looks at a changed file within one poll (ReadConfirmation::pause).
    using Pause = std::function<void(int look)>;
    // How long a file must have stood unchanged, besides being found so by a second poll,
    // before its unended last line or its shrunk size is taken. A writer held up mid-line by a
    // busy machine for a poll or two is still at work; one that leaves the file alone this long
    // is done. Shorter than any poll period an operator can type, so at the board's own pace
    // the rules wait for one poll, as before.
    static constexpr qint64 SettleMs = 2000;
    // A file that shrank is taken, though it never stands still, once it has been found smaller
    // than the board's data and growing at this many polls in a row, each read beginning with
    // the bytes of the one before and longer (a poll that finds it unchanged is passed over),
    // and the last holding a whole line: a timing program that restarted its export and appends
    // faster than the board polls. A rewrite caught mid-way once, or a file emptied, does not
    // look like that. Where each read is the start of the board's own bytes (the same event
    // exported again from the top), the run must also have lasted SettleMs: at the board's pace
    // of a poll a second or slower, that is the same three polls.
    static constexpr int ShrunkGrowingPolls = 3;

    // `clock` defaults to the system's steady clock, `pause` to a sleep of ConfirmPauseMs.
    explicit ReadStability(Clock clock = {}, Pause pause = {});

    // Applies the rules to a read of this poll, whose file is `bytes` (after `shown`, for a read
    // that found the file beginning with the shown bytes), and remembers it for the next. May
    // drop the read's unended last line (ReadHold::UnendedLastLine) by cutting `bytes` after
    // their last line break; for every other hold the caller keeps its previous data. Where a
    // rule needs the whole file, `shown` is put before `bytes` and the read no longer follows
    // it. A failed read leaves the next poll nothing to compare with, so that poll counts the
    // file as changed.
    ReadHold judge(ResultsFileRead& read, QByteArray& bytes, const QByteArray& shown = {});
    // The last judged read found the file as the poll before it did, and so for SettleMs: a
    // file that is still wrong then is not being written.
    bool settled() const { return m_settled; }
    // What the next read needs of this memory to confirm what it finds; `shown` is left to the
    // caller, which keeps the bytes.
    ReadConfirmation confirmation() const;

private:
    Clock m_clock;
    // What the previous poll read, if it read the file at all, and since when it has been so.
    std::optional<FileStamp> m_previous;
    qint64 m_previousSince = 0;
    // Since when the file has had the previous poll's size.
    qint64 m_sizeSince = 0;
    // The size of the file when the board's data was last taken from it.
    std::optional<qint64> m_takenSize;
    bool m_settled = false;
    Pause m_pause;
    // The polls in a row that found the file smaller than the board's data, each read beginning
    // with the one before; the last one's length and a hash of its bytes.
    int m_shrunkPolls = 0;
    qsizetype m_shrunkBytes = 0;
    size_t m_shrunkHash = 0;
    // When the first poll of that run found the file smaller.
    qint64 m_shrunkSince = 0;
};

struct PolledLoad {
    LoadReport report; // fileRead is false when the read failed or was held back whole
    ReadHold hold = ReadHold::None;
};

// ResultsLoader::load with the rules of `memory` between the read and the load. A read held
// back whole leaves the loader's last good snapshot as it was, as a failed read does.
PolledLoad LoadPolledResultsFile(ResultsLoader& loader, const QString& path, int firstMeasuredField,
                                 ReadStability& memory);
// The same for a read made elsewhere, of the buffer `loader.takeReadBuffer()` gave.
PolledLoad LoadPolledRead(ResultsLoader& loader, ResultsFileRead read, QByteArray bytes,
                          int firstMeasuredField, ReadStability& memory);
