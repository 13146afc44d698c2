// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileStamp.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

class SharedFile;

// Whether the file changed while it was read from `file`, opened when it had the stamp `before`:
// its size or modification time moved, the path now names another file (or none), or the read
// gave another number of bytes than the size said (a pseudo-file, or attributes cached by a
// network file system).
bool ChangedDuringRead(SharedFile& file, const QString& path, const FileStamp& before,
                       qint64 bytesRead);

// Whether the text ends inside a line: some text after the byte-order mark, and no CR or LF as
// its last byte.
bool EndsMidLine(QByteArrayView bytes);
