// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

// Counts a connection for as long as its socket lives, in all and for its client's address, and
// closes it when it asks nothing for too long or takes too long to send a request's head. A
// child of the socket, so it goes with the socket whoever ends up owning it.
class ConnectionGuard : public QObject {
public:
    ConnectionGuard(QTcpSocket* socket, int& count, QHash<QHostAddress, int>& perAddress,
                    int idleMs, int headerMs)
        : QObject(socket), m_count(count), m_perAddress(perAddress), m_peer(socket->peerAddress()) {
        ++m_count;
        ++m_perAddress[m_peer];
        m_idle.setSingleShot(true);
        m_idle.setInterval(idleMs);
        m_head.setSingleShot(true);
        m_head.setInterval(headerMs);
        for (QTimer* timer : {&m_idle, &m_head})
            connect(timer, &QTimer::timeout, this, [socket] { socket->abort(); });
        m_idle.start();
        m_head.start();
        // A request's head is timed from its first byte; the server's own reading of the socket
        // ends when a stream takes it over, and these timers are stopped then.
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            if (m_between) {
                m_between = false;
                m_head.start();
            }
        });
    }
    ~ConnectionGuard() override {
        --m_count;
        if (--m_perAddress[m_peer] <= 0)
            m_perAddress.remove(m_peer);
    }
    static ConnectionGuard* of(QObject* socket) {
        for (QObject* child : socket->children())
            if (auto* guard = dynamic_cast<ConnectionGuard*>(child))
                return guard;
        return nullptr;
    }
    // A whole request came: the connection may now wait for the next one.
    void requestTaken() {
        m_head.stop();
        m_between = true;
        m_idle.start();
    }
    // A request's head came and its body follows: the connection is closed only when the body
    // stops coming for the idle time (keepAlive() at each piece of it).
    void headTaken() {
        m_head.stop();
        m_idle.start();
    }
    void keepAlive() { m_idle.start(); }
    // The request is being answered: the time taken now is ours, not the client's.
    void answering() {
        m_idle.stop();
        m_head.stop();
    }
    // A connection that became a stream is judged by how far behind it is, not by its requests.
    void becameStream() {
        m_idle.stop();
        m_head.stop();
    }

private:
    int& m_count;
    QHash<QHostAddress, int>& m_perAddress;
    const QHostAddress m_peer;
    QTimer m_idle;
    QTimer m_head;
    bool m_between = false;
};
