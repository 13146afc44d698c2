// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileStamp.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// A file opened for reading the way a reader beside a busy writer must: the writer may go on
// writing it, rename another file over its name or delete it while it is open here, and nothing
// done here makes the writer's next step fail. Closed when it goes.
class SharedFile {
public:
    enum class Opening { Opened, Missing, NotPermitted, InUse, Failed };
    enum class Kind { Regular, Folder, Other };
    // What a writer holds on the file, as far as the system tells a reader.
    enum class Writer {
        None,
        HoldsOpen, // the whole file, as a writer that takes the file for itself
        Locked,    // a range of it, as a writer that locks what it rewrites
        Unknown,   // the system would not say: error() tells why
    };
    struct State {
        FileStamp stamp;
        Kind kind = Kind::Other;
    };

    // Never waits for another end: a pipe or a device opens at once or not at all.
    explicit SharedFile(const QString& path);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    Opening opening() const { return m_opening; }
    // The system's words for the last step that failed.
    const QString& error() const { return m_error; }

    // At most `size` bytes from the position on: the bytes read, 0 at the end, -1 on an error.
    // A read cut short by a signal is made again.
    qint64 read(char* into, qint64 size);
    // Like read, from `offset`, leaving the position where it was.
    qint64 readAt(qint64 offset, char* into, qint64 size);
    bool seek(qint64 offset);
    std::optional<State> state();
    // Only asked where a held lock would make the writer's own writes fail; where locks only
    // advise, a shared hold on the whole file is kept until the file is closed, so that a writer
    // asking for the file meanwhile waits for the read.
    Writer writer();

private:
#if defined(Q_OS_WIN)
    void* m_handle;
#else
    int m_fd = -1;
#endif
    Opening m_opening = Opening::Failed;
    QString m_error;
};
