#include "web/BoardWebServer.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

namespace {

using Status = QHttpServerResponder::StatusCode;

// The page loads only its own style and script and talks only to its own stream: nothing
// inline, nothing from elsewhere, so even a text that slipped into markup could not run.
const QByteArray ContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'none'; base-uri 'none'; form-action 'none'";

struct Asset {
    const char* path;
    const char* resource;
    const char* type;
};

// The whole of what the server has to give; a path that is not here is not found.
constexpr Asset Assets[] = {
    {"/", ":/web/board.html", "text/html; charset=utf-8"},
    {"/board.css", ":/web/board.css", "text/css; charset=utf-8"},
    {"/board.js", ":/web/board.js", "text/javascript; charset=utf-8"},
};
constexpr const char* StreamPath = "/stream";

QByteArray ResourceBytes(const char* name) {
    QFile file(QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Respond(const QHttpServerRequest& request, QHttpServerResponder&& responder,
             const QByteArray& body, const QByteArray& type, Status status) {
    const QByteArray sent =
        request.method() == QHttpServerRequest::Method::Head ? QByteArray() : body;
    responder.write(sent,
                    {{"Content-Type", type},
                     {"Content-Security-Policy", ContentSecurityPolicy},
                     {"X-Content-Type-Options", "nosniff"},
                     {"Referrer-Policy", "no-referrer"},
                     {"Cache-Control", "no-store"}},
                    status);
}

} // namespace

// Counts a connection for as long as its socket lives, and closes it when it asks nothing for
// too long. A child of the socket, so it goes with the socket whoever ends up owning it.
class ConnectionGuard : public QObject {
public:
    ConnectionGuard(QTcpSocket* socket, int& count, int idleMs) : QObject(socket), m_count(count) {
        ++m_count;
        m_idle.setSingleShot(true);
        m_idle.setInterval(idleMs);
        connect(&m_idle, &QTimer::timeout, this, [socket] { socket->abort(); });
        m_idle.start();
    }
    ~ConnectionGuard() override { --m_count; }
    static ConnectionGuard* of(QObject* socket) {
        for (QObject* child : socket->children())
            if (auto* guard = dynamic_cast<ConnectionGuard*>(child))
                return guard;
        return nullptr;
    }
    // A connection that became a stream is judged by its writes, not by its requests.
    void stopIdleTimer() { m_idle.stop(); }
    void restartIdleTimer() { m_idle.start(); }

private:
    int& m_count;
    QTimer m_idle;
};

class BoardWebServer::Listener : public QTcpServer {
public:
    Listener(BoardWebServer& owner, QObject* parent) : QTcpServer(parent), m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (m_owner.m_connections >= m_owner.m_limits.connections) {
            // Refused at once: the count of connections is what bounds the server's memory.
            socket->abort();
            delete socket;
            return;
        }
        // The request is held in this buffer until it is complete; one larger than the buffer
        // never completes and its connection is closed when it falls idle.
        socket->setReadBufferSize(m_owner.m_limits.requestBytes);
        new ConnectionGuard(socket, m_owner.m_connections, m_owner.m_limits.idleMs);
        addPendingConnection(socket);
    }

private:
    BoardWebServer& m_owner;
};

class BoardWebServer::Front : public QAbstractHttpServer {
public:
    explicit Front(BoardWebServer& owner) : m_owner(owner) {
        for (const Asset& asset : Assets)
            m_bodies.append(ResourceBytes(asset.resource));
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        ConnectionGuard* guard = ConnectionGuard::of(socket);
        if (guard)
            guard->restartIdleTimer();
        const auto method = request.method();
        const QString path = request.url().path();
        // Asked for a WebSocket, the server hands the connection over to the stream when this
        // says yes; on any other path the connection is closed.
        if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
            const bool stream =
                method == QHttpServerRequest::Method::Get && path == QLatin1String(StreamPath);
            // From now on the stream's own handshake and backlog limits watch it.
            if (stream && guard)
                guard->stopIdleTimer();
            return stream;
        }
        for (qsizetype i = 0; i < qsizetype(std::size(Assets)); ++i) {
            if (path != QLatin1String(Assets[i].path))
                continue;
            if (method != QHttpServerRequest::Method::Get &&
                method != QHttpServerRequest::Method::Head) {
                Respond(request, makeResponder(request, socket), "read only\n",
                        "text/plain; charset=utf-8", Status::MethodNotAllowed);
                return true;
            }
            Respond(request, makeResponder(request, socket), m_bodies.at(i), Assets[i].type,
                    Status::Ok);
            return true;
        }
        return false;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        Respond(request, makeResponder(request, socket), "not found\n", "text/plain; charset=utf-8",
                Status::NotFound);
    }

private:
    BoardWebServer& m_owner;
    QList<QByteArray> m_bodies;
};

BoardWebServer::BoardWebServer(QObject* parent) : BoardWebServer(Limits{}, parent) {}

BoardWebServer::BoardWebServer(Limits limits, QObject* parent)
    : QObject(parent), m_limits(limits) {}

BoardWebServer::~BoardWebServer() {
    close();
}

bool BoardWebServer::listen(const QHostAddress& address, quint16 port) {
    close();
    m_error.clear();
    auto front = std::make_unique<Front>(*this);
    auto* listener = new Listener(*this, front.get());
    if (!listener->listen(address, port)) {
        m_error = listener->errorString();
        return false;
    }
    front->bind(listener);
    connect(front.get(), &QAbstractHttpServer::newWebSocketConnection, this,
            &BoardWebServer::takeWebSockets);
    m_front = std::move(front);
    m_listener = listener;
    return true;
}

void BoardWebServer::close() {
    const bool hadClients = !m_clients.isEmpty();
    for (QWebSocket* client : std::as_const(m_clients)) {
        client->disconnect(this);
        delete client;
    }
    m_clients.clear();
    m_listener = nullptr;
    m_front.reset();
    if (hadClients)
        Q_EMIT streamClientsChanged();
}

bool BoardWebServer::isListening() const {
    return m_listener && m_listener->isListening();
}

QHostAddress BoardWebServer::address() const {
    return m_listener ? m_listener->serverAddress() : QHostAddress();
}

quint16 BoardWebServer::port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

void BoardWebServer::takeWebSockets() {
    while (m_front && m_front->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> owned = m_front->nextPendingWebSocketConnection();
        if (!owned)
            continue;
        QWebSocket* client = owned.release();
        client->setParent(m_front.get());
        // The browser only listens; what it might send is kept small and thrown away.
        client->setMaxAllowedIncomingFrameSize(1024);
        client->setMaxAllowedIncomingMessageSize(1024);
        client->setReadBufferSize(m_limits.requestBytes);
        connect(client, &QWebSocket::disconnected, this, [this, client] { dropClient(client); });
        m_clients.append(client);
        if (!m_latest.isEmpty())
            client->sendBinaryMessage(m_latest);
        Q_EMIT streamClientsChanged();
    }
}

void BoardWebServer::dropClient(QWebSocket* client) {
    if (!m_clients.removeOne(client))
        return;
    client->disconnect(this);
    client->deleteLater();
    Q_EMIT streamClientsChanged();
}

void BoardWebServer::publish(const QByteArray& update) {
    publish(update, {});
}

void BoardWebServer::publish(const QByteArray& update, const QByteArray& delta) {
    m_latest = update;
    // Messages of a stream arrive whole and in order, and a client that fell behind is let go
    // below: every client here holds the last update, to which the delta applies.
    const QByteArray& sent = !delta.isEmpty() && delta.size() < update.size() ? delta : update;
    // A copy: letting a client go changes the list.
    const QList<QWebSocket*> clients = m_clients;
    for (QWebSocket* client : clients) {
        if (client->bytesToWrite() > m_limits.backlogBytes) {
            client->abort();
            dropClient(client);
            continue;
        }
        client->sendBinaryMessage(sent);
    }
}
