// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardWindow.h"
#include "settings/ui/SettingsWindow.h"
#include "web/BoardWebView.h"

#include "HttpFetch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A results file on a real FUSE mount whose reads stop answering while a control file exists
// (the quiet-share-fs helper): a network share whose server has gone quiet.
class QuietShare {
public:
    QuietShare() {
        if (!m_dir.isValid())
            return;
        m_source = m_dir.filePath(u"source.vkd"_s);
        m_control = m_dir.filePath(u"quiet"_s);
        m_mount = m_dir.filePath(u"share"_s);
        QDir().mkpath(m_mount);
        write("0\tМ21\n101\tМ21\t00:45:10\t1\tИванов Иван\n102\tМ21\t00:46:00\t2\tПетров\n");
    }
    ~QuietShare() {
        answer();
        if (m_fs.state() != QProcess::NotRunning) {
            QProcess::execute(u"fusermount3"_s, {u"-u"_s, u"-z"_s, m_mount});
            m_fs.terminate();
            m_fs.waitForFinished(5000);
        }
    }

    // Why the share cannot be had here, or nothing once it is mounted.
    QString mount() {
#ifndef QUIET_SHARE_FS
        return u"built without libfuse3"_s;
#else
        if (!m_dir.isValid())
            return u"no temporary folder"_s;
        if (!QFile::exists(u"/dev/fuse"_s))
            return u"no /dev/fuse"_s;
        m_fs.start(QStringLiteral(QUIET_SHARE_FS), {m_source, m_control, m_mount});
        if (!m_fs.waitForStarted(5000))
            return u"the helper does not start"_s;
        const bool mounted = QTest::qWaitFor(
            [this] { return m_fs.state() == QProcess::NotRunning || QFile::exists(file()); }, 5000);
        if (!mounted || m_fs.state() == QProcess::NotRunning)
            return u"mounting is not permitted: "_s +
                   QString::fromLocal8Bit(m_fs.readAllStandardError());
        return {};
#endif
    }
    QString file() const {
        return m_mount + u"/results.vkd"_s;
    }
    void write(const QByteArray& bytes) {
        QFile source(m_source);
        if (source.open(QIODevice::WriteOnly))
            source.write(bytes);
    }
    void goQuiet() {
        QFile control(m_control);
        EXPECT_TRUE(control.open(QIODevice::WriteOnly));
    }
    void answer() {
        QFile::remove(m_control);
    }
    // The opens of the file so far: one for each read started.
    int opens() {
        m_output += m_fs.readAllStandardOutput();
        return int(m_output.count("open\n"));
    }

private:
    QTemporaryDir m_dir;
    QString m_source;
    QString m_control;
    QString m_mount;
    QProcess m_fs;
    QByteArray m_output;
};

// How long the event loop takes to come round to a call posted now: a window that answers
// within this long answers its operator.
qint64 EventLoopTurnMs() {
    QElapsedTimer clock;
    clock.start();
    bool ran = false;
    QObject context;
    QTimer::singleShot(0, &context, [&ran] { ran = true; });
    (void)QTest::qWaitFor([&ran] { return ran; }, 10'000);
    return clock.elapsed();
}

TEST(QuietShare, windowsAndWebViewAnswerWhileTheFileDoesNot) {
    QuietShare share;
    if (const QString why = share.mount(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();

    SettingsWindow settings;
    BoardWindow board;
    settings.setBoard(&board);
    settings.messageBox = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
    // A bound of its own, short, so that the test takes seconds.
    settings.session.readAnswerBoundMs = 1000;
    BoardWebView view(board);
    ASSERT_TRUE(view.start(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(settings.openResultsFile(share.file()));
    settings.waitForRead();
    ASSERT_EQ(settings.session.results().lines().size(), 2);
    settings.pollSecondsEdit->setText(u"1"_s);
    settings.startBoard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board.view().items.isEmpty(); }, 5000));
    const int opensBefore = share.opens();

    share.goQuiet();
    share.write("0\tМ21\n101\tМ21\t00:45:10\t1\tИванов Иван\n102\tМ21\t00:46:00\t2\tПетров\n"
                "103\tМ21\t00:47:00\t3\tСидоров\n");
    // The next tick's read hangs; meanwhile the operator's window and the web page answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return share.opens() > opensBefore; }, 5000));
    EXPECT_LT(EventLoopTurnMs(), 1000);
    QElapsedTimer page;
    page.start();
    EXPECT_EQ(Fetch(view.server().port(), Get("/")).status, 200);
    EXPECT_LT(page.elapsed(), 1000);

    // Past the bound the poll counts as failed, and the board keeps what it showed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return settings.readStatus().state() == FileReadStatus::State::Failing; }, 5000));
    EXPECT_TRUE(settings.fileStatusMark->toolTip().contains(u"файл не отвечает"_s));
    EXPECT_EQ(settings.session.results().lines().size(), 2);
    EXPECT_EQ(board.view().items.size(), 2);
    // Later ticks send no second read after the one that hangs.
    QTest::qWait(2500);
    EXPECT_EQ(share.opens(), opensBefore + 1);
    EXPECT_LT(EventLoopTurnMs(), 1000);

    // The share answers again: the late read is taken, and the reading goes on.
    share.answer();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return settings.readStatus().state() == FileReadStatus::State::Reading; }, 10'000));
    EXPECT_TRUE(settings.session.results().lines().join(u'\n').contains(u"Сидоров"_s));
}

} // namespace
