// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadGuards.h"

#include "platform/SharedFile.h"

bool ChangedDuringRead(SharedFile& file, const QString& path, const FileStamp& before,
                       qint64 bytesRead) {
    if (bytesRead != before.size)
        return true;
    const std::optional<SharedFile::State> state = file.state();
    if (!state || state->stamp != before)
        return true;
    // Renaming a new version over the path leaves what we read intact but no longer the file.
    const std::optional<FileStamp> now = StampOfPath(path);
    return !now || *now != before;
}

bool EndsMidLine(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return !bytes.isEmpty() && bytes.back() != '\n' && bytes.back() != '\r';
}
