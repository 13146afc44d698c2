// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"
#include "support/ResultsServer.h"

#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using BoardFollowingAnAddress = BoardProgram;

// The board named by a web address follows it while the server's answers change every second:
// a finisher more, and every third second an answer cut short, which is held back and never
// shown as fewer rows. An address that stops answering turns the status mark red while the
// board keeps its rows.
TEST_F(BoardFollowingAnAddress, followsChangingAnswersAndKeepsItsRowsWhenTheyFail) {
    ResultsServer server;
    const QString file = server.path(QStringLiteral("results.vkd"));
    ASSERT_NO_FATAL_FAILURE(writeResults(file, SomeResults(1)));
    const QJsonObject whole{{"/results.vkd", QJsonObject{{"file", file}}}};
    const QJsonObject cut{{"/results.vkd", QJsonObject{{"file", file}, {"cut", 40}}}};
    server.setAnswers(whole);

    ASSERT_NO_FATAL_FAILURE(startWith({server.url(QStringLiteral("/results.vkd"))}));
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));
    ASSERT_NO_FATAL_FAILURE(setEdit(Designed::pollSecondsEdit, QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(startBoard());
    const BoardGeometry board{QRect(QPoint(0, 0), Screen)};
    ASSERT_TRUE(waitUntil([&] { return colourAt(screenshot(), board.inRow(0)) == Row; }))
        << "the first finisher does not show";

    constexpr int LastAnswer = 12;
    std::atomic<bool> serving = true;
    std::thread timing([&] {
        for (int k = 2; k <= LastAnswer; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            writeResults(file, SomeResults(k));
            server.setAnswers(k % 3 == 0 ? cut : whole);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        server.setAnswers(whole);
        serving = false;
    });
    auto rowsShown = [&](const QImage& shot) {
        int rows = 0;
        for (int i = 0; i < board.rows * board.columns; ++i)
            if (colourAt(shot, board.inRow(i)) == Row)
                rows = i + 1;
        return rows;
    };
    int most = 1;
    QImage fewer;
    while (serving) {
        const QImage shot = screenshot();
        const int rows = rowsShown(shot);
        if (rows < most && fewer.isNull())
            fewer = shot;
        EXPECT_GE(rows, most) << "the board showed fewer rows than before";
        most = std::max(most, rows);
    }
    timing.join();
    if (!fewer.isNull())
        keepForReport(fewer, QStringLiteral("fewer-rows"));
    QImage last;
    EXPECT_TRUE(waitUntil([&] {
        last = screenshot();
        return rowsShown(last) == LastAnswer;
    })) << "the board does not reach the last answer: "
        << rowsShown(last) << " rows";
    // Polls of the unchanged file are conditional and answered "not modified".
    EXPECT_TRUE(waitUntil([&] {
        return !server.log().filter(QStringLiteral(" 304 if-none-match")).isEmpty();
    })) << "no poll of the unchanged file was answered 304";

    // The settings button stands at the compact window's right end, the status mark left of it.
    server.setAnswers({{"/results.vkd", QJsonObject{{"file", file}, {"hang", 30}}}});
    const std::optional<QRect> client = clientRect(settings);
    ASSERT_TRUE(client);
    const QPoint mark(client->right() - Designed::ButtonWidth - 10, client->top() + 17);
    const QColor failing(0xd3, 0x2f, 0x2f);
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <
               60;
    };
    EXPECT_TRUE(waitUntil([&] { return near(colourAt(screenshot(), mark), failing); }, 15000))
        << "the status mark does not tell that the address does not answer";
    EXPECT_EQ(rowsShown(screenshot()), LastAnswer) << "the board lost rows while the address hung";
}

} // namespace

namespace {

struct PrintedAnswer {
    const char* name;
    const char* target;
    QJsonObject answers;
    int exitCode;
    QByteArray out;
    QByteArray errHolds;
};

// What the board reads from an address, printed without a window: MeOS's answers as the
// board's lines, and a failure named with the address masked.
TEST(PrintLinesOfAnAddress, printsWhatTheBoardReadsOrSaysWhyNot) {
    const QString classes = QStringLiteral(
        R"(<?xml version="1.0"?><MOPComplete><cls id="1" ord="1">М21</cls></MOPComplete>)");
    const QString results = QStringLiteral(
        R"(<?xml version="1.0"?><MOPComplete><results><person cls="1" stat="3" st="360000" )"
        R"(rt="20000"><name id="7">Иванов Иван</name></person></results></MOPComplete>)");
    const PrintedAnswer cases[] = {
        {"own lines",
         "/r.vkd",
         {{"/r.vkd", QJsonObject{{"body", "0\tМ21\r\n1\tМ21\tИванов"}}}},
         0,
         "0\tМ21\n1\tМ21\tИванов\n",
         ""},
        {"MeOS",
         "/meos",
         {{"/meos?get=class", QJsonObject{{"body", classes}}},
          {"/meos?get=result", QJsonObject{{"body", results}}}},
         0,
         "0\tМ21\n",
         ""},
        {"not found", "/none", {}, 1, "", "http://***@127.0.0.1:"},
    };
    for (const PrintedAnswer& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsServer server;
        server.setAnswers(c.answers);
        QString address = server.url(QString::fromLatin1(c.target));
        if (c.exitCode != 0)
            address.replace(QStringLiteral("http://"), QStringLiteral("http://judge:s3cret@"));
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ZARVIK_BOARD_PROGRAM),
                      {QStringLiteral("--print-lines"), address});
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitCode(), c.exitCode);
        const QByteArray out = program.readAllStandardOutput();
        EXPECT_TRUE(out.startsWith(c.out)) << out.constData();
        const QByteArray err = program.readAllStandardError();
        EXPECT_TRUE(err.contains(c.errHolds)) << err.constData();
        EXPECT_FALSE(err.contains("s3cret"));
        if (QByteArray(c.name) == "MeOS") {
            EXPECT_TRUE(out.contains("\tп.п.\t")) << out.constData();
        }
    }
}

} // namespace
