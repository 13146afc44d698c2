// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QWebSocket;

// The web view's server: its page, style and script, and a stream of board updates to every
// browser that opens it. It serves nothing else and takes nothing from a request but its path,
// so no request can change the board or reach the file system. Only requests that name this
// machine are answered, only its own page opens the stream, and no one client can hold the
// connections the others need.
class BoardWebServer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int connections = 64;              // open connections, browsers and streams together
        qint64 requestBytes = 16 * 1024;   // bytes of a request held before it is answered
        int idleMs = 10'000;               // a connection that asks nothing for this long is closed
        qint64 backlogBytes = 1024 * 1024; // updates a stream client may leave unread
        int backlogMs = 10'000;            // how long a stream client may leave an update unread
        int perAddress = 8;                // open connections from one client address
        int headerMs = 5'000;              // time a request has to send its whole head
    };

    explicit BoardWebServer(QObject* parent = nullptr);
    BoardWebServer(Limits limits, QObject* parent = nullptr);
    ~BoardWebServer() override;

    // Takes effect at the next listen().
    void setLimits(const Limits& limits) { m_limits = limits; }

    // Starts serving on the address and port (0: any free port); false, with errorString(),
    // when the port cannot be had. A server already running is stopped first.
    bool listen(const QHostAddress& address, quint16 port);
    void close();
    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    QString errorString() const { return m_error; }
    // Names besides the machine's own under which browsers reach the board (a name the venue's
    // DNS gives it). A request naming any other host is refused: a page of another site whose
    // name was pointed at this machine reads nothing from it.
    void setHostNames(const QStringList& names);
    QStringList hostNames() const { return m_hostNames; }

    // Sends the update to every stream client; a client that connects later gets the latest
    // one first. A client too far behind to take it is let go: it reconnects and starts afresh.
    void publish(const QByteArray& update);
    // The same, sending `delta` (the change from the update published last) in place of the
    // whole to each client that took every update since it joined; a client that joins later
    // still gets the whole first. An empty delta sends the whole.
    void publish(const QByteArray& update, const QByteArray& delta);
    int streamClientCount() const { return int(m_clients.size()); }
    int connectionCount() const { return m_connections; }

Q_SIGNALS:
    void streamClientsChanged();

private:
    class Front;
    class Listener;
    friend class Listener;

    void takeWebSockets();
    void dropClient(QWebSocket* client);
    void send(QWebSocket* client, const QByteArray& message);
    // Lets go every client behind by more than the time bound, and with `unreadBytes` also by
    // more than the backlog of bytes.
    void dropClientsBehind(bool unreadBytes);
    void takeNames(const QHostAddress& address);
    bool acceptsHost(const QByteArray& host) const;
    bool acceptsOrigin(const QByteArray& origin) const;

    // How far a stream client is behind: a ping follows the updates, and its answer comes only
    // once the client has read all that was sent before it.
    struct Lag {
        qint64 sent = 0;
        qint64 read = 0;
        // Bytes sent before the unanswered ping, -1 with none out.
        qint64 pinged = -1;
        qint64 pingedAt = 0;
    };

    Limits m_limits;
    std::unique_ptr<Front> m_front;
    Listener* m_listener = nullptr;
    QList<QWebSocket*> m_clients;
    QHash<QWebSocket*, Lag> m_lag;
    QElapsedTimer m_clock;
    QTimer m_lagCheck;
    QHash<QHostAddress, int> m_perAddress;
    QStringList m_hostNames;
    // Taken when the server starts listening: the lower-case names and the addresses it answers.
    QSet<QString> m_acceptedNames;
    QList<QHostAddress> m_acceptedAddresses;
    QByteArray m_latest;
    QString m_error;
    int m_connections = 0;
};
