// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/BoardWebServer.h"

#include "web/ConnectionGuard.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHostInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkInterface>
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

// The host of a Host header ("name", "name:port", "[v6]:port"), without its port; empty when
// it is not of that shape.
QString HostPart(const QByteArray& value) {
    const QString text = QString::fromLatin1(value.trimmed());
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype end = text.indexOf(QLatin1Char(']'));
        const QString rest = text.mid(end + 1);
        bool number = rest.isEmpty();
        if (rest.startsWith(QLatin1Char(':')))
            (void)rest.mid(1).toUShort(&number);
        if (end < 0 || !number)
            return {};
        return text.mid(1, end - 1);
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return text;
    bool number = false;
    (void)text.mid(colon + 1).toUShort(&number);
    return number ? text.left(colon) : QString();
}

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
        if (m_owner.m_connections >= m_owner.m_limits.connections ||
            m_owner.m_perAddress.value(socket->peerAddress()) >= m_owner.m_limits.perAddress) {
            // Refused at once: the count of connections is what bounds the server's memory, and
            // the count for one address keeps one client from taking them all.
            socket->abort();
            delete socket;
            return;
        }
        // The request is held in this buffer until it is complete; one larger than the buffer
        // never completes and its connection is closed when it falls idle.
        socket->setReadBufferSize(m_owner.m_limits.requestBytes);
        new ConnectionGuard(socket, m_owner.m_connections, m_owner.m_perAddress,
                            m_owner.m_limits.idleMs, m_owner.m_limits.headerMs);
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
            guard->requestTaken();
        const auto method = request.method();
        const QString path = request.url().path();
        const bool upgrade =
            request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
        // A name this machine does not go by is a page of another site whose name was pointed
        // here: it gets nothing.
        if (!m_owner.acceptsHost(request.value("host"))) {
            if (upgrade)
                return false;
            Respond(request, makeResponder(request, socket), "misdirected request\n",
                    "text/plain; charset=utf-8", Status::MisdirectedRequest);
            return true;
        }
        // Asked for a WebSocket, the server hands the connection over to the stream when this
        // says yes; on any other path, or from a page that is not the board's own, the
        // connection is closed. A browser always names the page that opens a stream.
        if (upgrade) {
            const QByteArray origin = request.value("origin");
            const bool stream = method == QHttpServerRequest::Method::Get &&
                                path == QLatin1String(StreamPath) &&
                                (origin.isEmpty() || m_owner.acceptsOrigin(origin));
            // From now on the stream's own handshake and the lag check watch it.
            if (stream && guard)
                guard->becameStream();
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

BoardWebServer::BoardWebServer(Limits limits, QObject* parent) : QObject(parent), m_limits(limits) {
    m_clock.start();
    connect(&m_lagCheck, &QTimer::timeout, this, [this] { dropClientsBehind(false); });
}

void BoardWebServer::setHostNames(const QStringList& names) {
    m_hostNames.clear();
    for (const QString& name : names)
        if (!name.trimmed().isEmpty())
            m_hostNames.append(name.trimmed());
    if (m_listener)
        takeNames(m_listener->serverAddress());
}

// Taken once at the start: a lookup at every request would make a browser wait on DNS.
void BoardWebServer::takeNames(const QHostAddress& address) {
    m_acceptedNames = {QStringLiteral("localhost")};
    // The machine's name alone, in its domain, and as the local network's multicast DNS
    // gives it.
    const QString machine = QHostInfo::localHostName();
    for (const QString& name : {machine, machine + QLatin1Char('.') + QHostInfo::localDomainName(),
                                machine + QStringLiteral(".local")})
        if (!name.isEmpty() && !name.endsWith(QLatin1Char('.')))
            m_acceptedNames.insert(name.toLower());
    for (const QString& name : std::as_const(m_hostNames))
        m_acceptedNames.insert(name.toLower());
    m_acceptedAddresses = QNetworkInterface::allAddresses();
    m_acceptedAddresses << QHostAddress(QHostAddress::LocalHost)
                        << QHostAddress(QHostAddress::LocalHostIPv6) << address;
}

bool BoardWebServer::acceptsHost(const QByteArray& host) const {
    QString name = HostPart(host).toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty())
        return false;
    if (m_acceptedNames.contains(name))
        return true;
    QHostAddress address;
    return address.setAddress(name) && m_acceptedAddresses.contains(address);
}

bool BoardWebServer::acceptsOrigin(const QByteArray& origin) const {
    const QUrl url(QString::fromLatin1(origin.trimmed()), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !url.path().isEmpty() ||
        !url.userInfo().isEmpty() || url.port(80) != int(port()))
        return false;
    const QString host = url.host();
    return acceptsHost(
        (host.contains(QLatin1Char(':')) ? "[" + host.toLatin1() + "]" : host.toLatin1()));
}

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
    takeNames(address);
    // A client that stopped reading is let go within a second of the bound, updates or not.
    m_lagCheck.start(std::clamp(m_limits.backlogMs / 4, 10, 1000));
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
    m_lag.clear();
    m_lagCheck.stop();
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
        // A client gone during its handshake is not written to: its socket is closed, and
        // writing would only print a warning.
        if (!owned || owned->state() != QAbstractSocket::ConnectedState)
            continue;
        QWebSocket* client = owned.release();
        client->setParent(m_front.get());
        // The browser only listens; what it might send is kept small and thrown away.
        client->setMaxAllowedIncomingFrameSize(1024);
        client->setMaxAllowedIncomingMessageSize(1024);
        client->setReadBufferSize(m_limits.requestBytes);
        connect(client, &QWebSocket::disconnected, this, [this, client] { dropClient(client); });
        connect(client, &QWebSocket::pong, this,
                [this, client](quint64, const QByteArray& payload) {
                    Lag& lag = m_lag[client];
                    if (lag.pinged < 0 || payload != QByteArray::number(lag.pinged))
                        return;
                    lag.read = lag.pinged;
                    lag.pinged = -1;
                    // What was sent after the answered ping is asked after now.
                    if (lag.sent > lag.read) {
                        lag.pinged = lag.sent;
                        lag.pingedAt = m_clock.elapsed();
                        client->ping(QByteArray::number(lag.pinged));
                    }
                });
        m_clients.append(client);
        m_lag.insert(client, {});
        if (!m_latest.isEmpty())
            send(client, m_latest);
        Q_EMIT streamClientsChanged();
    }
}

void BoardWebServer::dropClient(QWebSocket* client) {
    if (!m_clients.removeOne(client))
        return;
    m_lag.remove(client);
    client->disconnect(this);
    client->deleteLater();
    Q_EMIT streamClientsChanged();
}

void BoardWebServer::publish(const QByteArray& update) {
    publish(update, {});
}

void BoardWebServer::publish(const QByteArray& update, const QByteArray& delta) {
    m_latest = update;
    // Messages of a stream arrive whole and in order, and a client that left more than the
    // backlog of earlier updates unread is let go first: every client kept holds the last
    // update, to which the delta applies. An update larger than the backlog still goes out.
    const QByteArray& sent = !delta.isEmpty() && delta.size() < update.size() ? delta : update;
    dropClientsBehind(true);
    // A copy: a client whose socket fails on the write is let go at once.
    const QList<QWebSocket*> clients = m_clients;
    for (QWebSocket* client : clients)
        if (m_clients.contains(client))
            send(client, sent);
}

void BoardWebServer::send(QWebSocket* client, const QByteArray& message) {
    // Closed but not yet let go (its disconnection is on its way): nothing to write to.
    if (client->state() != QAbstractSocket::ConnectedState)
        return;
    client->sendBinaryMessage(message);
    Lag& lag = m_lag[client];
    lag.sent += message.size();
    if (lag.pinged < 0) {
        lag.pinged = lag.sent;
        lag.pingedAt = m_clock.elapsed();
        client->ping(QByteArray::number(lag.pinged));
    }
}

// The network's buffers hide a client that does not read for megabytes and minutes; the
// answers to the pings do not.
void BoardWebServer::dropClientsBehind(bool unreadBytes) {
    const qint64 now = m_clock.elapsed();
    // A copy: letting a client go changes the list.
    const QList<QWebSocket*> clients = m_clients;
    for (QWebSocket* client : clients) {
        const Lag lag = m_lag.value(client);
        if ((unreadBytes && lag.sent - lag.read > m_limits.backlogBytes) ||
            (lag.pinged >= 0 && now - lag.pingedAt > m_limits.backlogMs)) {
            client->abort();
            dropClient(client);
        }
    }
}
