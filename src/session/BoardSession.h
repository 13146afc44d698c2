// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "board/logic/BoardView.h"
#include "results/ReadStability.h"
#include "results/ResultsFile.h"
#include "results/ResultsFileReader.h"
#include "results/ResultsLoader.h"
#include "session/ApplyLoad.h"
#include "session/BoardCycle.h"
#include "session/FieldGridModel.h"
#include "session/FileReadStatus.h"
#include "session/GroupListModel.h"
#include "session/GroupModes.h"
#include "session/SessionClock.h"
#include "session/ShownLines.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// Why a source could not be read, in the operator's words: an address's own where a file's
// would mislead.
QString SourceFailureText(const QString& source, const LoadReport& report);

// The board's state and its poll, below the windows: the source followed and its loader, the
// reads on their threads and the one a load waits for, the group list and field grid the loads
// fill, the lines of the group on show, and the last view the board was given. Each load and each
// new view is signalled; the windows show them and keep nothing of their own.
//
// Nothing re-enters a tick: tick() stops the poll timer first and starts it again last (once its
// read came back or its bound ran out), and a tick called while one waits for its read joins it.
class BoardSession : public QObject {
    Q_OBJECT
public:
    // The reading function runs on the reader's threads (ResultsFileReader); the clock gives the
    // time reads are noted at and the alarms of the read bound and the settling poll.
    BoardSession(ResultsFileReader::ReadFunction read, std::unique_ptr<SessionClock> clock,
                 QObject* parent = nullptr);
    ~BoardSession() override;

    // What the operator's controls say, asked for whenever a load or a tick needs it.
    struct Controls {
        CycleControls cycle;
        GroupMode mode = GroupMode::CurrentFinish;
        // The file strip's caption, which a group page renames.
        QString filePanel;
    };
    std::function<Controls()> controls;
    // How many zeros of the board's font a field's text needs, for the widths a load sets.
    std::function<ZerosOfText()> zerosOfText;

    // Who writes the source: a file this program writes (results received over the network) is
    // replaced whole at each change, and its lines have a result list's look.
    enum class Writer { Anyone, ThisProgram };

    // Opening a source: its read is waited for up to openingWaitMs. Opened: its first load is
    // applied. Awaited: it has not answered yet, and its first good read will be its first load.
    // Refused: it could be read but not taken (`report` says why); nothing of it is kept.
    enum class Opening { Opened, Awaited, Refused };
    struct OpenOutcome {
        Opening opening = Opening::Refused;
        LoadReport report;
    };
    OpenOutcome open(const QString& source, Writer writer);
    // Follows a source from now on, its reads and the read status with it.
    void follow(const QString& source);
    // Follows a source a setup names: loaded as a first load, awaited until it reads well.
    void await(const QString& source, Writer writer);
    // Starts a read and loads what it gives when it comes back. A first load (a source being
    // opened) waits up to openingWaitMs for it.
    void load(bool firstLoad);
    // The poll timer's tick: a tick that reloads reads the source and goes on when the read is
    // back, or once it has not answered within readAnswerBoundMs.
    void tick();
    // The source was just replaced by a part of this program that writes it: in the
    // current-finish view a running board takes it now rather than at its next poll.
    void takeSourceChange();
    // Waits for the read a load waits for, until it comes back or its bound runs out, and takes
    // it as the event loop would: for callers that drive the session step by step.
    void waitForRead();
    // Forgets the reads under way and the lines: the source followed before is done with.
    void forgetReads();
    // Ticks the groups the mode takes in (and forgets the group on show in current finish).
    void applyMode();

    // The board's first view at a start: the columns typed, no rows yet; the poll timer's next
    // tick comes at once.
    void startBoard(int columns);
    // Gives the board a view, which is then the last view; signalled as every view is.
    void showView(const BoardView& view);
    const BoardView& view() const { return m_view; }
    // Views are composed only for a board that exists.
    bool boardAttached = false;

    const QString& source() const { return m_source; }
    const ResultsSnapshot& results() const { return m_loader.results(); }
    bool unconfirmed() const { return m_loader.unconfirmed(); }
    bool writtenHere() const { return m_writtenHere; }
    bool firstLoadOwed() const { return m_firstLoadOwed; }
    bool awaitsRead() const { return m_awaited.has_value(); }
    const FileReadStatus& readStatus() const { return m_readStatus; }
    // How the last read failed; ReadFailure::None after a good one.
    ReadFailure lastReadFailure() const { return m_lastReadFailure; }

    // A read that has not come back after this long counts as a poll of a source that cannot be
    // read: a network share that has gone quiet may stay so for minutes.
    static constexpr int ReadAnswerBoundMs = 5000;
    int readAnswerBoundMs = ReadAnswerBoundMs;
    // How long opening waits for its first read before it goes on without it: a busy machine
    // must not turn a healthy file's opening into an awaited one.
    static constexpr int OpeningWaitMs = 1000;
    int openingWaitMs = OpeningWaitMs;

    // The state the loads and the ticks keep.
    GroupListModel groupModel;
    FieldGridModel gridModel;
    ::ShownLines shownLines;
    int rowLineCount = 1;
    // The board's cycle: fires tick(); stopped while a tick runs, idle before a start.
    QTimer pollTimer;

Q_SIGNALS:
    // The source is followed from now on (opened, or awaited).
    void sourceFollowed(const QString& source);
    // A load was applied to the models: `report` as the models took it (a file this program
    // wrote carries a list's look).
    void loadApplied(const PolledLoad& load, const LoadReport& report, bool firstLoad);
    // A read was noted in readStatus().
    void readNoted();
    // The board is to show `view`; the file strip's caption goes with it.
    void viewChanged(const BoardView& view, const QString& filePanel);

private:
    // The read a load waits for. One that has not answered in time is still waited for: it is
    // taken when it comes back, unless another source has been followed meanwhile.
    struct AwaitedRead {
        quint64 ticket = 0;
        QString source;
        bool firstLoad = false;
        bool tickWaits = false;
        bool notAnswering = false;
    };
    Controls currentControls() const;
    // A source's memory of its polls, on the session's clock.
    ReadStability freshStability() const;
    void setWriter(Writer writer);
    ReadConfirmation openingConfirmation() const;
    // Starts a read (or joins the one on its way) and awaits it for `boundMs`; nothing when the
    // reader refused one because a read of the source has not come back.
    std::optional<quint64> startRead(bool firstLoad, bool forTick, bool opening, int boundMs);
    // Starts a read for a load, or joins the one on its way; false when none can start (that
    // poll then fails as not answering).
    bool requestRead(bool firstLoad, bool forTick, bool opening);
    // Waits the opening's while for the awaited read.
    std::optional<ResultsFileReader::Outcome> waitAtOpening();
    PolledLoad loadRead(ResultsFileRead read, QByteArray bytes, bool firstLoad);
    void takeRead(ResultsFileReader::Outcome outcome);
    void readNotAnswering();
    void applyRead(ResultsFileRead read, QByteArray bytes, bool firstLoad);
    void applyUnansweredRead(bool firstLoad, const QString& why);
    void applyLoad(const PolledLoad& load, bool firstLoad);
    void noteRead(const PolledLoad& load);
    // The rest of a tick, after its read: the board's next view, and the timer again.
    void finishTick();
    // The grid changed: a board shows its rows with the grid's looks at once, as it does its
    // row colour, not only from the next tick on.
    void followGrid();

    std::unique_ptr<SessionClock> m_clock;
    // Kept as long as the session: its buffers serve every poll.
    ResultsLoader m_loader;
    ResultsFileReader m_reader;
    ReadStability m_readStability;
    std::optional<AwaitedRead> m_awaited;
    std::unique_ptr<SessionAlarm> m_readBound;
    std::unique_ptr<SessionAlarm> m_settlePoll;
    QString m_source;
    FileReadStatus m_readStatus;
    ReadFailure m_lastReadFailure = ReadFailure::None;
    BoardView m_view;
    bool m_firstLoadOwed = false;
    bool m_writtenHere = false;
    // A load is being applied: the grid's changes reach the board once, at its end.
    bool m_applyingLoad = false;
};
