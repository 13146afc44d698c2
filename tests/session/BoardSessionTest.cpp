// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/BoardSession.h"

#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The session's time, moved on by the test: alarms fire in the order they fall due.
struct TestTime {
    qint64 now = 0;
    struct Alarm {
        std::optional<qint64> due;
        std::function<void()> fire;
    };
    std::vector<std::shared_ptr<Alarm>> alarms;

    void advance(qint64 ms) {
        const qint64 until = now + ms;
        for (;;) {
            std::shared_ptr<Alarm> next;
            for (const std::shared_ptr<Alarm>& alarm : alarms)
                if (alarm->due && *alarm->due <= until && (!next || *alarm->due < *next->due))
                    next = alarm;
            if (!next)
                break;
            now = *next->due;
            next->due.reset();
            next->fire();
        }
        now = until;
    }
};

class TestAlarm : public SessionAlarm {
public:
    TestAlarm(std::shared_ptr<TestTime> time, std::shared_ptr<TestTime::Alarm> alarm)
        : m_time(std::move(time)), m_alarm(std::move(alarm)) {}
    ~TestAlarm() override { std::erase(m_time->alarms, m_alarm); }
    void start(int ms) override { m_alarm->due = m_time->now + ms; }
    void stop() override { m_alarm->due.reset(); }
    bool isActive() const override { return m_alarm->due.has_value(); }
    int remainingMs() const override { return m_alarm->due ? int(*m_alarm->due - m_time->now) : 0; }

private:
    std::shared_ptr<TestTime> m_time;
    std::shared_ptr<TestTime::Alarm> m_alarm;
};

class TestClock : public SessionClock {
public:
    explicit TestClock(std::shared_ptr<TestTime> time) : m_time(std::move(time)) {}
    QDateTime now() const override {
        return QDateTime::fromMSecsSinceEpoch(1'800'000'000'000 + m_time->now);
    }
    qint64 steadyMs() const override { return m_time->now; }
    std::unique_ptr<SessionAlarm> makeAlarm(std::function<void()> fire) override {
        auto alarm = std::make_shared<TestTime::Alarm>();
        alarm->fire = std::move(fire);
        m_time->alarms.push_back(alarm);
        return std::make_unique<TestAlarm>(m_time, alarm);
    }

private:
    std::shared_ptr<TestTime> m_time;
};

// A source that answers from a table, one row per read (the last row answers every read after
// it); a row that waits answers only once the test lets it.
struct Answer {
    QByteArray bytes;
    bool waits = false;
};
struct TableSource {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Answer> answers;
    int reads = 0;
    bool let = false;

    void letThrough() {
        const std::lock_guard lock(mutex);
        let = true;
        changed.notify_all();
    }
    int readCount() {
        const std::lock_guard lock(mutex);
        return reads;
    }
    // Waits until `count` reads have reached the source (they run on the reader's threads).
    bool waitForReads(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return reads >= count; });
    }
    void setAnswers(std::vector<Answer> table) {
        const std::lock_guard lock(mutex);
        answers = std::move(table);
        reads = 0;
        let = false;
    }
};

ResultsFileReader::ReadFunction FromTable(const std::shared_ptr<TableSource>& source) {
    return [source](const QString&, QByteArray& bytes, const ReadConfirmation&) {
        std::unique_lock lock(source->mutex);
        const size_t row = std::min(size_t(source->reads), source->answers.size() - 1);
        const Answer answer = source->answers[row];
        ++source->reads;
        source->changed.notify_all();
        if (answer.waits)
            source->changed.wait(lock, [&] { return source->let; });
        bytes = answer.bytes;
        ResultsFileRead read;
        read.ok = true;
        // Equal bytes give equal stamps, as a file left alone does.
        read.stamp = FileStamp{1, 1, bytes.size(), qint64(qHash(bytes))};
        read.lastLineUnended = !bytes.isEmpty() && !bytes.endsWith('\n');
        return read;
    };
}

const QByteArray TwoGroups = "0\tМ21\n0\tЖ21\n101\tМ21\t00:45:10\t1\tИванов\n"
                             "102\tЖ21\t00:50:00\t1\tПетрова\n"_ba;
const QByteArray TwoGroupsAndOneMore = TwoGroups + "103\tМ21\t00:47:00\t1\tСидоров\n"_ba;

struct SessionTest : ::testing::Test {
    std::shared_ptr<TestTime> time = std::make_shared<TestTime>();
    std::shared_ptr<TableSource> source = std::make_shared<TableSource>();
    BoardSession session{FromTable(source), std::make_unique<TestClock>(time)};
    GroupMode mode = GroupMode::CurrentFinish;
    QString rows = u"2"_s;
    std::vector<BoardView> views;
    struct Load {
        bool fileRead = false;
        bool firstLoad = false;
    };
    std::vector<Load> loads;

    SessionTest() {
        session.controls = [this] {
            BoardSession::Controls controls;
            controls.cycle.rowsText = rows;
            controls.cycle.columnsText = u"1"_s;
            controls.cycle.pageUpToText = u"20"_s;
            controls.cycle.pollSecondsText = u"15"_s;
            controls.cycle.panelHeight = 40;
            controls.mode = mode;
            return controls;
        };
        session.boardAttached = true;
        QObject::connect(&session, &BoardSession::viewChanged,
                         [this](const BoardView& view, const QString&) { views.push_back(view); });
        QObject::connect(&session, &BoardSession::loadApplied,
                         [this](const PolledLoad&, const LoadReport& report, bool firstLoad) {
                             loads.push_back({report.fileRead, firstLoad});
                         });
    }
    ~SessionTest() override {
        // A read still waiting is let go, so that its thread ends.
        source->letThrough();
    }

    // A board running with its poll reloading at every tick, `bytes` loaded.
    void openAndRun(const QByteArray& bytes) {
        source->setAnswers({{bytes}});
        ASSERT_EQ(session.open(u"results.vkd"_s, BoardSession::Writer::Anyone).opening,
                  BoardSession::Opening::Opened);
        session.startBoard(1);
        session.pollTimer.setInterval(16000);
        views.clear();
        loads.clear();
    }
    // Lets the read on its way come back, and takes it as the event loop would.
    void letTheReadBack() {
        source->letThrough();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session.awaitsRead(); }, 5000));
    }
};

// A tick that finds a read on its way joins it: one read serves both, and the tick ends once
// the read is back, with one view.
TEST_F(SessionTest, TickJoinsTheReadAlreadyOut) {
    openAndRun(TwoGroups);
    source->setAnswers({{TwoGroupsAndOneMore, true}});
    session.tick();
    ASSERT_TRUE(session.awaitsRead());
    session.tick();
    session.load(false);
    EXPECT_TRUE(views.empty()) << "a tick went on without its read";
    EXPECT_FALSE(session.pollTimer.isActive());
    letTheReadBack();
    EXPECT_EQ(source->readCount(), 1);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views.back().count, u"3  "_s);
    EXPECT_TRUE(session.pollTimer.isActive());
}

// A read that has not answered within its bound fails that poll, and the tick goes on with the
// last good lines; a tick while it is still out starts no second read of the source; when it
// answers at last it is taken, and ends no tick a second time.
TEST_F(SessionTest, ReadAnsweringAfterItsBound) {
    openAndRun(TwoGroups);
    source->setAnswers({{TwoGroupsAndOneMore, true}});
    session.tick();
    ASSERT_TRUE(source->waitForReads(1));
    time->advance(BoardSession::ReadAnswerBoundMs - 1);
    EXPECT_TRUE(views.empty());
    time->advance(1);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views.back().count, u"2  "_s);
    EXPECT_EQ(session.lastReadFailure(), ReadFailure::NotAnswering);
    EXPECT_EQ(session.readStatus().state(), FileReadStatus::State::Failing);

    session.tick();
    QTest::qWait(20);
    EXPECT_EQ(source->readCount(), 1) << "a second read went after the one not back";
    ASSERT_EQ(views.size(), 2u);

    letTheReadBack();
    EXPECT_EQ(session.results().lineCount(), 3);
    EXPECT_EQ(session.lastReadFailure(), ReadFailure::None);
    EXPECT_EQ(views.size(), 2u) << "the late read ended a tick again";
}

// A source that has not answered its opening is awaited: its first load is owed to whichever
// good read comes first, however late, and only once.
TEST_F(SessionTest, FirstLoadIsOwedToTheFirstGoodRead) {
    session.openingWaitMs = 0;
    source->setAnswers({{TwoGroups, true}, {TwoGroupsAndOneMore}});
    EXPECT_EQ(session.open(u"results.vkd"_s, BoardSession::Writer::Anyone).opening,
              BoardSession::Opening::Awaited);
    EXPECT_TRUE(session.firstLoadOwed());
    time->advance(BoardSession::ReadAnswerBoundMs);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_FALSE(loads[0].fileRead);
    EXPECT_TRUE(loads[0].firstLoad);
    EXPECT_TRUE(session.firstLoadOwed());

    letTheReadBack();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_TRUE(loads[1].fileRead);
    EXPECT_TRUE(loads[1].firstLoad) << "the late read was not taken as the first load";
    EXPECT_FALSE(session.firstLoadOwed());
    EXPECT_EQ(session.groupModel.count(), 2);

    session.load(false);
    session.waitForRead();
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_FALSE(loads[2].firstLoad);
}

// A source opened while its writer is mid-line, before any board runs: the finished lines are
// taken, and a poll of the session's own, once the source has had time to settle, takes the rest.
// A running board's poll does that itself: no poll of the session's own is added.
TEST_F(SessionTest, SettlePollTakesWhatTheOpeningHeldBack) {
    const QByteArray midLine = TwoGroups + "103\tМ21\t00:47"_ba;
    for (const bool boardRuns : {false, true}) {
        SCOPED_TRACE(boardRuns ? "board runs" : "before the start");
        BoardSession fresh{FromTable(source), std::make_unique<TestClock>(time)};
        source->setAnswers({{midLine}});
        if (boardRuns)
            fresh.pollTimer.start(60000);
        ASSERT_EQ(fresh.open(u"live.vkd"_s, BoardSession::Writer::Anyone).opening,
                  BoardSession::Opening::Opened);
        EXPECT_EQ(fresh.results().lineCount(), 2);
        EXPECT_EQ(fresh.readStatus().state(), FileReadStatus::State::Changing);
        const qint64 settle = ReadStability::SettleMs + 500;
        time->advance(settle - 1);
        EXPECT_EQ(source->readCount(), 1);
        time->advance(1);
        EXPECT_EQ(fresh.awaitsRead(), !boardRuns);
        fresh.waitForRead();
        EXPECT_EQ(source->readCount(), boardRuns ? 1 : 2);
        EXPECT_EQ(fresh.results().lineCount(), boardRuns ? 2 : 3);
    }
}

// The mode is the controls' at the tick: a switch between two ticks gives the next view wholly in
// the new mode, from the rows to the width of their first column, and leaves the view before
// it as it was.
TEST_F(SessionTest, ModeSwitchBetweenTicks) {
    openAndRun(TwoGroups);
    session.tick();
    session.waitForRead();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].header, u"  Финиш"_s);
    EXPECT_EQ(views[0].items.value(0).section(u'\t', 0, 0), u"1 в М21"_s);
    EXPECT_TRUE(views[0].currentFinish);

    mode = GroupMode::All;
    session.applyMode();
    // Until the next tick the board keeps the old mode's rows, laid out as that mode lays them.
    EXPECT_EQ(session.view(), views[0]);
    session.tick();
    session.waitForRead();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[1].header, u"    Ж21"_s);
    EXPECT_EQ(views[1].count, u"1 - 1    "_s);
    EXPECT_EQ(views[1].items, QStringList{u"1\tПетрова"_s});
    EXPECT_FALSE(views[1].currentFinish);
}

// A view given to the board is the last view: what is signalled and kept equals it, and the next
// group page follows on from its page.
TEST_F(SessionTest, ShownViewIsTheLastViewAndTheNextPageFollowsIt) {
    openAndRun(TwoGroupsAndOneMore);
    mode = GroupMode::All;
    rows = u"1"_s;
    session.applyMode();
    for (int tick = 0; tick < 2; ++tick) {
        session.tick();
        session.waitForRead();
    }
    // Ж21's one line, then the first of М21's two.
    ASSERT_EQ(views.size(), 2u);
    ASSERT_EQ(views[1].header, u"    М21"_s);
    ASSERT_EQ(views[1].count, u"1 - 1    "_s);

    // As though on the group's last page: the next tick goes on to the next group.
    BoardView given = views[1];
    given.count = u"2 - 2    "_s;
    session.showView(given);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[2], given);
    EXPECT_EQ(session.view(), given);

    session.tick();
    session.waitForRead();
    ASSERT_EQ(views.size(), 4u);
    EXPECT_EQ(views[3].header, u"    Ж21"_s) << "the page did not follow the view given";
    EXPECT_EQ(views[3].count, u"1 - 1    "_s);
    EXPECT_EQ(session.view(), views[3]);
}

// The grid edited between two ticks reaches the board's view at once, its rows kept; a load's
// changes to the grid reach it once, however many cells the load changed.
TEST_F(SessionTest, GridChangesReachTheViewAtOnceAndOncePerLoad) {
    openAndRun(TwoGroups);
    session.tick();
    session.waitForRead();
    ASSERT_EQ(views.size(), 1u);
    const BoardView ticked = views[0];
    ASSERT_GE(ticked.looks.size(), 2u);
    ASSERT_NE(ticked.looks[1].alignment, FieldAlignment::Centre);

    session.gridModel.setCell(GridColumn::Alignment, 1, WordOf(FieldAlignment::Centre));
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[1].looks[1].alignment, FieldAlignment::Centre);
    EXPECT_EQ(views[1].items, ticked.items);
    EXPECT_EQ(views[1].count, ticked.count);

    // A longer name and a field no line had: a row widened, a row added with its four cells.
    source->setAnswers({{TwoGroups + "103\tМ21\t00:47:00\t1\tСидоровский-Длинный\tКлуб\n"_ba}});
    session.load(false);
    session.waitForRead();
    ASSERT_EQ(views.size(), 3u) << "a load's grid changes reached the board more than once";
    EXPECT_GT(views[2].looks[1].zeros, ticked.looks[1].zeros);
    EXPECT_GT(views[2].looks.size(), ticked.looks.size());
    EXPECT_EQ(views[2].looks, session.gridModel.looks());
}

} // namespace
