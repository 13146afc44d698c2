// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

// Plain HTTP requests to a server of this process, with its event loop kept running while the
// reply comes.

// Generous: these say "it arrives", not how fast.
constexpr int Patience = 5000;

struct Reply {
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// One request on a connection of its own, from the loopback address `from`, the reply read
// until the server closes or the body is complete.
inline Reply Fetch(quint16 port, const QByteArray& request,
                   const QHostAddress& from = QHostAddress(QHostAddress::LocalHost)) {
    QTcpSocket socket;
    socket.bind(from);
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(Patience))
        return {};
    socket.write(request);
    QByteArray data;
    const auto complete = [&data] {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const qsizetype at = data.toLower().indexOf("content-length:");
        if (at < 0 || at > end)
            return false;
        const qsizetype eol = data.indexOf("\r\n", at);
        return data.size() - end - 4 >= data.mid(at + 15, eol - at - 15).trimmed().toLongLong();
    };
    (void)QTest::qWaitFor(
        [&] {
            data += socket.readAll();
            return complete() || socket.state() == QAbstractSocket::UnconnectedState;
        },
        Patience);
    data += socket.readAll();
    Reply reply;
    const qsizetype end = data.indexOf("\r\n\r\n");
    reply.head = data.left(end);
    reply.body = end < 0 ? QByteArray() : data.mid(end + 4);
    const QList<QByteArray> statusLine = data.left(data.indexOf("\r\n")).split(' ');
    reply.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
    return reply;
}

inline QByteArray Get(const QByteArray& path, const QByteArray& host = "127.0.0.1") {
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}
