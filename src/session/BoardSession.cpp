// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardSession.h"

#include "results/IofResultList.h"
#include "results/ResultsAddress.h"

#include <algorithm>

QString SourceFailureText(const QString& source, const LoadReport& report) {
    if (IsResultsAddress(source)) {
        switch (report.failure) {
        case ReadFailure::NotAnswering:
            return QStringLiteral("адрес не отвечает");
        case ReadFailure::Changing:
            return QStringLiteral("ответ адреса оборван или неполон");
        default:
            break;
        }
    }
    return ReadFailureText(report.failure, report.error);
}

BoardSession::BoardSession(ResultsFileReader::ReadFunction read,
                           std::unique_ptr<SessionClock> clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)), m_reader(std::move(read)),
      m_readStability(freshStability()) {
    m_readBound = m_clock->makeAlarm([this] { readNotAnswering(); });
    m_settlePoll = m_clock->makeAlarm([this] {
        if (!pollTimer.isActive())
            load(false);
    });
    m_reader.finished = [this](ResultsFileReader::Outcome outcome) {
        takeRead(std::move(outcome));
    };
    connect(&pollTimer, &QTimer::timeout, this, &BoardSession::tick);
    connect(&gridModel, &QAbstractItemModel::dataChanged, this, &BoardSession::followGrid);
    connect(&gridModel, &QAbstractItemModel::rowsInserted, this, &BoardSession::followGrid);
    connect(&gridModel, &QAbstractItemModel::rowsRemoved, this, &BoardSession::followGrid);
    connect(&gridModel, &QAbstractItemModel::modelReset, this, &BoardSession::followGrid);
}

BoardSession::~BoardSession() = default;

ReadStability BoardSession::freshStability() const {
    SessionClock* clock = m_clock.get();
    return ReadStability([clock] { return clock->steadyMs(); });
}

BoardSession::Controls BoardSession::currentControls() const {
    return controls ? controls() : Controls();
}

void BoardSession::setWriter(Writer writer) {
    m_writtenHere = writer == Writer::ThisProgram;
    m_loader.setReplacedWhole(m_writtenHere);
}

void BoardSession::follow(const QString& source) {
    m_source = source;
    m_readStatus.setSource(ShownSource(source), IsResultsAddress(source));
    Q_EMIT sourceFollowed(source);
}

BoardSession::OpenOutcome BoardSession::open(const QString& source, Writer writer) {
    setWriter(writer);
    // The read that tells whether the source can be opened is the first load itself; one that
    // fails leaves the last good lines (none, here) where they were.
    m_readStability = freshStability();
    const QString before = m_source;
    m_source = source;
    const std::optional<quint64> ticket = startRead(true, false, true, readAnswerBoundMs);
    std::optional<ResultsFileReader::Outcome> outcome = ticket ? waitAtOpening() : std::nullopt;
    if (!outcome) {
        // A file system that does not answer at once may answer later: the source is awaited,
        // as a setup's is, and the status tells how its reading goes.
        follow(source);
        m_firstLoadOwed = true;
        if (ticket)
            m_readBound->start(std::max(readAnswerBoundMs - openingWaitMs, 0));
        else
            applyUnansweredRead(true, QString());
        return {Opening::Awaited, {}};
    }
    // Taken here: no bound and no awaited read are left behind it.
    m_awaited.reset();
    m_readBound->stop();
    const PolledLoad load = loadRead(std::move(outcome->read), std::move(outcome->bytes), true);
    if (!load.report.fileRead) {
        m_source = before;
        setWriter(Writer::Anyone);
        return {Opening::Refused, load.report};
    }
    follow(source);
    applyLoad(load, true);
    return {Opening::Opened, load.report};
}

void BoardSession::await(const QString& source, Writer writer) {
    setWriter(writer);
    follow(source);
    m_firstLoadOwed = true;
    load(true);
}

void BoardSession::load(bool firstLoad) {
    // A newly opened source has no earlier polls to compare with.
    if (firstLoad)
        m_readStability = freshStability();
    // A source awaited since it was named has its first load at its first good read.
    if (requestRead(firstLoad || m_firstLoadOwed, false, firstLoad) && firstLoad && m_awaited)
        if (std::optional<ResultsFileReader::Outcome> outcome = waitAtOpening())
            takeRead(std::move(*outcome));
}

std::optional<ResultsFileReader::Outcome> BoardSession::waitAtOpening() {
    return m_reader.waitFor(m_awaited->ticket, openingWaitMs);
}

ReadConfirmation BoardSession::openingConfirmation() const {
    // Nothing is on a board yet: the first look is shown to the operator at once, and the
    // confirming look comes with the next poll.
    ReadConfirmation confirmation = m_loader.readConfirmation(m_readStability);
    confirmation.firstLookWillDo = true;
    return confirmation;
}

std::optional<quint64> BoardSession::startRead(bool firstLoad, bool forTick, bool opening,
                                               int boundMs) {
    const std::optional<quint64> ticket = m_reader.start(
        m_source, m_loader.takeReadBuffer(),
        opening ? openingConfirmation() : m_loader.readConfirmation(m_readStability));
    if (!ticket)
        return std::nullopt;
    // A read of another source that is still out is not waited for any more: what it brings is
    // of no use now.
    m_awaited = AwaitedRead{*ticket, m_source, firstLoad, forTick, false};
    m_readBound->start(boundMs);
    return ticket;
}

bool BoardSession::requestRead(bool firstLoad, bool forTick, bool opening) {
    if (m_awaited && !m_awaited->notAnswering && m_awaited->source == m_source) {
        // The read on its way serves this load too.
        m_awaited->firstLoad = m_awaited->firstLoad || firstLoad;
        m_awaited->tickWaits = m_awaited->tickWaits || forTick;
        return true;
    }
    if (!startRead(firstLoad, forTick, opening, readAnswerBoundMs)) {
        // The last read of the source has not come back: no second one is sent after it, and
        // this poll found the source as unreadable as that one.
        applyUnansweredRead(firstLoad, QStringLiteral("an earlier read has not come back"));
        return false;
    }
    return true;
}

void BoardSession::takeRead(ResultsFileReader::Outcome outcome) {
    // A read of a source no longer followed, or one no one waits for any more, is dropped.
    if (!m_awaited || outcome.ticket != m_awaited->ticket || outcome.path != m_source)
        return;
    const AwaitedRead awaited = *m_awaited;
    m_awaited.reset();
    m_readBound->stop();
    // Late, the read is an ordinary poll's: the first load went by when it did not answer.
    const bool first = awaited.notAnswering ? m_firstLoadOwed : awaited.firstLoad;
    applyRead(std::move(outcome.read), std::move(outcome.bytes), first);
    if (awaited.tickWaits && !awaited.notAnswering)
        finishTick();
}

void BoardSession::readNotAnswering() {
    if (!m_awaited || m_awaited->notAnswering)
        return;
    m_awaited->notAnswering = true;
    const bool first = m_awaited->firstLoad;
    // The source was being opened: whenever it answers, that read is its first load.
    if (first)
        m_firstLoadOwed = true;
    const bool tickWaits = m_awaited->tickWaits;
    applyUnansweredRead(first, QStringLiteral("no answer within %1 ms").arg(readAnswerBoundMs));
    if (tickWaits)
        finishTick();
}

PolledLoad BoardSession::loadRead(ResultsFileRead read, QByteArray bytes, bool firstLoad) {
    return LoadPolledRead(m_loader, std::move(read), std::move(bytes),
                          FirstMeasuredField(firstLoad, gridModel), m_readStability);
}

void BoardSession::applyRead(ResultsFileRead read, QByteArray bytes, bool firstLoad) {
    applyLoad(loadRead(std::move(read), std::move(bytes), firstLoad), firstLoad);
}

void BoardSession::applyUnansweredRead(bool firstLoad, const QString& why) {
    ResultsFileRead unanswered;
    unanswered.failure = ReadFailure::NotAnswering;
    unanswered.error = why;
    // The board keeps its lines: a failed read leaves the last good snapshot in place.
    applyRead(unanswered, {}, firstLoad);
}

void BoardSession::waitForRead() {
    if (!m_awaited || m_awaited->notAnswering)
        return;
    if (std::optional<ResultsFileReader::Outcome> outcome =
            m_reader.waitFor(m_awaited->ticket, m_readBound->remainingMs()))
        takeRead(std::move(*outcome));
    else
        readNotAnswering();
}

void BoardSession::forgetReads() {
    // A read still out belongs to the source of before.
    m_awaited.reset();
    m_readBound->stop();
    m_loader.clear();
    shownLines.clear();
}

void BoardSession::applyLoad(const PolledLoad& load, bool firstLoad) {
    // Lines a list's builder wrote carry a list's first look, as the list's own would.
    std::optional<LoadReport> listBuilt;
    if (m_writtenHere && load.report.fileRead && !load.report.listLook) {
        listBuilt = load.report;
        listBuilt->listLook = true;
        listBuilt->widestTexts = WidestTextsOf(results());
    }
    const LoadReport& report = listBuilt ? *listBuilt : load.report;
    m_applyingLoad = true;
    ApplyLoad(report, firstLoad, groupModel, gridModel,
              zerosOfText ? zerosOfText() : ZerosOfText());
    if (load.report.fileRead)
        m_firstLoadOwed = false;
    Q_EMIT loadApplied(load, report, firstLoad);
    m_applyingLoad = false;
    followGrid();
    noteRead(load);
    applyMode();
    // Before the board runs nothing polls, and a read held back at the opening would wait for
    // the start: a poll of its own, once the source has had time to settle, finds the writer
    // done. The first look of a source being opened is confirmed by a poll at once (its read
    // looks twice); one that fails to confirm it leaves it to the next poll, as any failed read.
    const bool held = load.hold != ReadHold::None;
    const bool confirm = firstLoad && m_loader.unconfirmed();
    if ((held || confirm) && !pollTimer.isActive() && !m_settlePoll->isActive())
        m_settlePoll->start(held ? int(ReadStability::SettleMs) + 500 : 0);
}

void BoardSession::noteRead(const PolledLoad& load) {
    const LoadReport& report = load.report;
    const QDateTime now = m_clock->now();
    m_lastReadFailure = report.fileRead ? ReadFailure::None : report.failure;
    if (load.hold != ReadHold::None)
        m_readStatus.recordHeldBack(now, report.fileRead ? std::optional(report.resultLineCount)
                                                         : std::nullopt);
    else if (report.fileRead)
        m_readStatus.recordRead(now, report.resultLineCount,
                                m_loader.lastPath() == ResultsLoader::Path::Unchanged);
    else
        m_readStatus.recordFailure(now, SourceFailureText(m_source, report));
    Q_EMIT readNoted();
}

void BoardSession::applyMode() {
    // Queued messages are not dispatched here: a load or a tick is never entered twice.
    ApplyGroupMode(currentControls().mode, groupModel, shownLines);
}

void BoardSession::takeSourceChange() {
    if (m_source.isEmpty())
        return;
    // Before the board runs nothing polls: the lists follow the source all the same, and an
    // awaited source has its first load, as the settling poll does it.
    if (!pollTimer.isActive()) {
        if (!m_awaited)
            load(m_firstLoadOwed);
        return;
    }
    if (!boardAttached || currentControls().mode != GroupMode::CurrentFinish ||
        !TickReloads(pollTimer.interval()))
        return;
    tick();
}

void BoardSession::startBoard(int columns) {
    BoardView view = m_view;
    view.columns = columns;
    view.items.clear();
    view.looks = gridModel.looks();
    showView(view);
    rowLineCount = 1;
    pollTimer.setInterval(50);
}

void BoardSession::showView(const BoardView& view) {
    m_view = view;
    Q_EMIT viewChanged(m_view, currentControls().filePanel);
}

void BoardSession::followGrid() {
    if (m_applyingLoad || !boardAttached)
        return;
    std::vector<FieldLook> looks = gridModel.looks();
    if (looks == m_view.looks)
        return;
    m_view.looks = std::move(looks);
    Q_EMIT viewChanged(m_view, currentControls().filePanel);
}

void BoardSession::tick() {
    pollTimer.stop();
    // A tick already waits for its read: that one goes on when the read is back.
    if (m_awaited && m_awaited->tickWaits && !m_awaited->notAnswering)
        return;
    // A first look not yet confirmed is confirmed before a board shows anything of it.
    if ((TickReloads(pollTimer.interval()) || m_loader.unconfirmed()) &&
        requestRead(m_firstLoadOwed, true, false))
        return;
    finishTick();
}

void BoardSession::finishTick() {
    const Controls now = currentControls();
    if (boardAttached) {
        BoardView view = m_view;
        QString filePanel = now.filePanel;
        // A first look not yet confirmed may be a writer's half-done work: no board shows it.
        static const ResultsSnapshot nothingConfirmed;
        const ResultsSnapshot& lines = m_loader.unconfirmed() ? nothingConfirmed : results();
        if (now.mode == GroupMode::CurrentFinish)
            CurrentFinishStep(lines, now.cycle, view, filePanel);
        else
            GroupStep(lines, now.cycle, groupModel, gridModel, shownLines, rowLineCount, view,
                      filePanel);
        view.looks = gridModel.looks();
        m_view = view;
        Q_EMIT viewChanged(m_view, filePanel);
    }

    pollTimer.setInterval(NextTimerInterval(now.cycle.pollSecondsText));
    // A timer of 0 ms would fire at every turn of the event loop; as a timer with no interval
    // it never fires, and the cycle rests.
    if (pollTimer.interval() > 0)
        pollTimer.start();
}
