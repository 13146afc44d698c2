// SPDX-License-Identifier: GPL-3.0-or-later
#include "AddressRead.h"

#include "results/IofResultList.h"
#include "results/MeosInfoServer.h"
#include "results/ReadGuards.h"
#include "results/ResultsAddress.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHashFunctions>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>
#include <QThread>
#include <QtNetwork/qtnetwork-config.h>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class Deadline {
public:
    explicit Deadline(int ms) : m_end(Clock::now() + std::chrono::milliseconds(std::max(ms, 0))) {}
    int leftMs() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_end - Clock::now()).count();
        return int(std::clamp<qint64>(left, 0, 1 << 30));
    }

private:
    Clock::time_point m_end;
};

// Sockets read in the background at most this much ahead of what the fetch has taken.
constexpr qint64 SocketBufferBytes = 1 << 20;

struct Answer {
    int status = 0;
    QByteArray entityTag;
    QByteArray lastModified;
    QByteArray location;
};

struct Failure {
    ReadFailure failure = ReadFailure::AddressFailed;
    QString reason;
};

// An answer over the caps, with its size and the cap as the operator reads them for a file.
Failure AnswerTooLarge(qint64 size, qint64 limit) {
    constexpr qint64 MiB = qint64{1} << 20;
    return {ReadFailure::TooLarge,
            QStringLiteral("ответ адреса слишком большой (%1 МБ, предел %2 МБ)")
                .arg((size + MiB - 1) / MiB)
                .arg(limit / MiB)};
}

QString NotAnsweringText() {
    return QStringLiteral("адрес не отвечает");
}

// The text of an answer's status for the operator: its code, and its reason phrase where that
// is plain printable ASCII, cut short.
QString StatusText(int status, QByteArrayView phrase) {
    QString text = QString::number(status);
    const bool plain =
        std::all_of(phrase.begin(), phrase.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (plain && !phrase.isEmpty())
        text += QLatin1Char(' ') +
                QString::fromLatin1(phrase.first(std::min<qsizetype>(phrase.size(), 60)));
    return text;
}

// A validator as it may be sent back in a request: printable ASCII, not too long; anything else
// is not asked about at all.
QByteArray PlainValue(const QByteArray& value) {
    const bool plain = value.size() <= 1024 && std::all_of(value.begin(), value.end(), [](char c) {
                           return c >= 0x20 && c < 0x7F;
                       });
    return plain ? value : QByteArray();
}

// Whether a body is a web page rather than results: a portal's login page or a server's error
// page answered with 200 would otherwise be loaded as lines and empty the board.
bool LooksLikeWebPage(QByteArrayView body) {
    qsizetype i = body.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < body.size() &&
           (body[i] == ' ' || body[i] == '\t' || body[i] == '\r' || body[i] == '\n'))
        ++i;
    const QByteArray head =
        body.sliced(i, std::min<qsizetype>(body.size() - i, 14)).toByteArray().toLower();
    return head.startsWith("<!doctype html") || head.startsWith("<html");
}

// The address's authority without its user and password: an IPv6 address in its brackets, the
// port if one is given.
QString HostAndPort(QUrl url, QUrl::ComponentFormattingOptions options = QUrl::PrettyDecoded) {
    url.setUserInfo(QString());
    return url.authority(options);
}

bool IsSecure(const QUrl& url) {
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

// What a kept connection may be used for again: the same scheme, host, port, user and password.
// A connection opened with one user's password is never lent to a request without it or with
// another's, nor a connection to one name of a machine to another name of it.
QString ConnectionKey(const QUrl& url) {
    const bool secure = IsSecure(url);
    return (secure ? QStringLiteral("https://") : QStringLiteral("http://")) +
           url.userInfo(QUrl::FullyEncoded) + QLatin1Char('@') + url.host(QUrl::FullyEncoded) +
           QLatin1Char(':') + QString::number(url.port(secure ? 443 : 80));
}

// Connections kept open between polls, so that asking an address whether it changed costs one
// exchange on an open connection rather than a new connection each time.
//
// A socket belongs to a thread. The board's reads run each on a thread of its own, without an
// event loop, that ends with the read: a socket kept from one is let go of every thread while it
// waits, and the read that takes it pulls it onto its own. A socket of a thread with an event
// loop (the window's, reading once at start) stays that thread's, is taken by that thread alone,
// and is let go there by its loop.
class KeptConnections {
public:
    // A connection that waits longer than this is not trusted to be open any more (a server's or
    // a router's idle bound may have ended it without a word) and is opened anew.
    static constexpr auto MaxIdle = std::chrono::seconds(30);
    static constexpr size_t MaxKept = 4;

    std::unique_ptr<QTcpSocket> take(const QString& key) {
        QThread* const here = QThread::currentThread();
        std::unique_ptr<QTcpSocket> socket;
        {
            const std::lock_guard lock(m_mutex);
            const auto it = std::ranges::find_if(m_kept, [&](const Kept& kept) {
                return kept.key == key && (kept.socket->thread() == here || !kept.socket->thread());
            });
            if (it == m_kept.end())
                return nullptr;
            if (Clock::now() - it->since <= MaxIdle)
                socket = std::move(it->socket);
            else
                m_stale.push_back(std::move(it->socket));
            m_kept.erase(it);
        }
        dropStale();
        if (socket && !socket->thread())
            socket->moveToThread(here);
        return socket;
    }

    void keep(const QString& key, std::unique_ptr<QTcpSocket> socket) {
        if (!QAbstractEventDispatcher::instance()) {
            // Calls the socket queued for an event loop this thread does not run are let go, as
            // with a socket closed after its exchange, rather than carried to the next thread.
            QCoreApplication::removePostedEvents(socket.get());
            for (QObject* part : socket->findChildren<QObject*>())
                QCoreApplication::removePostedEvents(part);
            socket->moveToThread(nullptr);
        }
        {
            const std::lock_guard lock(m_mutex);
            if (const auto it = std::ranges::find(m_kept, key, &Kept::key); it != m_kept.end()) {
                m_stale.push_back(std::move(it->socket));
                m_kept.erase(it);
            }
            if (m_kept.size() >= MaxKept) {
                m_stale.push_back(std::move(m_kept.front().socket));
                m_kept.erase(m_kept.begin());
            }
            m_kept.push_back({key, std::move(socket), Clock::now()});
        }
        dropStale();
    }

private:
    struct Kept {
        QString key;
        std::unique_ptr<QTcpSocket> socket;
        Clock::time_point since;
    };

    // Each closed on its own thread: one of no thread here, one of a thread with a loop by it.
    void dropStale() {
        std::vector<std::unique_ptr<QTcpSocket>> stale;
        {
            const std::lock_guard lock(m_mutex);
            stale.swap(m_stale);
        }
        for (std::unique_ptr<QTcpSocket>& socket : stale) {
            if (!socket->thread())
                socket->moveToThread(QThread::currentThread());
            if (socket->thread() != QThread::currentThread())
                socket.release()->deleteLater();
        }
    }

    std::mutex m_mutex;
    std::vector<Kept> m_kept;
    std::vector<std::unique_ptr<QTcpSocket>> m_stale;
};

KeptConnections& Kept() {
    // Never destroyed: a read may still run while the program ends, and the system closes what
    // is kept.
    static auto* kept = new KeptConnections;
    return *kept;
}

// Lookups of names still running after their fetch gave up on them. A name server that does not
// answer costs a bounded number of threads: beyond this, a name is not looked up at all.
std::atomic<int> lookupsOut{0};
constexpr int MaxLookupsOut = 4;

// The addresses of `host`, looked up on a thread of its own and waited for no longer than the
// deadline: the system's lookup has its own bounds (a name server that does not answer is asked
// for half a minute or more), which are not the fetch's. A late answer is dropped. Nothing when
// the deadline ended first.
std::optional<QHostInfo> LookUpHost(const QString& host, const Deadline& deadline) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<QHostInfo> info;
    };
    if (lookupsOut.fetch_add(1) >= MaxLookupsOut) {
        --lookupsOut;
        return std::nullopt;
    }
    auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, host] {
            QHostInfo info = QHostInfo::fromName(host);
            {
                const std::lock_guard lock(shared->mutex);
                shared->info = std::move(info);
            }
            shared->done.notify_all();
            --lookupsOut;
        }).detach();
    } catch (const std::system_error&) {
        --lookupsOut;
        return std::nullopt;
    }
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, std::chrono::milliseconds(deadline.leftMs()),
                          [&] { return shared->info.has_value(); });
    return shared->info;
}

bool StillIdle(QTcpSocket& socket) {
    if (socket.state() != QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0)
        return false;
    socket.waitForReadyRead(0);
    return socket.state() == QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0;
}

// One GET of one address, on a blocking socket: a connection kept from an earlier exchange with
// the same server, or a new one. The connection is kept again after the exchange only where the
// answer was read to its very end and the server means to keep it open.
class Exchange {
public:
    Exchange(const QUrl& url, const Deadline& deadline)
        : m_url(url), m_key(ConnectionKey(url)), m_deadline(deadline) {}
    ~Exchange() {
        const bool reusable = m_socket && m_whole && !m_closes &&
                              m_socket->state() == QAbstractSocket::ConnectedState &&
                              m_socket->bytesAvailable() == 0 && m_socket->bytesToWrite() == 0;
        if (reusable)
            Kept().keep(m_key, std::move(m_socket));
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Sends the request and reads the answer's head; the body is read by readBody.
    std::optional<Failure> request(const SourceValidators* validators, bool sendCredentials) {
        if (m_url.host().isEmpty())
            return Failure{ReadFailure::AddressFailed, QStringLiteral("в адресе нет имени хоста")};
        m_socket = Kept().take(m_key);
        // What a server said or did while its connection waited (an answer to nothing asked,
        // such as its notice of an idle bound, or a close) leaves the connection of no use.
        if (m_socket && !StillIdle(*m_socket))
            m_socket.reset();
        const bool kept = m_socket != nullptr;
        if (!kept)
            if (std::optional<Failure> failure = open())
                return failure;
        std::optional<Failure> failure = send(validators, sendCredentials);
        if (!failure)
            failure = readHead();
        // A kept connection the server has closed meanwhile, or that broke, before a byte of the
        // answer came: the same request once more on a new one, within the same deadline.
        if (failure && kept && !m_received && m_deadline.leftMs() > 0) {
            m_socket.reset();
            if (std::optional<Failure> opened = open())
                return opened;
            failure = send(validators, sendCredentials);
            if (!failure)
                failure = readHead();
        }
        return failure;
    }

    // Reads the body of a redirect, which is not wanted, where that keeps its connection for
    // the request it names; a body of unknown or large size is left, and the connection with it.
    void skipRedirectBody() {
        if (m_length && *m_length <= MaxAnswerHeadBytes) {
            QByteArray ignored;
            readBody(ignored);
        }
    }

    const Answer& answer() const { return m_answer; }

    // Reads the body into `body`, no more than MaxResultListBytes.
    std::optional<Failure> readBody(QByteArray& body) {
        body.resize(0);
        if (m_answer.status == 304 || m_answer.status == 204) {
            m_whole = m_in.isEmpty();
            return std::nullopt;
        }
        if (m_chunked)
            return readChunked(body);
        if (m_length) {
            if (*m_length > MaxResultListBytes)
                return tooLarge(*m_length);
            // Room for the whole body at once, announced and bounded: no growing on the way.
            m_in.reserve(qsizetype(*m_length) + SocketBufferBytes);
            while (m_in.size() < *m_length) {
                if (std::optional<Failure> failure = more(true))
                    return failure;
            }
            // More than the length said is no answer to anything asked: the connection is
            // not used again.
            m_whole = m_in.size() == *m_length;
            // Handed over rather than copied: the answer is held once.
            m_in.truncate(qsizetype(*m_length));
            body = std::move(m_in);
            return std::nullopt;
        }
        // Neither a length nor chunks: the body ends where the server closes.
        for (;;) {
            if (m_in.size() > MaxResultListBytes)
                return tooLarge(m_in.size());
            bool closed = false;
            if (std::optional<Failure> failure = more(false, &closed))
                return failure;
            if (closed)
                break;
        }
        body = std::move(m_in);
        return std::nullopt;
    }

private:
    // Opens a new connection: the host's name looked up within the deadline, and each of its
    // addresses tried in turn while the deadline lasts.
    std::optional<Failure> open() {
        const bool secure = IsSecure(m_url);
        const QString host = m_url.host();
        const quint16 port = quint16(m_url.port(secure ? 443 : 80));
        if (secure) {
#if QT_CONFIG(ssl)
            const bool withTls = QSslSocket::supportsSsl();
#else
            // The toolkit was built without TLS (as the Windows build's is).
            const bool withTls = false;
#endif
            if (!withTls)
                return Failure{ReadFailure::AddressFailed,
                               QStringLiteral("https в этой сборке программы не поддерживается "
                                              "(нет TLS): нужен адрес http://")};
        }
        QList<QHostAddress> addresses;
        if (QHostAddress literal; literal.setAddress(host)) {
            addresses = {literal};
        } else {
            const std::optional<QHostInfo> info = LookUpHost(host, m_deadline);
            if (!info)
                return Failure{ReadFailure::AddressFailed, NotAnsweringText()};
            addresses = info->addresses();
            if (info->error() != QHostInfo::NoError || addresses.isEmpty())
                return Failure{ReadFailure::AddressFailed,
                               QStringLiteral("адрес не найден: нет хоста «%1»").arg(host)};
        }
        std::optional<Failure> failure;
        for (const QHostAddress& address : addresses) {
#if QT_CONFIG(ssl)
            if (secure) {
                auto socket = std::make_unique<QSslSocket>();
                socket->setReadBufferSize(SocketBufferBytes);
                // The certificate is checked against the name in the address, not the number.
                socket->connectToHostEncrypted(address.toString(), port, host);
                m_socket = std::move(socket);
            }
#endif
            if (!secure) {
                m_socket = std::make_unique<QTcpSocket>();
                m_socket->setReadBufferSize(SocketBufferBytes);
                m_socket->connectToHost(address, port);
            }
            if (m_socket->waitForConnected(m_deadline.leftMs())) {
#if QT_CONFIG(ssl)
                if (secure && !static_cast<QSslSocket*>(m_socket.get())
                                   ->waitForEncrypted(m_deadline.leftMs()))
                    return connectionFailure();
#endif
                return std::nullopt;
            }
            failure = connectionFailure();
            if (m_deadline.leftMs() == 0)
                break;
        }
        return failure;
    }

    std::optional<Failure> send(const SourceValidators* validators, bool sendCredentials) {
        QByteArray target =
            m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty())
            target = "/";
        QByteArray head = "GET " + target +
                          " HTTP/1.1\r\nHost: " + HostAndPort(m_url, QUrl::FullyEncoded).toLatin1();
        head += "\r\nUser-Agent: zarvik-board\r\nAccept: */*\r\nAccept-Encoding: identity\r\n";
        if (validators && !validators->entityTag.isEmpty())
            head += "If-None-Match: " + validators->entityTag + "\r\n";
        if (validators && !validators->lastModified.isEmpty())
            head += "If-Modified-Since: " + validators->lastModified + "\r\n";
        if (sendCredentials && !m_url.userName().isEmpty())
            head += "Authorization: Basic " +
                    (m_url.userName() + QLatin1Char(':') + m_url.password()).toUtf8().toBase64() +
                    "\r\n";
        head += "\r\n";
        m_socket->write(head);
        while (m_socket->bytesToWrite() > 0)
            if (!m_socket->waitForBytesWritten(m_deadline.leftMs()))
                return connectionFailure();
        return std::nullopt;
    }

    Failure connectionFailure() const {
        switch (m_socket->error()) {
        case QAbstractSocket::HostNotFoundError:
            return {ReadFailure::AddressFailed,
                    QStringLiteral("адрес не найден: нет хоста «%1»").arg(m_url.host())};
        case QAbstractSocket::ConnectionRefusedError:
            return {ReadFailure::AddressFailed,
                    QStringLiteral("адрес не принимает соединений (%1)").arg(HostAndPort(m_url))};
#if QT_CONFIG(ssl)
        case QAbstractSocket::SslHandshakeFailedError: {
            const auto* ssl = static_cast<const QSslSocket*>(m_socket.get());
            const QList<QSslError> errors = ssl->sslHandshakeErrors();
            if (errors.isEmpty())
                return {ReadFailure::AddressFailed,
                        QStringLiteral("защищённое соединение с адресом не установлено: %1")
                            .arg(ssl->errorString())};
            return {ReadFailure::AddressFailed, QStringLiteral("сертификат адреса не принят: %1")
                                                    .arg(errors.first().errorString())};
        }
#endif
        case QAbstractSocket::SocketTimeoutError:
            return {ReadFailure::AddressFailed, NotAnsweringText()};
        default:
            if (m_deadline.leftMs() == 0)
                return {ReadFailure::AddressFailed, NotAnsweringText()};
            return {ReadFailure::AddressFailed,
                    QStringLiteral("адрес не отвечает: %1").arg(m_socket->errorString())};
        }
    }

    static Failure tooLarge(qint64 size) {
        return AnswerTooLarge(size, MaxResultListBytes);
    }
    static Failure cutShort() {
        return {ReadFailure::Changing, QStringLiteral("ответ адреса оборван")};
    }

    // Takes in more of the answer. Without `mustCome`, a server that closes is the end of the
    // body (`closed`); with it, the answer was cut short.
    std::optional<Failure> more(bool mustCome, bool* closed = nullptr) {
        if (m_socket->bytesAvailable() == 0) {
            const bool connected = m_socket->state() == QAbstractSocket::ConnectedState;
            if (!connected || !m_socket->waitForReadyRead(m_deadline.leftMs())) {
                if (m_socket->bytesAvailable() == 0) {
                    const bool gone = m_socket->state() != QAbstractSocket::ConnectedState ||
                                      m_socket->error() == QAbstractSocket::RemoteHostClosedError;
                    if (!gone)
                        return Failure{ReadFailure::AddressFailed, NotAnsweringText()};
                    if (mustCome)
                        return cutShort();
                    *closed = true;
                    return std::nullopt;
                }
            }
        }
        m_in += m_socket->read(std::min<qint64>(m_socket->bytesAvailable(), SocketBufferBytes));
        m_received = true;
        return std::nullopt;
    }

    std::optional<Failure> readHead() {
        qsizetype end = -1;
        while ((end = m_in.indexOf("\r\n\r\n")) < 0) {
            if (m_in.size() > MaxAnswerHeadBytes)
                return Failure{ReadFailure::AddressFailed,
                               QStringLiteral("адрес отвечает не по HTTP")};
            if (std::optional<Failure> failure = more(true))
                return failure->failure == ReadFailure::Changing
                           ? Failure{ReadFailure::AddressFailed,
                                     QStringLiteral("адрес закрыл соединение, не ответив")}
                           : *failure;
        }
        const QList<QByteArray> lines = m_in.first(end).split('\n');
        m_in.remove(0, end + 4);
        const QByteArray status = lines.first().trimmed();
        const QList<QByteArray> parts = status.split(' ');
        bool numeric = false;
        m_answer.status = parts.size() >= 2 ? parts[1].toInt(&numeric) : 0;
        if (!status.startsWith("HTTP/1.") || !numeric || m_answer.status < 100 ||
            m_answer.status > 599)
            return Failure{ReadFailure::AddressFailed, QStringLiteral("адрес отвечает не по HTTP")};
        // An HTTP/1.0 server closes after each answer unless it says otherwise; it is not asked
        // to say.
        m_closes = !status.startsWith("HTTP/1.1");
        m_phrase =
            parts.size() > 2 ? status.mid(parts[0].size() + parts[1].size() + 2) : QByteArray();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.first(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0 || (m_length && *m_length != length))
                    return Failure{ReadFailure::AddressFailed,
                                   QStringLiteral("адрес дал неверную длину ответа")};
                m_length = length;
            } else if (name == "content-encoding") {
                // Asked for none: a compressed body would be read as garbled lines.
                if (!value.isEmpty() && value.toLower() != "identity")
                    return Failure{ReadFailure::AddressFailed,
                                   QStringLiteral("адрес отдал сжатый ответ (%1), хотя его не "
                                                  "просили")
                                       .arg(QString::fromLatin1(PlainValue(value.left(40))))};
            } else if (name == "connection") {
                for (const QByteArray& option : value.toLower().split(','))
                    m_closes = m_closes || option.trimmed() == "close";
            } else if (name == "transfer-encoding") {
                m_chunked = value.toLower().contains("chunked");
            } else if (name == "etag") {
                m_answer.entityTag = PlainValue(value);
            } else if (name == "last-modified") {
                m_answer.lastModified = PlainValue(value);
            } else if (name == "location") {
                m_answer.location = value.left(8192);
            }
        }
        // Chunks win over a length, as HTTP/1.1 has it.
        if (m_chunked)
            m_length.reset();
        return std::nullopt;
    }

    std::optional<Failure> readChunked(QByteArray& body) {
        qsizetype at = 0;
        for (;;) {
            qsizetype lineEnd;
            while ((lineEnd = m_in.indexOf("\r\n", at)) < 0) {
                if (m_in.size() - at > 1024)
                    return Failure{ReadFailure::AddressFailed,
                                   QStringLiteral("адрес отвечает не по HTTP")};
                if (std::optional<Failure> failure = more(true))
                    return failure;
            }
            QByteArray sizeText = m_in.mid(at, lineEnd - at);
            if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
                sizeText.truncate(semicolon);
            bool ok = false;
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0 || sizeText.trimmed().size() > 12)
                return Failure{ReadFailure::AddressFailed,
                               QStringLiteral("адрес отвечает не по HTTP")};
            at = lineEnd + 2;
            if (size == 0)
                return skipTrailers(at);
            if (body.size() + size > MaxResultListBytes)
                return tooLarge(body.size() + size);
            while (m_in.size() < at + size + 2)
                if (std::optional<Failure> failure = more(true))
                    return failure;
            body.append(m_in.constData() + at, qsizetype(size));
            at += size + 2;
            // What was taken is let go now and then, so that the answer is held about once.
            if (at > SocketBufferBytes) {
                m_in.remove(0, at);
                at = 0;
            }
        }
    }

    // The lines after the last chunk, up to the empty one that ends the answer: not needed, but
    // read, so that the connection is at the start of the next answer.
    std::optional<Failure> skipTrailers(qsizetype at) {
        for (;;) {
            qsizetype lineEnd;
            while ((lineEnd = m_in.indexOf("\r\n", at)) < 0) {
                if (m_in.size() - at > MaxAnswerHeadBytes)
                    return Failure{ReadFailure::AddressFailed,
                                   QStringLiteral("адрес отвечает не по HTTP")};
                if (std::optional<Failure> failure = more(true))
                    return failure;
            }
            const bool last = lineEnd == at;
            at = lineEnd + 2;
            if (last) {
                m_whole = at == m_in.size();
                return std::nullopt;
            }
        }
    }

public:
    QString statusText() const {
        return StatusText(m_answer.status, m_phrase);
    }

private:
    QUrl m_url;
    QString m_key;
    const Deadline& m_deadline;
    std::unique_ptr<QTcpSocket> m_socket;
    // Whether a byte of the answer came; whether the answer was read to its very end, and no
    // further; whether the server closes after it.
    bool m_received = false;
    bool m_whole = false;
    bool m_closes = false;
    QByteArray m_in;
    Answer m_answer;
    QByteArray m_phrase;
    std::optional<qint64> m_length;
    bool m_chunked = false;
};

bool IsWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

struct Got {
    std::optional<Failure> failure;
    Answer answer;
};

// GET of `url`, redirects followed; the body into `body`. The address's user and password go
// to its own server alone, never to one a redirect names.
Got Get(const QUrl& address, const SourceValidators* validators, QByteArray& body,
        const Deadline& deadline) {
    QUrl url = address;
    for (int redirects = 0;; ++redirects) {
        const bool sameServer = url.host() == address.host() && url.port() == address.port() &&
                                url.scheme() == address.scheme();
        Exchange exchange(url, deadline);
        if (std::optional<Failure> failure = exchange.request(validators, sameServer))
            return {failure, {}};
        const Answer& answer = exchange.answer();
        const int status = answer.status;
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            if (redirects >= MaxAddressRedirects)
                return {Failure{ReadFailure::AddressFailed,
                                QStringLiteral("адрес переадресует больше %1 раз")
                                    .arg(MaxAddressRedirects)},
                        {}};
            const QUrl next = url.resolved(QUrl::fromEncoded(answer.location));
            if (answer.location.isEmpty() || !next.isValid() || !IsWebScheme(next))
                return {Failure{ReadFailure::AddressFailed,
                                QStringLiteral("адрес переадресует не на http или https")},
                        {}};
            exchange.skipRedirectBody();
            url = next;
            continue;
        }
        if (status == 304 && !validators)
            return {
                Failure{ReadFailure::AddressFailed,
                        QStringLiteral("адрес ответил «не изменилось», хотя его не спрашивали")},
                {}};
        // A setup keeps no password: an address that wants one says so after a restart.
        if (status == 401 || status == 403)
            return {Failure{ReadFailure::AddressFailed,
                            QStringLiteral("адрес требует имя и пароль (%1); они пишутся в адресе: "
                                           "http://имя:пароль@…")
                                .arg(exchange.statusText())},
                    {}};
        if (status != 200 && status != 304)
            return {Failure{ReadFailure::AddressFailed,
                            QStringLiteral("адрес ответил: %1").arg(exchange.statusText())},
                    {}};
        if (std::optional<Failure> failure = exchange.readBody(body))
            return {failure, {}};
        return {std::nullopt, answer};
    }
}

ResultsFileRead FailedRead(const Failure& failure, QByteArray& bytes) {
    bytes.resize(0);
    ResultsFileRead read;
    read.failure = failure.failure;
    read.error = failure.reason;
    return read;
}

FileStamp StampOfBody(const SourceValidators& validators) {
    FileStamp stamp;
    stamp.size = validators.size;
    stamp.modifiedNs = qint64(validators.contentHash);
    return stamp;
}

ResultsFileRead UnchangedRead(const SourceValidators& validators, QByteArray& bytes) {
    bytes.resize(0);
    ResultsFileRead read;
    read.ok = true;
    read.unchanged = true;
    read.validators = validators;
    read.stamp = StampOfBody(validators);
    return read;
}

// A whole body, as a read of a file with these bytes gives it.
ResultsFileRead TakenBody(QByteArray& bytes, SourceValidators validators,
                          const ReadConfirmation& confirmation) {
    if (bytes.size() > MaxResultsFileBytes && !LooksLikeResultList(bytes))
        return FailedRead(AnswerTooLarge(bytes.size(), MaxResultsFileBytes), bytes);
    validators.size = bytes.size();
    validators.contentHash = quint64(qHashBits(bytes.constData(), size_t(bytes.size()), 0x5a7a));
    validators.known = true;
    const SourceValidators& last = confirmation.validators;
    if (last.known && last.size == validators.size && last.contentHash == validators.contentHash)
        return UnchangedRead(validators, bytes);
    ResultsFileRead read;
    read.ok = true;
    read.validators = validators;
    read.stamp = StampOfBody(validators);
    const std::optional<QByteArray>& shown = confirmation.shown;
    if (shown && !shown->isEmpty() && bytes.startsWith(*shown)) {
        bytes.remove(0, shown->size());
        read.afterShown = true;
        read.shownVersion = confirmation.shownVersion;
        read.lastLineUnended =
            bytes.isEmpty() ? EndsMidLine(*shown) : bytes.back() != '\n' && bytes.back() != '\r';
        return read;
    }
    read.lastLineUnended = EndsMidLine(bytes);
    read.startOfShown = shown && bytes.size() < shown->size() && shown->startsWith(bytes);
    read.beginsElsewhere = shown && !shown->isEmpty();
    return read;
}

ResultsFileRead FetchMeos(QUrl url, QByteArray& bytes, const ReadConfirmation& confirmation,
                          const Deadline& deadline) {
    QByteArray classes;
    url.setQuery(MeosClassQuery.toString());
    Got got = Get(url, nullptr, classes, deadline);
    if (got.failure)
        return FailedRead(*got.failure, bytes);
    url.setQuery(MeosResultQuery.toString());
    got = Get(url, nullptr, bytes, deadline);
    if (got.failure)
        return FailedRead(*got.failure, bytes);
    MeosResultList list = MeosAnswersToResultList(classes, bytes);
    if (!list.ok)
        return FailedRead({ReadFailure::AddressFailed, list.reason}, bytes);
    bytes = std::move(list.xml);
    return TakenBody(bytes, SourceValidators(), confirmation);
}

} // namespace

ResultsFileRead FetchResultsAddress(const QString& address, QByteArray& bytes,
                                    const ReadConfirmation& confirmation, int boundMs) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !IsWebScheme(url) || url.host().isEmpty())
        return FailedRead({ReadFailure::AddressFailed, QStringLiteral("это не веб-адрес")}, bytes);
    const Deadline deadline(boundMs);
    if (IsMeosAddress(url))
        return FetchMeos(url, bytes, confirmation, deadline);
    const SourceValidators& last = confirmation.validators;
    const bool conditional =
        last.known && (!last.entityTag.isEmpty() || !last.lastModified.isEmpty());
    Got got = Get(url, conditional ? &last : nullptr, bytes, deadline);
    if (got.failure)
        return FailedRead(*got.failure, bytes);
    if (got.answer.status == 304)
        return UnchangedRead(last, bytes);
    if (LooksLikeWebPage(bytes))
        return FailedRead(
            {ReadFailure::AddressFailed, QStringLiteral("по адресу веб-страница, а не результаты")},
            bytes);
    SourceValidators validators;
    validators.entityTag = got.answer.entityTag;
    validators.lastModified = got.answer.lastModified;
    return TakenBody(bytes, validators, confirmation);
}

ResultsFileRead ReadResultsSource(const QString& source, QByteArray& bytes,
                                  const ReadConfirmation& confirmation) {
    if (IsResultsAddress(source))
        return FetchResultsAddress(source, bytes, confirmation);
    return ReadConfirmedResultsBytes(source, bytes, confirmation);
}

BoardLinesOfFile ReadBoardLinesOfSource(const QString& source) {
    if (!IsResultsAddress(source))
        return ReadBoardLines(source);
    QByteArray bytes;
    const ResultsFileRead read = FetchResultsAddress(source, bytes, ReadConfirmation());
    if (!read.ok) {
        BoardLinesOfFile failed;
        // Every failure of a fetch carries its reason in the operator's words.
        failed.reason = read.error.isEmpty() ? ReadFailureText(read.failure) : read.error;
        return failed;
    }
    return BoardLinesOfBytes(bytes);
}
