#include "web/BoardPublisher.h"

#include "board/ui/BoardWindow.h"
#include "web/BoardUpdateSource.h"
#include "web/JsonWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString BoardJson = QStringLiteral("board.json");

struct PageFile {
    QString name;
    QString resource;
};

// The live view's own page, so a folder shows exactly what the board serves itself.
const QList<PageFile>& PageFiles() {
    static const QList<PageFile> files = {
        {QStringLiteral("index.html"), QStringLiteral(":/web/board.html")},
        {QStringLiteral("board.css"), QStringLiteral(":/web/board.css")},
        {QStringLiteral("board.js"), QStringLiteral(":/web/board.js")},
    };
    return files;
}

QByteArray ResourceBytes(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts the new file in the old one's place and removes the old one, when the old one is a plain
// file and the file system can swap two names in one step: a reader opens the old file or the
// new one, as with a rename over it. A rename over an existing file makes some file systems
// (ext4) write the new file's blocks out at once, guarding programs that replace files without
// a sync; this file is replaced at every change and need not reach the disk at all, and that
// write cost each change more than the rest of the file. False, with the new file still under
// its own name, when this could not be done and a rename is to be tried.
bool ExchangeFiles(const QByteArray& newFile, const QByteArray& target) {
    struct stat old {};
    if (::lstat(target.constData(), &old) != 0 || !S_ISREG(old.st_mode))
        return false;
    if (::renameat2(AT_FDCWD, newFile.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) !=
        0)
        return false;
    if (::unlink(newFile.constData()) == 0)
        return true;
    // What was swapped out is not a file now (it was replaced in between): it goes back, and the
    // rename that follows says what is in the way. Should it not go back, the new file stays
    // published.
    return ::renameat2(AT_FDCWD, newFile.constData(), AT_FDCWD, target.constData(),
                       RENAME_EXCHANGE) != 0;
}

} // namespace

const QStringList& BoardPublisher::FileNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const PageFile& file : PageFiles())
            list.append(file.name);
        list.append(BoardJson);
        return list;
    }();
    return names;
}

BoardPublisher::BoardPublisher(BoardWindow& board, QObject* parent)
    : QObject(parent), m_updates(BoardUpdateSource::of(board)) {
    m_pending.setSingleShot(true);
    m_pending.setInterval(0);
    connect(&m_pending, &QTimer::timeout, this, [this] { publish(false); });
    m_refresh.setInterval(RefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] { publish(true); });
    connect(&board, &BoardWindow::contentChanged, this, [this] {
        if (m_publishing)
            m_pending.start();
    });
}

bool BoardPublisher::start(const QString& folder) {
    stop();
    m_folder = folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
    m_error = PublishFolderProblem(folder);
    m_written.reset();
    if (m_error.isEmpty()) {
        // The page files are written afresh: a folder left by an older program gets this one's.
        for (const PageFile& file : PageFiles()) {
            if (const auto failed =
                    ReplaceFileAtomically(m_folder, file.name, ResourceBytes(file.resource))) {
                m_error = *failed;
                break;
            }
        }
    }
    m_publishing = m_error.isEmpty() && publish(true);
    if (m_publishing)
        m_refresh.start();
    Q_EMIT stateChanged();
    return m_publishing;
}

void BoardPublisher::stop() {
    if (!m_publishing)
        return;
    m_publishing = false;
    m_pending.stop();
    m_refresh.stop();
    Q_EMIT stateChanged();
}

bool BoardPublisher::publish(bool refresh) {
    const BoardUpdate& update = m_updates.current();
    if (!refresh && m_written == update && m_error.isEmpty())
        return true;
    const QString before = m_error;
    m_error.clear();
    // A page file someone removed comes back; one that is there is left alone, so a web
    // server's caches of it stay good.
    for (const PageFile& file : PageFiles()) {
        if (QFileInfo::exists(QDir(m_folder).filePath(file.name)))
            continue;
        if (const auto failed =
                ReplaceFileAtomically(m_folder, file.name, ResourceBytes(file.resource)))
            m_error = *failed;
    }
    const QDateTime made = QDateTime::currentDateTimeUtc();
    if (m_error.isEmpty()) {
        m_file = ComposePublishedBoard(update, m_sequence + 1, made, std::move(m_file));
        if (const auto failed = ReplaceFileAtomically(m_folder, BoardJson, m_file))
            m_error = *failed;
    }
    if (m_error.isEmpty()) {
        ++m_sequence;
        m_made = made;
        m_written = update;
        // The next refresh counts from this write: a board that changes often is not written
        // more often for it.
        if (m_refresh.isActive())
            m_refresh.start();
    }
    if (m_error.isEmpty() || m_error != before)
        Q_EMIT stateChanged();
    return m_error.isEmpty();
}

QByteArray ComposePublishedBoard(const BoardUpdate& update, quint64 sequence, const QDateTime& made,
                                 QByteArray room) {
    JsonWriter json(std::move(room), 256);
    json.beginObject();
    json.key(QLatin1StringView("seq"));
    json.value(qint64(sequence));
    json.key(QLatin1StringView("made"));
    json.value(made.toUTC().toString(Qt::ISODateWithMs));
    update.writeMembers(json);
    json.endObject();
    return json.take();
}

QString PublishFolderProblem(const QString& folder) {
    if (folder.trimmed().isEmpty())
        return QStringLiteral("Папка не названа");
    const QFileInfo info(folder);
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    if (!info.exists())
        return QStringLiteral("Папки нет: %1").arg(shown);
    if (!info.isDir())
        return QStringLiteral("Это не папка: %1").arg(shown);
    return {};
}

std::optional<QString> ReplaceFileAtomically(const QString& folder, const QString& name,
                                             const QByteArray& bytes) {
    const QString path = QDir(folder).filePath(name);
    const auto failed = [&](int error) {
        return QStringLiteral("Не записать %1: %2")
            .arg(QDir::toNativeSeparators(path), qt_error_string(error));
    };
    // A name of our own beside the target, made with O_EXCL: a file someone else put there
    // under that name (or a link planted there) is never written through.
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temporary = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".%1.%2").arg(name).arg(
            QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
        // The files are for a web server's workers, whoever they run as: readable by all as
        // the user's umask allows, as any file the program saves.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (fd < 0)
        return failed(EEXIST);
    int error = 0;
    for (qsizetype written = 0; written < bytes.size() && error == 0;) {
        const ssize_t step =
            ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (step > 0)
            written += step;
        else if (step == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // The file is not synced to disk before the rename. The rename alone is what keeps a
    // reader from ever seeing half a file, and the board is published again at its next
    // change, so a board.json lost to a power cut is soon whole again; a sync would cost each
    // change more than composing it does, and wait on the disk besides.
    if (error == 0 && ExchangeFiles(temporary, target))
        return std::nullopt;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return failed(error);
    }
    return std::nullopt;
}
