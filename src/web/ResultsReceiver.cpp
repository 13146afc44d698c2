// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/ResultsReceiver.h"

#include "results/ResultsFile.h"
#include "results/Unpack.h"
#include "web/BoardPublisher.h"
#include "web/ConnectionGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <utility>

namespace {

const QByteArray MopOk = R"(<?xml version="1.0"?><MOPStatus status="OK"></MOPStatus>)";

QByteArray MopStatus(const char* status) {
    return QByteArray(R"(<?xml version="1.0"?><MOPStatus status=")") + status + R"("></MOPStatus>)";
}

// The kept event beside its file: the file holds what the board shows, this what the next
// message is applied to.
QString StateFileOf(const QString& path) {
    const QFileInfo info(path);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".event"));
}

} // namespace

// One connection's request: its head read and judged, then its body, then one answer, then
// the connection is closed.
class ResultsReceiver::Connection : public QObject {
public:
    Connection(ResultsReceiver& owner, QTcpSocket* socket)
        : QObject(socket), m_owner(owner), m_socket(socket) {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::read);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    ~Connection() override { release(); }

private:
    enum class Stage { Head, Body, Taking, Done };

    void release() {
        m_owner.m_held -= m_holds;
        m_holds = 0;
    }

    void answer(const char* status, const QByteArray& type, const QByteArray& body) {
        m_stage = Stage::Done;
        release();
        m_socket->write(QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
                        "\r\nContent-Length: " + QByteArray::number(body.size()) +
                        "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body);
        m_socket->disconnectFromHost();
    }
    void plain(const char* status, const QString& text) {
        answer(status, "text/plain; charset=utf-8", text.toUtf8() + '\n');
    }
    // A request refused for what its sender is, or sent: counted and shown.
    void refuse(const char* status, const QByteArray& type, const QByteArray& body,
                const QString& why) {
        m_owner.note(m_program, m_socket->peerAddress(), why);
        answer(status, type, body);
    }

    void read() {
        if (m_stage == Stage::Done || m_stage == Stage::Taking) {
            m_socket->readAll();
            return;
        }
        if (m_stage == Stage::Head) {
            m_head += m_socket->read(m_owner.m_limits.headBytes - m_head.size() + 4);
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_head.size() >= m_owner.m_limits.headBytes)
                    plain("431 Request Header Fields Too Large", QStringLiteral("head too large"));
                return;
            }
            m_body = m_head.mid(end + 4);
            m_head.truncate(end);
            if (ConnectionGuard* guard = ConnectionGuard::of(m_socket))
                guard->headTaken();
            if (!judgeHead())
                return;
            m_stage = Stage::Body;
        }
        if (ConnectionGuard* guard = ConnectionGuard::of(m_socket))
            guard->keepAlive();
        m_body += m_socket->read(m_length - m_body.size());
        if (m_body.size() > m_length) {
            plain("400 Bad Request", QStringLiteral("more than Content-Length"));
            return;
        }
        if (m_body.size() == m_length)
            takeBody();
    }

    // The request line and headers; false when the request was answered already.
    bool judgeHead() {
        const QList<QByteArray> lines = m_head.split('\n');
        const QList<QByteArray> request = lines.front().trimmed().split(' ');
        if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) {
            plain("400 Bad Request", QStringLiteral("bad request line"));
            return false;
        }
        QHash<QByteArray, QByteArray> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                plain("400 Bad Request", QStringLiteral("bad header"));
                return false;
            }
            const QByteArray name = line.first(colon).trimmed().toLower();
            if (headers.contains(name) && (name == "content-length" || name == "pwd")) {
                plain("400 Bad Request", QStringLiteral("header twice"));
                return false;
            }
            headers.insert(name, line.sliced(colon + 1).trimmed());
        }
        const QByteArray target = request[1];
        const qsizetype question = target.indexOf('?');
        const QByteArray path = question < 0 ? target : target.first(question);
        if (path == "/sportorg") {
            m_program = TimingProgram::SportOrg;
        } else if (path == "/meos") {
            m_program = TimingProgram::Meos;
        } else {
            plain("404 Not Found", QStringLiteral("not found"));
            return false;
        }
        if (request[0] != "POST") {
            plain("405 Method Not Allowed", QStringLiteral("POST only"));
            return false;
        }
        // The key is judged before any of the body is held.
        if (m_program == TimingProgram::SportOrg) {
            const QUrlQuery query(
                QString::fromUtf8(question < 0 ? QByteArray() : target.sliced(question + 1)));
            const QByteArray key =
                query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded).toUtf8();
            if (!m_owner.keyMatches(key)) {
                refuse("403 Forbidden", "application/json", R"({"response":"FORBIDDEN"})",
                       QStringLiteral("неверный ключ"));
                return false;
            }
        } else if (!m_owner.keyMatches(headers.value("pwd"))) {
            refuse("200 OK", "text/xml", MopStatus("BADPWD"), QStringLiteral("неверный пароль"));
            return false;
        }
        if (headers.contains("transfer-encoding")) {
            plain("411 Length Required", QStringLiteral("Content-Length only"));
            return false;
        }
        bool number = !headers.value("content-length").isEmpty();
        for (const char c : headers.value("content-length"))
            number = number && c >= '0' && c <= '9';
        const QByteArray length = headers.value("content-length");
        m_length = number && length.size() <= 12 ? length.toLongLong() : -1;
        if (m_length < 0) {
            plain("411 Length Required", QStringLiteral("Content-Length required"));
            return false;
        }
        if (m_length > m_owner.m_limits.bodyBytes) {
            refuse("413 Content Too Large", "text/plain; charset=utf-8", "too large\n",
                   QStringLiteral("сообщение больше %1 МиБ")
                       .arg(m_owner.m_limits.bodyBytes / (1024 * 1024)));
            return false;
        }
        if (m_owner.m_held + m_length > m_owner.m_limits.heldBytes) {
            plain("503 Service Unavailable", QStringLiteral("busy"));
            return false;
        }
        m_owner.m_held += m_length;
        m_holds = m_length;
        m_encoding = headers.value("content-encoding").toLower();
        if (!m_encoding.isEmpty() && m_encoding != "gzip" && m_encoding != "identity") {
            refuse("415 Unsupported Media Type", "text/plain; charset=utf-8", "gzip only\n",
                   QStringLiteral("неизвестное сжатие"));
            return false;
        }
        if (headers.value("expect").toLower() == "100-continue")
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        return true;
    }

    // The body goes to the taking thread; the connection waits, reading nothing more, for
    // its answer. What it holds stays counted until the message is taken, whether or not the
    // connection is still there then.
    void takeBody() {
        m_stage = Stage::Taking;
        if (ConnectionGuard* guard = ConnectionGuard::of(m_socket))
            guard->answering();
        Message message;
        message.held = std::exchange(m_holds, 0);
        message.program = m_program;
        message.body = std::move(m_body);
        message.gzip = m_encoding == "gzip";
        message.from = m_socket->peerAddress();
        m_owner.submit(std::move(message),
                       [self = QPointer<Connection>(this),
                        meos = m_program == TimingProgram::Meos](const Outcome& outcome) {
                           if (!self)
                               return;
                           if (!outcome.failure.isEmpty())
                               self->answer(meos ? "200 OK" : "400 Bad Request",
                                            meos ? "text/xml" : "application/json",
                                            meos ? MopStatus("ERROR") : R"({"response":"ERROR"})");
                           else
                               self->answer("200 OK", meos ? "text/xml" : "application/json",
                                            meos ? MopOk : R"({"response":"OK"})");
                       });
    }

    ResultsReceiver& m_owner;
    QTcpSocket* m_socket;
    Stage m_stage = Stage::Head;
    TimingProgram m_program = TimingProgram::SportOrg;
    QByteArray m_head;
    QByteArray m_body;
    QByteArray m_encoding;
    qint64 m_length = 0;
    qint64 m_holds = 0;
};

// The files, and the events kept beside them, are taken up only when receiving begins: a
// program that does not receive reads none of them at its start.
ResultsReceiver::ResultsReceiver(QObject* parent) : QObject(parent) {
    m_takers.setMaxThreadCount(1);
    m_takers.setObjectName(QStringLiteral("ResultsReceiver"));
}

// Messages waiting are let go; the one being taken is finished, so its files stay whole.
ResultsReceiver::~ResultsReceiver() {
    m_stopping = true;
    m_takers.clear();
    m_takers.waitForDone();
    close();
}

void ResultsReceiver::setFiles(const QString& sportOrg, const QString& meos) {
    const QString paths[2] = {QFileInfo(sportOrg).absoluteFilePath(),
                              QFileInfo(meos).absoluteFilePath()};
    for (int i = 0; i < 2; ++i) {
        if (m_feeds[i] && m_feeds[i]->path == paths[i])
            continue;
        if (i == 1 && paths[1] == paths[0]) {
            m_feeds[1] = m_feeds[0];
            continue;
        }
        auto feed = std::make_shared<Feed>();
        feed->path = paths[i];
        // Taken back on the taking thread, as a message is: a large event does not hold up the
        // window, and a message still being taken into the file before is in what is read.
        m_takers.start([feed, bound = m_limits.unpackedBytes] {
            QFile state(StateFileOf(feed->path));
            if (state.open(QIODevice::ReadOnly) && state.size() <= bound)
                feed->event.restore(state.readAll());
        });
        m_feeds[i] = std::move(feed);
    }
}

QString ResultsReceiver::fileOf(TimingProgram program) const {
    const std::shared_ptr<Feed>& feed = m_feeds[program == TimingProgram::SportOrg ? 0 : 1];
    return feed ? feed->path : QFileInfo(DefaultReceiveFile(program)).absoluteFilePath();
}

bool ResultsReceiver::listen(const QHostAddress& address, quint16 port) {
    close();
    if (!m_feeds[0])
        setFiles(DefaultReceiveFile(TimingProgram::SportOrg),
                 DefaultReceiveFile(TimingProgram::Meos));
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &ResultsReceiver::incoming);
    if (!m_server->listen(address, port)) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        emit stateChanged();
        return false;
    }
    m_error.clear();
    emit stateChanged();
    return true;
}

void ResultsReceiver::close() {
    if (!m_server)
        return;
    m_server->close();
    // Connections still open go with the server, and what they held: a half-read message
    // changes nothing. Messages received whole are still taken, and hold theirs until then.
    delete m_server;
    m_server = nullptr;
    emit stateChanged();
}

bool ResultsReceiver::isListening() const {
    return m_server && m_server->isListening();
}
QHostAddress ResultsReceiver::address() const {
    return m_server ? m_server->serverAddress() : QHostAddress();
}
quint16 ResultsReceiver::port() const {
    return m_server ? m_server->serverPort() : 0;
}

void ResultsReceiver::incoming() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_connections >= m_limits.connections ||
            m_perAddress.value(socket->peerAddress()) >= m_limits.perAddress) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(std::max<qint64>(m_limits.headBytes, 64 * 1024));
        new ConnectionGuard(socket, m_connections, m_perAddress, m_limits.idleMs,
                            m_limits.headerMs);
        new Connection(*this, socket);
    }
}

bool ResultsReceiver::keyMatches(QByteArrayView given) const {
    if (m_key.isEmpty())
        return false;
    // Every byte of the key is compared whatever was sent, so the time taken tells nothing of
    // how much of it was right.
    unsigned diff = unsigned(given.size() ^ m_key.size());
    for (qsizetype i = 0; i < m_key.size(); ++i)
        diff |= uchar(m_key[i]) ^ uchar(given.isEmpty() ? 0 : given[i % given.size()]);
    return diff == 0;
}

void ResultsReceiver::note(TimingProgram program, const QHostAddress& from, const QString& why) {
    m_last.at = QDateTime::currentDateTimeUtc();
    m_last.program = program;
    m_last.from = from;
    m_last.refused = true;
    m_last.why = why;
    m_last.file = fileOf(program);
    ++m_refused;
    emit stateChanged();
}

void ResultsReceiver::submit(Message message, Answer answer) {
    ++m_taking;
    std::shared_ptr<Feed> feed = m_feeds[message.program == TimingProgram::SportOrg ? 0 : 1];
    const qint64 bound = m_limits.unpackedBytes;
    m_takers.start([this, feed = std::move(feed), message = std::move(message),
                    answer = std::move(answer), bound]() mutable {
        if (m_stopping)
            return;
        Outcome outcome = takeMessage(*feed, message, bound);
        message.body = QByteArray();
        QMetaObject::invokeMethod(
            this,
            [this, message, outcome = std::move(outcome), answer] {
                --m_taking;
                m_held -= message.held;
                taken(message, outcome);
                answer(outcome);
            },
            Qt::QueuedConnection);
    });
}

std::optional<QString> ResultsReceiver::writeFiles(Feed& feed, qint64 unpackedBytes) {
    const ReceivedEvent& next = feed.event;
    const QFileInfo info(feed.path);
    QDir().mkpath(info.absolutePath());
    // The event first: a board stopped between the two writes takes the newer event back
    // and writes the file again at the next message. A change is added to the kept state
    // rather than the whole written again, until the changes are as large as the state.
    const QByteArray& change = next.stateChange();
    const bool adding = feed.addable && !change.isEmpty() &&
                        feed.addedBytes + change.size() <= feed.stateBytes &&
                        feed.stateBytes + feed.addedBytes + change.size() <= unpackedBytes;
    std::optional<QString> failed;
    if (adding) {
        failed = AppendToFile(StateFileOf(feed.path), change);
    } else {
        const QByteArray state = next.state() + '\n';
        failed = ReplaceFileAtomically(info.absolutePath(),
                                       QFileInfo(StateFileOf(feed.path)).fileName(), state);
        feed.stateBytes = state.size();
        feed.addedBytes = 0;
    }
    if (adding && !failed)
        feed.addedBytes += change.size();
    if (!failed)
        failed = ReplaceFileAtomically(info.absolutePath(), info.fileName(), next.lines());
    // After a failure the kept event may be ahead of the one the next message is taken into:
    // it is written whole then.
    feed.addable = !failed;
    return failed;
}

ResultsReceiver::Outcome ResultsReceiver::takeMessage(Feed& feed, const Message& message,
                                                      qint64 unpackedBytes) {
    Outcome outcome;
    outcome.path = feed.path;
    const bool meos = message.program == TimingProgram::Meos;
    Unpacked unpacked;
    if (message.gzip) {
        unpacked = Gunzip(message.body, unpackedBytes);
    } else if (meos && LooksLikeZip(message.body)) {
        unpacked = UnzipSingleFile(message.body, unpackedBytes);
    } else if (message.body.size() > unpackedBytes) {
        unpacked.reason = QStringLiteral("сообщение слишком велико");
    } else {
        unpacked.ok = true;
        unpacked.bytes = message.body;
    }
    if (!unpacked.ok) {
        outcome.failure = unpacked.reason;
        return outcome;
    }
    // Taken into the event itself, and given up again when its files cannot be written: a copy
    // of the whole event at every message would cost more than the message.
    const ReceiveOutcome read =
        meos ? feed.event.takeMeos(unpacked.bytes) : feed.event.takeSportOrg(unpacked.bytes);
    unpacked.bytes = QByteArray();
    if (!read.taken) {
        outcome.failure = read.reason;
        return outcome;
    }
    if (const std::optional<QString> failed = writeFiles(feed, unpackedBytes)) {
        outcome.failure = *failed;
        feed.event.undo();
    }
    return outcome;
}

void ResultsReceiver::taken(const Message& message, const Outcome& outcome) {
    if (!outcome.failure.isEmpty()) {
        note(message.program, message.from, outcome.failure);
        return;
    }
    m_last.at = QDateTime::currentDateTimeUtc();
    m_last.program = message.program;
    m_last.from = message.from;
    m_last.refused = false;
    m_last.why.clear();
    m_last.file = outcome.path;
    ++m_taken;
    emit fileWritten(outcome.path);
    emit stateChanged();
}

QString MakeReceiveKey() {
    static const char Alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString key;
    for (int i = 0; i < 20; ++i)
        key += QLatin1Char(Alphabet[QRandomGenerator::system()->bounded(int(sizeof Alphabet - 1))]);
    return key;
}

QString DefaultReceiveFile(TimingProgram program) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QStringLiteral("received/%1.vkd").arg(ProgramName(program)));
}
