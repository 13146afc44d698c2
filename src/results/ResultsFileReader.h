// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/ResultsFile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Reads the results file on a thread of its own, so that a file system that stops answering (a
// network share gone quiet) holds up that thread alone, never the windows or the web view.
//
// A read that does not come back is not waited for and cannot be cancelled: its thread is left
// to finish, holding only what it shares with the reader, so it may return after the reader is
// gone. No second read of a path is started while one of it is out, and only a few reads may be
// out at all, so a file system that never answers costs a bounded number of threads.
class ResultsFileReader : public QObject {
    Q_OBJECT
public:
    // What a read does: ReadConfirmedResultsBytes, unless the window gives one that reads
    // addresses too (ReadResultsSource) or a test puts a file system that answers late in front
    // of it.
    using ReadFunction = std::function<ResultsFileRead(const QString& path, QByteArray& bytes,
                                                       const ReadConfirmation& confirmation)>;

    struct Outcome {
        quint64 ticket = 0;
        QString path;
        ResultsFileRead read;
        QByteArray bytes;
    };

    // Reads of different paths that may be out together; one more is not started.
    static constexpr int MaxReadsOut = 4;

    explicit ResultsFileReader(ReadFunction read = {}, QObject* parent = nullptr);
    ~ResultsFileReader() override;

    // Starts reading `path` into `buffer` (a buffer of the last reads, so that a file that did
    // not grow needs no new memory) and gives the read's ticket; nothing when a read of the
    // path is still out, or MaxReadsOut reads are. The reader follows the path of the last read
    // started: a read of another path that comes back after it is dropped.
    // The read takes a changed file only as `confirmation` allows (all of it travels with the
    // read, so nothing the read uses is the window's).
    std::optional<quint64> start(const QString& path, QByteArray buffer,
                                 ReadConfirmation confirmation);
    // Whether a read of `path` has been started and has not come back.
    bool isOut(const QString& path) const;
    // Waits at most `ms` for the read `ticket` to come back, and gives what it read; it is then
    // not handed to `finished` as well. Blocks the calling thread: for a short wait where a
    // read of a healthy file is all but certain to be back, and for callers that run the
    // window step by step.
    std::optional<Outcome> waitFor(quint64 ticket, int ms);

    // Called on the reader's own thread, from its event loop, with each read that came back and
    // was not taken by waitFor.
    std::function<void(Outcome)> finished;

private:
    struct Shared;
    void deliver();

    std::shared_ptr<Shared> m_shared;
    ReadFunction m_read;
    quint64 m_lastTicket = 0;
};
