// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"
#include "support/FreePorts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <map>

namespace {

const QString Key = QStringLiteral("DeskTopKey0123456789");

bool WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text) == text.size() && file.flush();
}

// What a published board shows: for each row, the number of the participant it names, and
// whether the row is whole (the participant's club beside the name, as every line of the file
// has it). A picture caught mid-write is skipped; its writer replaces it whole.
struct Shown {
    std::vector<int> participants;
    int torn = 0;
};
std::optional<Shown> ReadPublished(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    static const QRegularExpression Name(QStringLiteral("^Участник (\\d{4})$"));
    Shown shown;
    const QJsonArray rows = document.object().value(u"list").toObject().value(u"rows").toArray();
    for (const QJsonValue& row : rows) {
        QStringList texts;
        for (const QJsonValue& op : row.toObject().value(u"ops").toArray())
            if (op.toObject().contains(u"text"))
                texts.append(op.toObject().value(u"text").toString());
        int participant = -1;
        for (const QString& text : texts)
            if (const QRegularExpressionMatch m = Name.match(text); m.hasMatch())
                participant = m.captured(1).toInt();
        if (participant < 0) {
            ++shown.torn;
            continue;
        }
        if (!texts.contains(QStringLiteral("Клуб %1").arg(participant, 4, 10, QLatin1Char('0'))))
            ++shown.torn;
        shown.participants.push_back(participant);
    }
    return shown;
}

using BoardReceivingResults = BoardProgram;

// A timing program sends a thousand results, twenty a second, while one board receives them
// and a second board of the same machine follows the file the first keeps: each result is on
// the receiving board within two seconds of being sent and on the other within its poll, and
// no board ever shows a line torn apart.
TEST_F(BoardReceivingResults, showsEveryResultSentOnBothBoardsAndNeverATornLine) {
    constexpr int Results = 1000;
    const quint16 port = FreePorts(1)[0];
    const QString file = tempPath(QStringLiteral("event.vkd"));
    const QString published[2] = {tempPath(QStringLiteral("first")),
                                  tempPath(QStringLiteral("second"))};
    for (const QString& folder : published)
        ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray setup = "[Setup]\nFormat=1\n[Groups]\nMode=current-finish\n"
                             "[Cycle]\nPollSeconds=1\nRows=40\nColumns=2\n";
    ASSERT_TRUE(WriteText(tempPath(QStringLiteral("first.ini")), setup));
    ASSERT_TRUE(
        WriteText(tempPath(QStringLiteral("second.ini")), setup + "[File]\nPath=event.vkd\n"));
    ASSERT_NO_FATAL_FAILURE(
        startProgram({QStringLiteral("--setup"), tempPath(QStringLiteral("first.ini")),
                      QStringLiteral("--receive"), QString::number(port),
                      QStringLiteral("--receive-address"), QStringLiteral("127.0.0.1"),
                      QStringLiteral("--receive-key"), Key, QStringLiteral("--receive-file"), file,
                      QStringLiteral("--publish"), published[0], QStringLiteral("--start")}));
    ASSERT_NO_FATAL_FAILURE(
        startSecondProgram({QStringLiteral("--setup"), tempPath(QStringLiteral("second.ini")),
                            QStringLiteral("--publish"), published[1], QStringLiteral("--start")}));
    ASSERT_TRUE(waitUntil([&] {
        return QFile::exists(published[0] + QStringLiteral("/board.json")) &&
               QFile::exists(published[1] + QStringLiteral("/board.json"));
    })) << "the boards are not published";

    QProcess sender;
    sender.start(QStringLiteral("python3"),
                 {QStringLiteral(SPORTORG_SENDER),
                  QStringLiteral("http://127.0.0.1:%1/sportorg?key=%2&id=1").arg(port).arg(Key),
                  QString::number(Results), QStringLiteral("20")});
    ASSERT_TRUE(sender.waitForStarted(5000));

    std::map<int, qint64> seen[2];
    int torn[2] = {0, 0};
    auto look = [&] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int b = 0; b < 2; ++b) {
            const std::optional<Shown> shown =
                ReadPublished(published[b] + QStringLiteral("/board.json"));
            if (!shown)
                continue;
            torn[b] += shown->torn;
            for (const int participant : shown->participants)
                seen[b].emplace(participant, now);
        }
    };
    QElapsedTimer clock;
    clock.start();
    while (sender.state() != QProcess::NotRunning && clock.elapsed() < 120'000) {
        look();
        sender.waitForFinished(40);
    }
    for (QElapsedTimer after; !after.isValid() || after.elapsed() < 2500;) {
        if (!after.isValid())
            after.start();
        look();
        QThread::msleep(40);
    }
    ASSERT_EQ(sender.exitStatus(), QProcess::NormalExit);
    const QByteArray out = sender.readAllStandardOutput();
    EXPECT_EQ(sender.exitCode(), 0)
        << out.right(300).constData() << sender.readAllStandardError().constData();

    std::vector<qint64> delays[2];
    // The receiving board takes each message as it comes. The board that follows the file
    // reads it at its polls, whose period is its poll seconds and one more (2 s at the least):
    // it is bound by that, the read's second look and a busy machine's delays.
    const qint64 BoundMs[2] = {2000, 3500};
    int sent = 0;
    int late[2] = {0, 0};
    qint64 slowest[2] = {0, 0};
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        ++sent;
        const int participant = parts[0].toInt();
        const qint64 at = parts[1].toLongLong();
        for (int b = 0; b < 2; ++b) {
            const auto it = seen[b].find(participant);
            const qint64 delay = it == seen[b].end() ? 1'000'000 : it->second - at;
            slowest[b] = std::max(slowest[b], delay);
            delays[b].push_back(delay);
            if (delay > BoundMs[b])
                ++late[b];
        }
    }
    EXPECT_EQ(sent, Results);
    for (int b = 0; b < 2; ++b) {
        EXPECT_EQ(late[b], 0) << "board " << b + 1 << ": " << late[b]
                              << " results not shown within " << BoundMs[b] << " ms; slowest "
                              << slowest[b] << " ms";
        EXPECT_EQ(torn[b], 0) << "board " << b + 1 << " showed torn lines";
    }
    for (int b = 0; b < 2; ++b) {
        std::sort(delays[b].begin(), delays[b].end());
        if (!delays[b].empty())
            std::printf("board %d: median %lld ms, 90%% %lld ms\n", b + 1,
                        static_cast<long long>(delays[b][delays[b].size() / 2]),
                        static_cast<long long>(delays[b][delays[b].size() * 9 / 10]));
    }
    std::printf("slowest result to show: %lld ms (receiving board), %lld ms (following board)\n",
                static_cast<long long>(slowest[0]), static_cast<long long>(slowest[1]));
}

} // namespace
