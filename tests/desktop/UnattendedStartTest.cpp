// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"
#include "support/FreePorts.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace {

// The program started by the desktop's autostart with a setup: it must bring the board up with
// no one at the keyboard.
class UnattendedStart : public BoardProgram {
protected:
    QString writeSetup(const QString& name, const QString& body) const {
        const QString path = tempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[Setup]\nFormat=1\n" + body).toUtf8());
        return path;
    }

    // Waits until every expectation holds on one screen, and judges that screen.
    void awaitPicture(const QList<PixelExpectation>& expected, const QString& label) {
        QImage shot;
        waitUntil([&] {
            shot = screenshot();
            for (const PixelExpectation& e : expected)
                if (colourAt(shot, e.at) != e.colour)
                    return false;
            return true;
        });
        expectPixels(shot, expected, label);
    }

    static QList<PixelExpectation> boardPicture(const BoardGeometry& board, const QColor& header,
                                                int rowsShown) {
        QList<PixelExpectation> expected{{QStringLiteral("header"), board.inHeader(), header}};
        for (int i = 0; i < rowsShown; ++i)
            expected.append({QStringLiteral("row %1").arg(i + 1), board.inRow(i), Row});
        expected.append(
            {QStringLiteral("the desktop after the last row"), board.inRow(rowsShown), Desktop});
        return expected;
    }
};

TEST_F(UnattendedStart, showsTheBoardOfTheSetupWithNoInput) {
    const QString results = tempPath(QStringLiteral("results.vkd"));
    writeResults(results, SomeResults(4));
    const QString setup =
        writeSetup(QStringLiteral("hall.ini"), QStringLiteral("[File]\nPath=results.vkd\n"
                                                              "[Look]\nHeaderColour=#0000c0\n"));
    ASSERT_NO_FATAL_FAILURE(
        startProgram({QStringLiteral("--setup"), setup, QStringLiteral("--start")}));
    const BoardGeometry board{QRect(QPoint(0, 0), Screen)};
    awaitPicture(boardPicture(board, QColor(0, 0, 0xc0), 4), QStringLiteral("board"));
}

TEST_F(UnattendedStart, withItsResultsFileMissingStartsAndShowsTheFileOnceItComes) {
    const QString results = tempPath(QStringLiteral("later.vkd"));
    const QString setup =
        writeSetup(QStringLiteral("hall.ini"), QStringLiteral("[File]\nPath=later.vkd\n"
                                                              "[Cycle]\nPollSeconds=1\n"
                                                              "[Look]\nHeaderColour=#0000c0\n"));
    ASSERT_NO_FATAL_FAILURE(
        startProgram({QStringLiteral("--setup"), setup, QStringLiteral("--start")}));
    const BoardGeometry board{QRect(QPoint(0, 0), Screen)};
    awaitPicture(boardPicture(board, QColor(0, 0, 0xc0), 0), QStringLiteral("waiting"));

    writeResults(results, SomeResults(3));
    awaitPicture(boardPicture(board, QColor(0, 0, 0xc0), 3), QStringLiteral("file came"));
}

TEST_F(UnattendedStart, ofTwoProgramsWithTwoSetupsShowsEachItsOwnGroup) {
    const QString results = tempPath(QStringLiteral("results.vkd"));
    // Three results in М21, two in Ж21.
    writeResults(results, SomeResults(5));
    const QString men =
        writeSetup(QStringLiteral("men.ini"),
                   QStringLiteral("[File]\nPath=results.vkd\n[Groups]\nMode=ticked\nTicked=М21\n"
                                  "[Look]\nHeaderColour=#0000c0\n"
                                  "[Monitor]\nLeft=0\nTop=0\nWidth=640\nHeight=720\n"));
    const QString women =
        writeSetup(QStringLiteral("women.ini"),
                   QStringLiteral("[File]\nPath=results.vkd\n[Groups]\nMode=ticked\nTicked=Ж21\n"
                                  "[Look]\nHeaderColour=#c000c0\n"
                                  "[Monitor]\nLeft=640\nTop=0\nWidth=640\nHeight=720\n"));
    ASSERT_NO_FATAL_FAILURE(
        startProgram({QStringLiteral("--setup"), men, QStringLiteral("--start")}));
    ASSERT_NO_FATAL_FAILURE(
        startSecondProgram({QStringLiteral("--setup"), women, QStringLiteral("--start")}));

    const BoardGeometry left{QRect(0, 0, 640, 720)};
    const BoardGeometry right{QRect(640, 0, 640, 720)};
    awaitPicture(boardPicture(left, QColor(0, 0, 0xc0), 3) +
                     boardPicture(right, QColor(0xc0, 0, 0xc0), 2),
                 QStringLiteral("two boards"));
}

// Whether the program's page answers on the port.
bool PageServedOn(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(2000))
        reply += socket.readAll();
    return reply.startsWith("HTTP/1.1 200");
}

// What the start is given beside a setup that serves the board on a port of its own, and what
// comes of it.
struct WebStart {
    const char* name;
    // Ports are free ones: 0 is the command line's, 1 the setup's.
    bool serveOnTheCommandLine;
    bool setupsPortTaken;
    int servedPort;
    // A line of what the program writes for no one to read; none to look for when empty.
    const char* logged;
};

void PrintTo(const WebStart& value, std::ostream* os) {
    *os << value.name;
}

class UnattendedWebView : public UnattendedStart, public ::testing::WithParamInterface<WebStart> {};

TEST_P(UnattendedWebView, servesTheBoardWhereTheStartSays) {
    const WebStart& c = GetParam();
    const std::vector<quint16> ports = FreePorts(2);
    QTcpServer holder;
    if (c.setupsPortTaken) {
        ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, ports[1]));
    }
    writeResults(tempPath(QStringLiteral("results.vkd")), SomeResults(2));
    const QString setup = writeSetup(
        QStringLiteral("hall.ini"),
        QStringLiteral("[File]\nPath=results.vkd\n[Web]\nServe=true\nPort=%1\n").arg(ports[1]));
    QStringList arguments{QStringLiteral("--setup"), setup, QStringLiteral("--start")};
    if (c.serveOnTheCommandLine)
        arguments += {QStringLiteral("--serve"), QString::number(ports[0])};
    ASSERT_NO_FATAL_FAILURE(startProgram(arguments));

    const auto logged = [this] {
        QFile log(tempPath(QStringLiteral("program.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    if (c.servedPort >= 0) {
        const quint16 served = ports[size_t(c.servedPort)];
        EXPECT_TRUE(waitUntil([&] { return PageServedOn(served); }))
            << "nothing served on " << served << "; " << logged().toStdString();
        EXPECT_FALSE(PageServedOn(ports[size_t(1 - c.servedPort)]));
    }
    if (*c.logged) {
        EXPECT_TRUE(waitUntil([&] { return logged().contains(QString::fromUtf8(c.logged)); }))
            << logged().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, UnattendedWebView,
    ::testing::Values(WebStart{"withTheSetupAlone", false, false, 1, ""},
                      WebStart{"withAPortOnTheCommandLine", true, false, 0, "Табло в браузере: "},
                      WebStart{"withTheSetupsPortTaken", false, true, -1,
                               "Web: табло в браузере не показано"}),
    [](const ::testing::TestParamInfo<WebStart>& info) { return std::string(info.param.name); });

} // namespace
