// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/ReceivedEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

// Takes the results that timing programs send over the venue's network — SportOrg's live
// sending (POST /sportorg?key=KEY) and MeOS's "results online" (POST /meos, its password the
// key) — and keeps each program's event in a results file of the board's own kind, replaced
// whole after every message, so that any board on the machine can follow it. A small HTTP/1.1
// reader of its own: a body is judged by its declared length and its sender's key before a
// byte of it is held, and nothing a request carries becomes a path, a command or markup.
// A message received whole is unpacked, read and written on a thread of its own, one message
// at a time in the order they came, and answered once it was taken: a large event never holds
// up the window that receives it.
class ResultsReceiver : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int connections = 64;
        int perAddress = 8;
        int headerMs = 5'000;
        // A body that stops coming for this long is given up.
        int idleMs = 10'000;
        qint64 headBytes = 16 * 1024;
        // As sent: a SportOrg event of 20,000 persons is some 30 MB of JSON unpacked, and a
        // timing program packs larger messages.
        qint64 bodyBytes = 64LL * 1024 * 1024;
        // Unpacked: what the board reads of a result list.
        qint64 unpackedBytes = 128LL * 1024 * 1024;
        // Bodies of all connections, and of the messages waiting to be taken, held at once.
        qint64 heldBytes = 128LL * 1024 * 1024;
    };

    explicit ResultsReceiver(QObject* parent = nullptr);
    ~ResultsReceiver() override;

    void setLimits(const Limits& limits) { m_limits = limits; }
    // The key every message must carry; messages are refused while it is empty.
    void setKey(const QString& key) { m_key = key.toUtf8(); }
    QString key() const { return QString::fromUtf8(m_key); }

    // Where each program's event is kept; one path for both keeps them in one file, the later
    // program's event replacing the other's. The event kept there (beside the file) is taken
    // back (before any message that comes after), so a board started again goes on with it.
    void setFiles(const QString& sportOrg, const QString& meos);
    QString fileOf(TimingProgram program) const;

    bool listen(const QHostAddress& address, quint16 port);
    void close();
    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    QString errorString() const { return m_error; }

    // The last message taken or refused, for the status line.
    struct Last {
        QDateTime at;
        TimingProgram program = TimingProgram::SportOrg;
        QHostAddress from;
        bool refused = false;
        QString why;
        QString file;
    };
    const Last& last() const { return m_last; }
    bool hasLast() const { return m_last.at.isValid(); }
    int refusedCount() const { return m_refused; }
    int takenCount() const { return m_taken; }
    // Messages received whole and not yet taken or refused.
    int takingCount() const { return m_taking; }

    // One program's event and its files: the board's lines, and beside them the event kept
    // for a restart.
    struct Feed {
        QString path;
        ReceivedEvent event;
        // The kept event's file: the size of the state written whole into it, and of the
        // changes added after it since; whether the next change may be added (no write of it
        // failed since).
        qint64 stateBytes = 0;
        qint64 addedBytes = 0;
        bool addable = false;
    };
    // Writes the files of the feed after its event took a message; the reason when it could
    // not.
    static std::optional<QString> writeFiles(Feed& feed, qint64 unpackedBytes);

Q_SIGNALS:
    // The file was replaced with the event after a message.
    void fileWritten(const QString& path);
    void stateChanged();

private:
    class Connection;
    friend class Connection;

    // A message received whole, as the taking thread has it.
    struct Message {
        TimingProgram program = TimingProgram::SportOrg;
        QByteArray body;
        bool gzip = false;
        QHostAddress from;
        // Of the bytes held by all connections: released once the message is taken.
        qint64 held = 0;
    };
    // What became of it: nothing failed, or why it was refused.
    struct Outcome {
        QString failure;
        QString path;
    };
    using Answer = std::function<void(const Outcome&)>;

    void incoming();
    // Takes the message on the taking thread; `answer` is called on this object's thread.
    void submit(Message message, Answer answer);
    // On the taking thread: unpacks, reads and writes.
    static Outcome takeMessage(Feed& feed, const Message& message, qint64 unpackedBytes);
    void taken(const Message& message, const Outcome& outcome);
    void note(TimingProgram program, const QHostAddress& from, const QString& why);
    bool keyMatches(QByteArrayView given) const;

    Limits m_limits;
    QByteArray m_key;
    QTcpServer* m_server = nullptr;
    QHash<QHostAddress, int> m_perAddress;
    int m_connections = 0;
    qint64 m_held = 0;
    std::array<std::shared_ptr<Feed>, 2> m_feeds;
    Last m_last;
    int m_refused = 0;
    int m_taken = 0;
    QString m_error;
    int m_taking = 0;
    std::atomic_bool m_stopping = false;
    // One thread, so messages are taken one at a time in the order they came.
    QThreadPool m_takers;
};

// A key for a setup that has none: letters and digits from the system's random source.
QString MakeReceiveKey();
// The default file of a program's event, in the user's data folder.
QString DefaultReceiveFile(TimingProgram program);
