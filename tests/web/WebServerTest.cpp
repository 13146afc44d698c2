#include "board/ui/BoardWindow.h"
#include "web/BoardWebServer.h"
#include "web/BoardWebView.h"

#include "HttpFetch.h"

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
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc", 405},
        {"DELETE /board.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 405},
        {"PUT /new HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        const Reply reply = Fetch(s.port(), c.request);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_TRUE(reply.head.contains("Content-Security-Policy:"));
        EXPECT_FALSE(reply.body.contains("root:"));
    }
}

// Junk, a request too large to hold and a client that goes quiet mid-request are all let go;
// the server keeps serving and holds no connection for them.
TEST(WebServer, letsJunkOversizedAndStalledRequestsGo) {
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

// A stream client that reads nothing cannot make the server hold its updates without end: it
// is let go once it falls too far behind, and the others go on receiving.
TEST(WebServer, letsAClientThatReadsNothingGo) {
    BoardWebServer::Limits limits;
    limits.backlogBytes = 256 * 1024;
    Server s(limits);
    StreamClient reader(s.port());
    QTcpSocket slow;
    slow.setReadBufferSize(1); // takes a byte, then leaves the rest in the network
    slow.connectToHost(QHostAddress::LocalHost, s.port());
    ASSERT_TRUE(slow.waitForConnected(Patience));
    slow.write("GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
               "Sec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.server.streamClientCount() == 2; }, Patience));

    const QByteArray update(512 * 1024, 'u');
    // The network's own buffers take a few megabytes before the server's backlog grows.
    for (int i = 0; i < 200 && s.server.streamClientCount() == 2; ++i) {
        s.server.publish(update);
        QTest::qWait(10);
    }
    EXPECT_EQ(s.server.streamClientCount(), 1);
    s.server.publish("last");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return reader.updates.value(reader.updates.size() - 1) == "last"; }, Patience));
}

// Fifty pages at once, with junk and idle connections beside them: every tick of the board
// reaches every page, one update composed for them all.
TEST(WebServer, everyTickReachesFiftyPages) {
    BoardWindow board;
    BoardWebView view(board);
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
