// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "web/BoardUpdate.h"
#include "web/BoardWebServer.h"

#include <QObject>
#include <QTimer>

class BoardUpdateSource;
class BoardWindow;

// The board served to browsers: follows the board window and, once for each change of what it
// shows (a tick, a new font or colour), composes one update that goes to every open page.
class BoardWebView : public QObject {
    Q_OBJECT
public:
    explicit BoardWebView(BoardWindow& board, QObject* parent = nullptr);

    bool start(const QHostAddress& address, quint16 port);
    void stop();
    bool isRunning() const { return m_server.isListening(); }
    // The page's address on this machine, empty while not serving.
    QString url() const;
    // Where the server really listens ("0.0.0.0:8080"), empty while not serving.
    QString listening() const;
    // Whether browsers of other machines can reach the board: it listens on more than the
    // loopback.
    bool reachesNetwork() const;
    QString errorString() const { return m_server.errorString(); }
    BoardWebServer& server() { return m_server; }

Q_SIGNALS:
    void runningChanged();

private:
    void compose();

    BoardUpdateSource& m_updates;
    BoardWebServer m_server;
    // The changes of one turn of the event loop (a tick sets captions, rows and layout one
    // after another) make one update.
    QTimer m_pending;
    // The picture published last, which the next is sent as a change of.
    BoardUpdate m_lastPicture;
    bool m_sent = false;
};
