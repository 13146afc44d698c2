// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/BoardPublisher.h"

#include "board/ui/BoardWindow.h"
#include "web/BoardUpdateSource.h"
#include "web/JsonWriter.h"

#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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
    const auto failed = [&](const QString& error) {
        return QStringLiteral("Не записать %1: %2").arg(QDir::toNativeSeparators(path), error);
    };
    // A name of our own beside the target, made only where nothing stands: a file someone else
    // put there under that name (or a link planted there) is never written through.
    QString temporary;
    FileReplace::Created created;
    for (int attempt = 0; !created.ok && attempt < 16; ++attempt) {
        temporary = QDir(folder).filePath(QStringLiteral(".%1.%2").arg(name).arg(
            QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        created = FileReplace::WriteNewFile(temporary, bytes);
        if (!created.ok && !created.nameTaken)
            return failed(created.error);
    }
    if (!created.ok)
        return failed(created.error);
    // The file is not synced to disk before it takes the old one's place. That step alone is
    // what keeps a reader from ever seeing half a file, and the board is published again at its
    // next change, so a board.json lost to a power cut is soon whole again; a sync would cost
    // each change more than composing it does, and wait on the disk besides.
    if (const std::optional<QString> error = FileReplace::MoveOver(temporary, path)) {
        FileReplace::Remove(temporary);
        return failed(*error);
    }
    return std::nullopt;
}

std::optional<QString> AppendToFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly) ||
        file.write(bytes) != bytes.size() || !file.flush())
        return QStringLiteral("Не записать %1: %2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    return std::nullopt;
}
