// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardWindow.h"
#include "web/BoardWebServer.h"
#include "web/BoardWebView.h"

#include "HttpFetch.h"

#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Qt's warnings printed while it lives that contain `text`.
struct WarningsSeen {
    static inline QStringList seen;
    static inline QString wanted;
    QtMessageHandler previous;
    explicit WarningsSeen(const QString& text) {
        seen.clear();
        wanted = text;
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) {
                if (message.contains(wanted))
                    seen.append(message);
            });
    }
    ~WarningsSeen() { qInstallMessageHandler(previous); }
};

struct Server {
    BoardWebServer server;
    explicit Server(BoardWebServer::Limits limits = {}) : server(limits) {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0))
            << server.errorString().toStdString();
    }
    quint16 port() const { return server.port(); }
    bool serves() { return Fetch(port(), Get("/")).status == 200; }
};

// A browser's side of the stream: every update it received, in order.
struct StreamClient {
    QWebSocket socket;
    QList<QByteArray> updates;
    explicit StreamClient(quint16 port, const QString& path = QStringLiteral("/stream")) {
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, &socket,
                         [this](const QByteArray& update) { updates.append(update); });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(path)));
    }
};

TEST(WebServer, servesItsPageStyleAndScriptWithTheirPolicy) {
    Server s;
    struct Case {
        QByteArray path;
        QByteArray type;
        QByteArray contains;
    };
    const Case cases[] = {
        {"/", "text/html", "board.js"},
        {"/board.css", "text/css", "#board"},
        {"/board.js", "text/javascript", "textContent"},
        {"/?group=M21", "text/html", "board.css"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Reply reply = Fetch(s.port(), Get(c.path));
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.head.contains("Content-Type: " + c.type));
        EXPECT_TRUE(reply.head.contains("Content-Security-Policy: default-src 'none'"));
        EXPECT_TRUE(reply.head.contains("X-Content-Type-Options: nosniff"));
        EXPECT_TRUE(reply.body.contains(c.contains));
    }
}

// Nothing but the three files: no path reaches the file system, and no method changes a
// thing.
TEST(WebServer, answersEveryOtherRequestWithoutServingIt) {
    Server s;
    struct Case {
        QByteArray request;
        int status;
    };
    const Case cases[] = {
        {Get("/index.html"), 404},
        {Get("/board.js/"), 404},
        {Get("/../../etc/passwd"), 404},
        {Get("/%2e%2e/%2e%2e/etc/passwd"), 404},
        {Get("//etc/passwd"), 404},
        {Get("/web/board.html"), 404},
        {Get("/:/web/board.html"), 404},
        {Get("/stream"), 404},
        {Get("/BOARD.JS"), 404},
        {"POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3\r\nConnection: "
         "close\r\n\r\nabc",
         405},
        {"DELETE /board.css HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", 405},
        {"PUT /new HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1\r\nConnection: "
         "close\r\n\r\nx",
         404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        const Reply reply = Fetch(s.port(), c.request);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_TRUE(reply.head.contains("Content-Security-Policy:"));
        EXPECT_FALSE(reply.body.contains("root:"));
    }
}

// The board answers only under the names of this machine and those it was given: a page of
// another site whose name was pointed at this machine (DNS rebinding) reads nothing.
TEST(WebServer, answersOnlyTheNamesOfThisMachine) {
    Server s;
    s.server.setHostNames({QStringLiteral("Board.Venue.lan")});
    const QByteArray port = QByteArray::number(s.port());
    struct Case {
        QByteArray host;
        int status;
    };
    const Case cases[] = {
        {"127.0.0.1", 200},
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"LOCALHOST.", 200},
        {"[::1]:" + port, 200},
        {QHostInfo::localHostName().toLatin1(), 200},
        {QHostInfo::localHostName().toLatin1() + ".local", 200},
        {"board.venue.lan:" + port, 200},
        {"evil.example", 421},
        {"evil.example:" + port, 421},
        {"127.0.0.1.evil.example", 421},
        {"localhost:80@evil.example", 421},
        {"board.venue.lan.evil.example", 421},
        {"[::1", 421},
        {"", 421},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        const Reply reply = Fetch(s.port(), Get("/", c.host));
        EXPECT_EQ(reply.status, c.status);
        if (c.status != 200) {
            EXPECT_FALSE(reply.body.contains("board.js"));
        }
    }
    // No Host at all, as HTTP/1.0 allows: nothing names this machine.
    EXPECT_EQ(Fetch(s.port(), "GET / HTTP/1.0\r\n\r\n").status, 421);
}

// The status line of the answer to a stream's handshake; 0 when the connection was closed
// without one.
int StreamHandshake(quint16 port, const QByteArray& host, const QByteArray& originLine) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(Patience))
        return -1;
    socket.write(
        "GET /stream HTTP/1.1\r\nHost: " + host +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + originLine +
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray data;
    (void)QTest::qWaitFor(
        [&] {
            data += socket.readAll();
            return data.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        },
        Patience);
    const QList<QByteArray> status = data.left(data.indexOf("\r\n")).split(' ');
    return status.size() > 1 ? status[1].toInt() : 0;
}

// Only the board's own page opens the stream: a page of another site the operator visits
// cannot read the board through the operator's browser.
TEST(WebServer, opensTheStreamOnlyToItsOwnPage) {
    Server s;
    const QByteArray port = QByteArray::number(s.port());
    struct Case {
        QByteArray host;
        QByteArray origin; // empty: no Origin line
        bool opens;
    };
    const Case cases[] = {
        {"127.0.0.1:" + port, "", true},
        {"127.0.0.1:" + port, "http://127.0.0.1:" + port, true},
        {"localhost:" + port, "http://localhost:" + port, true},
        {"127.0.0.1:" + port, "http://evil.example", false},
        {"127.0.0.1:" + port, "http://evil.example:" + port, false},
        {"127.0.0.1:" + port, "http://127.0.0.1:1", false},
        {"127.0.0.1:" + port, "https://127.0.0.1:" + port, false},
        {"127.0.0.1:" + port, "null", false},
        {"127.0.0.1:" + port, "http://user@127.0.0.1:" + port, false},
        {"evil.example:" + port, "http://evil.example:" + port, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.host + " / " + c.origin).toStdString());
        const QByteArray line = c.origin.isEmpty() ? QByteArray() : "Origin: " + c.origin + "\r\n";
        const int status = StreamHandshake(s.port(), c.host, line);
        if (c.opens) {
            EXPECT_EQ(status, 101);
        } else {
            EXPECT_NE(status, 101);
        }
    }
}

// Junk, a request too large to hold and a client that goes quiet mid-request are all let go;
// the server keeps serving and holds no connection for them.
TEST(WebServer, letsJunkOversizedAndStalledRequestsGo) {
    // A closed socket is neither read nor written: nothing is said of it on the terminal.
    const WarningsSeen notOpen(QStringLiteral("device not open"));
    BoardWebServer::Limits limits;
    limits.idleMs = 300;
    Server s(limits);
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919) & 0xFF);
    const QByteArray requests[] = {
        binary,
        "\r\n\r\n\r\n",
        "GET / HTTP/9.9\r\n\r\n",
        "GET /" + QByteArray(100'000, 'a') + " HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: x\r\nX-Junk: " + QByteArray(1'000'000, 'j') + "\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: x\r\n", // never finished
    };
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (const QByteArray& request : requests) {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, s.port());
        ASSERT_TRUE(client->waitForConnected(Patience));
        client->write(request);
        clients.push_back(std::move(client));
    }
    EXPECT_TRUE(s.serves());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& client : clients)
                if (client->state() != QAbstractSocket::UnconnectedState)
                    return false;
            return true;
        },
        Patience));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.server.connectionCount() == 0; }, Patience));
    EXPECT_TRUE(s.serves());
    // Streams closed by their clients as they open, with an update waiting for them.
    s.server.publish(QByteArray(64 * 1024, 'u'));
    for (int i = 0; i < 10; ++i) {
        QTcpSocket gone;
        gone.connectToHost(QHostAddress::LocalHost, s.port());
        ASSERT_TRUE(gone.waitForConnected(Patience));
        gone.write("GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n" +
                   QByteArray(5000, 'z'));
        gone.waitForBytesWritten(Patience);
        QTest::qWait(5);
        gone.abort();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.server.connectionCount() == 0; }, Patience));
    EXPECT_TRUE(s.serves());
    EXPECT_EQ(WarningsSeen::seen.join(u'\n').toStdString(), "");
}

// Connections beyond the bound are refused at once, so many idle ones cannot grow the
// server; once they go, browsers are served again.
TEST(WebServer, boundsTheNumberOfConnections) {
    BoardWebServer::Limits limits;
    limits.connections = 8;
    Server s(limits);
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, s.port());
        idle.back()->waitForConnected(Patience);
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            int closed = 0;
            for (const auto& socket : idle)
                closed += socket->state() == QAbstractSocket::UnconnectedState;
            return closed == 12;
        },
        Patience));
    EXPECT_EQ(s.server.connectionCount(), 8);
    EXPECT_FALSE(s.serves());
    idle.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.server.connectionCount() == 0; }, Patience));
    EXPECT_TRUE(s.serves());
}

// A stream is reached only by its own path; an upgrade on any other path is closed.
TEST(WebServer, streamsOnlyOnItsPath) {
    BoardWebServer::Limits limits;
    limits.idleMs = 200;
    Server s(limits);
    s.server.publish("{}");
    StreamClient elsewhere(s.port(), QStringLiteral("/other"));
    StreamClient stream(s.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.updates.size() == 1; }, Patience));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return elsewhere.socket.state() == QAbstractSocket::UnconnectedState; }, Patience));
    EXPECT_TRUE(elsewhere.updates.isEmpty());
    EXPECT_EQ(s.server.streamClientCount(), 1);
    // A stream asks nothing after it opens; it is not idle for that.
    QTest::qWait(3 * limits.idleMs);
    s.server.publish("later");
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream.updates.size() == 2; }, Patience));
    EXPECT_EQ(s.server.streamClientCount(), 1);
}

// A client that holds the last update gets the next as a change; one that joins later gets the
// whole first, and a change no smaller than the whole goes whole.
TEST(WebServer, sendsChangesToClientsThatHoldTheLastUpdateAndWholesToNewOnes) {
    Server s;
    StreamClient early(s.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.server.streamClientCount() == 1; }, Patience));
    s.server.publish("whole one");
    s.server.publish("whole two", "two");
    ASSERT_TRUE(QTest::qWaitFor([&] { return early.updates.size() == 2; }, Patience));
    StreamClient late(s.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.updates.size() == 1; }, Patience));
    s.server.publish("whole three", "three");
    s.server.publish("four", "a change longer than the whole");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return early.updates.size() == 4 && late.updates.size() == 3; }, Patience));
    EXPECT_EQ(early.updates, (QList<QByteArray>{"whole one", "two", "three", "four"}));
    EXPECT_EQ(late.updates, (QList<QByteArray>{"whole two", "three", "four"}));
}

// A browser's side of the stream that reads nothing after its handshake: the network's own
// buffers would hide it for megabytes and minutes.
struct DeafClient {
    QTcpSocket socket;
    explicit DeafClient(quint16 port) {
        socket.setReadBufferSize(1); // takes a byte, then leaves the rest in the network
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Sent once connected.
        socket.write("GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n\r\n");
    }
};

// A stream client that reads nothing cannot make the server hold its updates without end: it
// is let go at once when it is more than the backlog of bytes behind, or has left an update
// unread for longer than the backlog time, updates or not; the others go on receiving.
TEST(WebServer, letsAClientThatReadsNothingGo) {
    const WarningsSeen notOpen(QStringLiteral("device not open"));
    struct Case {
        const char* name;
        qint64 backlogBytes;
        int backlogMs;
        qsizetype updateBytes;
        int updates; // published while the deaf client is kept
    };
    const Case cases[] = {
        {"bytes behind", 1024 * 1024, 60'000, 64 * 1024, 40},
        {"time behind", 1024 * 1024, 300, 1024, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardWebServer::Limits limits;
        limits.backlogBytes = c.backlogBytes;
        limits.backlogMs = c.backlogMs;
        Server s(limits);
        StreamClient reader(s.port());
        DeafClient deaf(s.port());
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.server.streamClientCount() == 2; }, Patience));
        const QByteArray update(c.updateBytes, 'u');
        for (int i = 0; i < c.updates && s.server.streamClientCount() == 2; ++i) {
            s.server.publish(update);
            QTest::qWait(20);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.server.streamClientCount() == 1; }, Patience));
        s.server.publish("last");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return reader.updates.value(reader.updates.size() - 1) == "last"; }, Patience));
        EXPECT_EQ(s.server.streamClientCount(), 1);
    }
    EXPECT_EQ(WarningsSeen::seen.join(u'\n').toStdString(), "");
}

// One address holds at most a few connections, however it holds them (requests never
// finished, streams never read): 64 held from one address leave room for a browser from
// another.
TEST(WebServer, keepsRoomForOtherClientsWhenOneHoldsEveryConnection) {
    Server s;
    std::vector<std::unique_ptr<QTcpSocket>> held;
    std::vector<std::unique_ptr<DeafClient>> deaf;
    for (int i = 0; i < 32; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, s.port());
        // Sent once connected; beyond the bound the server closes the connection as it comes.
        held.back()->write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        deaf.push_back(std::make_unique<DeafClient>(s.port()));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.server.connectionCount() == 8; }, Patience));
    QTest::qWait(100);
    EXPECT_EQ(s.server.connectionCount(), 8);
    EXPECT_FALSE(s.serves());
    const Reply reply = Fetch(s.port(), Get("/"), QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.contains("board.js"));
}

// A request must send its whole head within a bound from its first byte, however slowly it
// trickles; a connection quiet between requests is judged by the idle bound alone.
TEST(WebServer, closesARequestThatTricklesItsHead) {
    BoardWebServer::Limits limits;
    limits.idleMs = 60'000;
    limits.headerMs = 300;
    Server s(limits);
    QTcpSocket trickle;
    trickle.connectToHost(QHostAddress::LocalHost, s.port());
    ASSERT_TRUE(trickle.waitForConnected(Patience));
    QTcpSocket kept;
    kept.connectToHost(QHostAddress::LocalHost, s.port());
    ASSERT_TRUE(kept.waitForConnected(Patience));
    kept.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const QByteArray request =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + QByteArray(200, 's') + "\r\n\r\n";
    for (int i = 0; i < request.size() && trickle.state() == QAbstractSocket::ConnectedState; ++i) {
        trickle.write(request.mid(i, 1));
        QTest::qWait(25);
    }
    EXPECT_EQ(trickle.state(), QAbstractSocket::UnconnectedState);
    EXPECT_FALSE(trickle.readAll().contains("200 OK"));
    EXPECT_TRUE(kept.readAll().contains("200 OK"));
    EXPECT_EQ(kept.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(s.serves());
}

// Fifty pages at once, with junk and idle connections beside them: every tick of the board
// reaches every page, one update composed for them all.
TEST(WebServer, everyTickReachesFiftyPages) {
    BoardWindow board;
    BoardWebView view(board);
    // Fifty pages from one address here stand for fifty machines.
    BoardWebServer::Limits limits;
    limits.perAddress = 64;
    view.server().setLimits(limits);
    ASSERT_TRUE(view.start(QHostAddress::LocalHost, 0));
    const quint16 port = view.server().port();
    std::vector<std::unique_ptr<StreamClient>> pages;
    for (int i = 0; i < 50; ++i)
        pages.push_back(std::make_unique<StreamClient>(port));
    QTcpSocket junk;
    junk.connectToHost(QHostAddress::LocalHost, port);
    junk.write("\x16\x03\x01 not http at all\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.server().streamClientCount() == 50; }, Patience));

    for (int tick = 1; tick <= 5; ++tick) {
        BoardView shown;
        shown.header = QStringLiteral("М21");
        shown.count = QStringLiteral("tick %1").arg(tick);
        shown.items = {QStringLiteral("%1\tИмя").arg(tick)};
        board.showView(shown);
        // After the first picture, each tick comes as a change, which names the header when
        // its count changed.
        const auto lastCount = [](const StreamClient& page) {
            if (page.updates.isEmpty())
                return QString();
            const QJsonObject last = QJsonDocument::fromJson(page.updates.last()).object();
            const QJsonObject picture = last.contains(QLatin1String("delta"))
                                            ? last[QLatin1String("delta")].toObject()
                                            : last;
            return picture[QLatin1String("header")][QLatin1String("count")].toString();
        };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const auto& page : pages)
                    if (lastCount(*page) != shown.count)
                        return false;
                return true;
            },
            Patience))
            << "tick " << tick;
    }
    // Each page got the first picture and one update a tick, not one per change of a tick.
    for (const auto& page : pages)
        EXPECT_LE(page->updates.size(), 6);
    EXPECT_LE(view.server().connectionCount(), 52);
}

} // namespace
