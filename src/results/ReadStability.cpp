// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadStability.h"

#include <QHashFunctions>

#include <chrono>
#include <utility>

ReadStability::ReadStability(Clock clock, Pause pause)
    : m_clock(std::move(clock)), m_pause(std::move(pause)) {
    if (!m_clock) {
        m_clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    }
}

ReadConfirmation ReadStability::confirmation() const {
    ReadConfirmation confirmation;
    confirmation.previous = m_previous;
    confirmation.pause = m_pause;
    return confirmation;
}

namespace {

void joinShown(ResultsFileRead& read, QByteArray& bytes, const QByteArray& shown) {
    if (!read.afterShown)
        return;
    bytes.prepend(shown);
    read.afterShown = false;
}

// Where the last line break ends in `text`: after its last LF, or a CR after that; 0 for none.
qsizetype afterLastBreak(QByteArrayView text) {
    const char* lastBreak = LastByteBefore(text.data(), '\n', text.size());
    const qsizetype afterFeed = lastBreak ? lastBreak - text.data() + 1 : 0;
    if (const char* cr = LastByteBefore(text.data() + afterFeed, '\r', text.size() - afterFeed))
        lastBreak = cr;
    return lastBreak ? lastBreak - text.data() + 1 : 0;
}

} // namespace

ReadHold ReadStability::judge(ResultsFileRead& read, QByteArray& bytes, const QByteArray& shown) {
    const qint64 now = m_clock();
    const std::optional<FileStamp> previous = m_previous;
    m_previous.reset();
    m_settled = false;
    const int shrunkBefore = std::exchange(m_shrunkPolls, 0);
    if (!read.ok) {
        switch (read.failure) {
        case ReadFailure::Busy:
            return ReadHold::Locked;
        case ReadFailure::Changing:
            return ReadHold::ChangedDuringRead;
        default:
            return ReadHold::None;
        }
    }
    m_previous = read.stamp;
    // Without a previous poll nothing shows that the writer is done.
    const bool changed = !previous || *previous != read.stamp;
    if (changed)
        m_previousSince = now;
    const bool settled = !changed && now - m_previousSince >= SettleMs;
    m_settled = settled;
    const bool resized = !previous || previous->size != read.stamp.size;
    if (resized)
        m_sizeSince = now;
    const bool sizeSettled = !resized && now - m_sizeSince >= SettleMs;
    if (read.wholeByItsOwnEnd) {
        m_takenSize = read.stamp.size;
        return ReadHold::None;
    }

    // Judged against what the board shows, not the previous poll: a rewrite caught twice at
    // two different lengths is still not the file.
    if (m_takenSize && read.stamp.size < *m_takenSize && !sizeSettled) {
        joinShown(read, bytes, shown);
        // A poll that finds it as the one before neither counts nor breaks the run: standing
        // still is the settle time's to judge.
        const QByteArrayView all(bytes);
        const bool goesOn = shrunkBefore > 0 && all.size() >= m_shrunkBytes &&
                            qHash(all.first(m_shrunkBytes)) == m_shrunkHash;
        m_shrunkPolls = !goesOn ? 1 : all.size() > m_shrunkBytes ? shrunkBefore + 1 : shrunkBefore;
        if (!goesOn)
            m_shrunkSince = now;
        m_shrunkBytes = all.size();
        m_shrunkHash = qHash(all);
        const QByteArrayView text = ResultsText(bytes);
        const bool wholeLine = text.contains('\n') || text.contains('\r');
        // The board's own lines written again from the top are a rewrite under way or an export
        // restarted for the same event: only time tells them apart. A rewrite is done within the
        // settle time, however busy the machine; a restart goes on growing.
        const bool rewriteMayGoOn = read.startOfShown && now - m_shrunkSince < SettleMs;
        if (m_shrunkPolls < ShrunkGrowingPolls || !wholeLine || rewriteMayGoOn)
            return ReadHold::Shrunk;
        m_shrunkPolls = 0;
    }
    m_takenSize = read.stamp.size;

    // What follows the shown bytes is cut alone where a line break ends in it.
    if (read.lastLineUnended && !settled && read.afterShown && afterLastBreak(bytes) == 0)
        joinShown(read, bytes, shown);
    if (read.lastLineUnended && !settled && (read.afterShown || !ResultsText(bytes).isEmpty())) {
        // Cut after the last CR or LF: the lines before it are whole. With none, nothing but a
        // byte-order mark stays.
        const QByteArrayView text = read.afterShown ? QByteArrayView(bytes) : ResultsText(bytes);
        const qsizetype markSize = bytes.size() - text.size();
        bytes.resize(markSize + afterLastBreak(text));
        read.lastLineUnended = false;
        return ReadHold::UnendedLastLine;
    }
    return ReadHold::None;
}

PolledLoad LoadPolledResultsFile(ResultsLoader& loader, const QString& path, int firstMeasuredField,
                                 ReadStability& memory) {
    PolledLoad load;
    load.report = loader.load(path, firstMeasuredField, &memory, &load.hold);
    return load;
}

PolledLoad LoadPolledRead(ResultsLoader& loader, ResultsFileRead read, QByteArray bytes,
                          int firstMeasuredField, ReadStability& memory) {
    PolledLoad load;
    load.report =
        loader.loadRead(std::move(read), std::move(bytes), firstMeasuredField, &memory, &load.hold);
    return load;
}
