// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/ResultsFile.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What the operator is told about the reading of the results file: when it was last read and
// how many results it held, or since when and why it cannot be read. The board goes on showing
// the last good data meanwhile, so without this a board that stopped following the file would
// look just like one at a quiet moment of the race.
class FileReadStatus {
public:
    enum class State { NoFile, Reading, Changing, Failing };

    // The source being read, as the operator is shown it; an address is spoken of as one.
    void setSource(const QString& shown, bool address);
    // `unchanged`: the source was found as the last read took it (an address that answered
    // "not modified").
    void recordRead(const QDateTime& at, qsizetype resultLines, bool unchanged = false);
    // `reason` says why, in the operator's words. A failure that goes on keeps its start.
    void recordFailure(const QDateTime& at, const QString& reason);
    // A read caught the file while a writer was at it and held back what it could not trust.
    // `resultLines` is given when the rest of the read was taken. Not a failure, as the writer
    // is expected to finish, until HeldBackPollsBeforeFailing polls in a row took nothing: then
    // the board has stopped following the file, failing since the holding began. A hold that
    // goes on keeps its start.
    void recordHeldBack(const QDateTime& at, std::optional<qsizetype> resultLines);
    static constexpr int HeldBackPollsBeforeFailing = 10;

    State state() const;
    // Why the file cannot be read, while it fails.
    const QString& reason() const { return m_reason; }
    // Plain text of a few lines, for a tooltip.
    QString summary() const;

private:
    QString fileSummary() const;
    std::optional<QDateTime> m_lastRead;
    qsizetype m_resultLines = 0;
    std::optional<QDateTime> m_failingSince;
    std::optional<QDateTime> m_changingSince;
    int m_pollsHeldWhole = 0;
    QString m_reason;
    QString m_source;
    bool m_address = false;
    bool m_lastUnchanged = false;
};
