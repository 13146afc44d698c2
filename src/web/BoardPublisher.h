// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "web/BoardUpdate.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class BoardUpdateSource;
class BoardWindow;

// The board as a folder of plain files that any web server can serve to any number of readers:
// the live view's page, style and script, and board.json with the whole picture. The program
// is the folder's only writer; what the readers cost falls on the web server, not on the board.
class BoardPublisher : public QObject {
    Q_OBJECT
public:
    // The files the publisher writes, and nothing else in the folder.
    static const QStringList& FileNames();
    // An unchanged board is written again after this long, so a page can tell a quiet board
    // from one that stopped publishing.
    static constexpr int RefreshMs = 10'000;

    explicit BoardPublisher(BoardWindow& board, QObject* parent = nullptr);

    // Writes every file into `folder` and follows the board from then on; false, with
    // errorString(), when the folder is not one the program can write into. Publishing
    // elsewhere before is stopped first.
    bool start(const QString& folder);
    void stop();
    bool isPublishing() const { return m_publishing; }
    // Writes board.json at once, as after a change; false when not publishing or the write
    // failed. What one change costs, for the bench.
    bool publishNow() { return m_publishing && publish(true); }
    // The folder published to, or last tried; absolute.
    QString folder() const { return m_folder; }
    // Why publishing could not start, or why the last write failed while publishing; empty
    // when all is well.
    QString errorString() const { return m_error; }
    // The sequence number of the board.json last written, and when it was made.
    quint64 sequence() const { return m_sequence; }
    QDateTime lastMade() const { return m_made; }

Q_SIGNALS:
    // Publishing started or stopped, a write failed or succeeded after failing, or a new
    // board.json was written.
    void stateChanged();

private:
    // Writes board.json when the picture changed, or always when `refresh`; rewrites any page
    // file that went missing.
    bool publish(bool refresh);

    BoardUpdateSource& m_updates;
    bool m_publishing = false;
    QString m_folder;
    QString m_error;
    quint64 m_sequence = 0;
    QDateTime m_made;
    // The live view's update last written, to skip a tick that changed nothing.
    std::optional<BoardUpdate> m_written;
    // board.json as last written: its memory is written into again.
    QByteArray m_file;
    // The changes of one turn of the event loop make one board.json, as in the live view.
    QTimer m_pending;
    QTimer m_refresh;
};

// board.json: the live view's full update (a JSON object) with the sequence number and the
// time it was made (UTC, ISO 8601 with milliseconds) in front of its own keys. Written into
// the memory of `room` when it is large enough.
QByteArray ComposePublishedBoard(const BoardUpdate& update, quint64 sequence, const QDateTime& made,
                                 QByteArray room = {});

// Why `folder` cannot be published to, in the operator's words; empty when it is an existing
// folder. Whether it can be written is learned only by writing the files.
QString PublishFolderProblem(const QString& folder);

// Replaces folder/name with `bytes` through a temporary file created exclusively in the same
// folder and renamed over the old one, so a reader sees the old file or the new one and never
// a part of either. The reason in the operator's words when it could not.
std::optional<QString> ReplaceFileAtomically(const QString& folder, const QString& name,
                                             const QByteArray& bytes);

// Adds the bytes at the end of the file at `path`, which must be there already. The reason in
// the operator's words when it could not, the file then perhaps holding a part of them.
std::optional<QString> AppendToFile(const QString& path, const QByteArray& bytes);
