// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// One state of one file as the system reports it: which file (device and inode, or volume and
// file index) and its size and modification time. Two looks at a path that give equal stamps saw
// the same content, as far as anything short of reading it again can tell.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0; // since the epoch, in nanoseconds where the file system keeps them
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Follows symbolic links, as opening the path does; nothing when the path names nothing.
std::optional<FileStamp> StampOfPath(const QString& path);
