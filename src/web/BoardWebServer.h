#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QWebSocket;

// The web view's server: its page, style and script, and a stream of board updates to every
// browser that opens it. It serves nothing else and takes nothing from a request but its path,
// so no request can change the board or reach the file system.
class BoardWebServer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int connections = 64;              // open connections, browsers and streams together
        qint64 requestBytes = 16 * 1024;   // bytes of a request held before it is answered
        int idleMs = 10'000;               // a connection that asks nothing for this long is closed
        qint64 backlogBytes = 1024 * 1024; // updates a stream client may leave unread
    };

    explicit BoardWebServer(QObject* parent = nullptr);
    BoardWebServer(Limits limits, QObject* parent = nullptr);
    ~BoardWebServer() override;

    // Starts serving on the address and port (0: any free port); false, with errorString(),
    // when the port cannot be had. A server already running is stopped first.
    bool listen(const QHostAddress& address, quint16 port);
    void close();
    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    QString errorString() const { return m_error; }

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

    Limits m_limits;
    std::unique_ptr<Front> m_front;
    Listener* m_listener = nullptr;
    QList<QWebSocket*> m_clients;
    QByteArray m_latest;
    QString m_error;
    int m_connections = 0;
};
