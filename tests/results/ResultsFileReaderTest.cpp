// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ResultsFileReader.h"

#include "results/IofResultList.h"
#include "results/ReadStability.h"
#include "results/ResultsLoader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A file system that answers only when let: each read waits at the gate, then reads the real
// file. It stands for a network share gone quiet, which no test machine can be relied on to
// have.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;
    int returned = 0;

    void let() {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Waits until `count` reads have got as far as the gate, or returned from it.
    bool waitFor(int& counter, int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return counter >= count; });
    }
};

ResultsFileReader::ReadFunction ThroughGate(const std::shared_ptr<Gate>& gate) {
    return [gate](const QString& path, QByteArray& bytes, const ReadConfirmation&) {
        {
            std::unique_lock lock(gate->mutex);
            ++gate->entered;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
        }
        const ResultsFileRead read = ReadResultsBytes(path, bytes);
        const std::lock_guard lock(gate->mutex);
        ++gate->returned;
        gate->changed.notify_all();
        return read;
    };
}

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        for (const QString& name : {u"a.vkd"_s, u"b.vkd"_s}) {
            QFile file(m_dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("101\tМ21\t" + name.toUtf8() + "\n");
        }
    }
    void TearDown() override {
        // Every gated read is let go and seen back before the files it reads go away.
        m_gate->let();
        std::unique_lock lock(m_gate->mutex);
        m_gate->changed.wait_for(lock, std::chrono::seconds(10),
                                 [this] { return m_gate->returned == m_gate->entered; });
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

TEST_F(ReaderTest, bringsBackWhatTheFileHoldsOrWhyNot) {
    ResultsFileReader reader;
    const std::optional<quint64> good = reader.start(path(u"a.vkd"_s), QByteArray(), {});
    ASSERT_TRUE(good);
    const std::optional<ResultsFileReader::Outcome> read = reader.waitFor(*good, 10'000);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->read.ok);
    EXPECT_EQ(read->bytes, "101\tМ21\ta.vkd\n");

    const std::optional<quint64> missing = reader.start(path(u"gone.vkd"_s), QByteArray(), {});
    ASSERT_TRUE(missing);
    const std::optional<ResultsFileReader::Outcome> failed = reader.waitFor(*missing, 10'000);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->read.failure, ReadFailure::Missing);
}

TEST_F(ReaderTest, aReadNotBackIsNeverSentAgain) {
    ResultsFileReader reader(ThroughGate(m_gate));
    const QString a = path(u"a.vkd"_s);
    const std::optional<quint64> first = reader.start(a, QByteArray(), {});
    ASSERT_TRUE(first);
    ASSERT_TRUE(m_gate->waitFor(m_gate->entered, 1));

    EXPECT_FALSE(reader.start(a, QByteArray(), {}));
    EXPECT_FALSE(reader.waitFor(*first, 50));
    EXPECT_TRUE(reader.isOut(a));

    m_gate->let();
    const std::optional<ResultsFileReader::Outcome> late = reader.waitFor(*first, 10'000);
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->read.ok);
    EXPECT_EQ(m_gate->entered, 1);
    // Back, the file may be read again.
    EXPECT_FALSE(reader.isOut(a));
    EXPECT_TRUE(reader.start(a, QByteArray(), {}));
}

TEST_F(ReaderTest, readsOutAtOnceAreBounded) {
    ResultsFileReader reader(ThroughGate(m_gate));
    for (int i = 0; i < ResultsFileReader::MaxReadsOut; ++i)
        EXPECT_TRUE(reader.start(path(QString::number(i)), QByteArray(), {})) << i;
    EXPECT_FALSE(reader.start(path(u"one-more"_s), QByteArray(), {}));
    ASSERT_TRUE(m_gate->waitFor(m_gate->entered, ResultsFileReader::MaxReadsOut));
    EXPECT_EQ(m_gate->entered, ResultsFileReader::MaxReadsOut);
}

TEST_F(ReaderTest, aLateReadOfAFileNoLongerFollowedIsDropped) {
    ResultsFileReader reader(ThroughGate(m_gate));
    std::vector<quint64> delivered;
    reader.finished = [&delivered](ResultsFileReader::Outcome outcome) {
        delivered.push_back(outcome.ticket);
    };
    const std::optional<quint64> before = reader.start(path(u"a.vkd"_s), QByteArray(), {});
    const std::optional<quint64> now = reader.start(path(u"b.vkd"_s), QByteArray(), {});
    ASSERT_TRUE(before && now);
    m_gate->let();
    ASSERT_TRUE(m_gate->waitFor(m_gate->returned, 2));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.empty(); }, 10'000));
    QTest::qWait(50);
    EXPECT_EQ(delivered, std::vector<quint64>{*now});
    EXPECT_FALSE(reader.waitFor(*before, 0));
}

TEST_F(ReaderTest, aReadBackAfterItsReaderIsGoneReachesNoOne) {
    auto delivered = std::make_shared<bool>(false);
    auto reader = std::make_unique<ResultsFileReader>(ThroughGate(m_gate));
    reader->finished = [delivered](ResultsFileReader::Outcome) { *delivered = true; };
    ASSERT_TRUE(reader->start(path(u"a.vkd"_s), QByteArray(), {}));
    ASSERT_TRUE(m_gate->waitFor(m_gate->entered, 1));
    reader.reset();

    m_gate->let();
    ASSERT_TRUE(m_gate->waitFor(m_gate->returned, 1));
    // The thread's last steps after the read, and any call it could have queued, run here.
    QTest::qWait(100);
    EXPECT_FALSE(*delivered);
}

} // namespace

// A result list is converted on the reading thread, within the time the read is waited for:
// the window takes the board's lines as they come back.
TEST_F(ReaderTest, convertsAResultListWhereItIsRead) {
    const QString list = path(u"results.xml"_s);
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?><ResultList><ClassResult><Class><Name>М21</Name>"
                   "</Class><PersonResult><Person><Id>1</Id></Person><Result><Time>60</Time>"
                   "<Status>OK</Status></Result></PersonResult></ClassResult></ResultList>");
    }
    ResultsLoader loader;
    ReadStability memory;
    ResultsFileReader reader;
    const std::optional<quint64> ticket =
        reader.start(list, loader.takeReadBuffer(), loader.readConfirmation(memory));
    ASSERT_TRUE(ticket);
    std::optional<ResultsFileReader::Outcome> read = reader.waitFor(*ticket, 10'000);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->read.list);
    EXPECT_EQ(read->read.list->outcome, ResultListOutcome::Converted);
    EXPECT_TRUE(read->read.list->lines.contains("М21/id:1\tМ21\t00000001\t1\t"));

    ReadHold hold = ReadHold::None;
    const LoadReport report =
        loader.loadRead(std::move(read->read), std::move(read->bytes), 0, &memory, &hold);
    EXPECT_TRUE(report.fileRead);
    EXPECT_EQ(report.resultLineCount, 1);
    EXPECT_TRUE(loader.results().placesGiven());
}
