// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/BoardWebView.h"

#include "board/ui/BoardWindow.h"
#include "web/BoardUpdateSource.h"

BoardWebView::BoardWebView(BoardWindow& board, QObject* parent)
    : QObject(parent), m_updates(BoardUpdateSource::of(board)), m_server(this) {
    m_pending.setSingleShot(true);
    m_pending.setInterval(0);
    connect(&m_pending, &QTimer::timeout, this, &BoardWebView::compose);
    connect(&board, &BoardWindow::contentChanged, this, [this] {
        if (m_server.isListening())
            m_pending.start();
    });
}

bool BoardWebView::start(const QHostAddress& address, quint16 port) {
    m_sent = false;
    const bool started = m_server.listen(address, port);
    if (started)
        compose();
    Q_EMIT runningChanged();
    return started;
}

void BoardWebView::stop() {
    m_pending.stop();
    m_sent = false;
    m_server.close();
    Q_EMIT runningChanged();
}

QString BoardWebView::url() const {
    if (!m_server.isListening())
        return {};
    QHostAddress address = m_server.address();
    // A server on every address is reached on this machine by the loopback one.
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4)
        address = QHostAddress::LocalHost;
    else if (address == QHostAddress::AnyIPv6)
        address = QHostAddress::LocalHostIPv6;
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("http://%1:%2/").arg(host).arg(m_server.port());
}

QString BoardWebView::listening() const {
    if (!m_server.isListening())
        return {};
    const QHostAddress address = m_server.address();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(m_server.port());
}

bool BoardWebView::reachesNetwork() const {
    return m_server.isListening() && !m_server.address().isLoopback();
}

void BoardWebView::compose() {
    BoardUpdate picture = m_updates.current();
    const QByteArray whole = picture.whole();
    // The first picture of a run of the server goes whole to everyone.
    const QByteArray delta = m_sent ? ComposeBoardDelta(m_lastPicture, picture) : QByteArray();
    m_server.publish(whole, delta);
    m_lastPicture = std::move(picture);
    m_sent = true;
}
