// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes the bytes as the whole of the file at `path`, replacing what was there; false when it
// could not be opened or not all of it was written. Tests assert on it.
inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A text file the toolkit wrote (a setup) with the line ends of this system, CR LF on Windows,
// made LF, so that a test looks for whole lines in it alike everywhere.
inline QByteArray WithLfLineEnds(QByteArray bytes) {
#if defined(Q_OS_WIN)
    bytes.replace("\r\n", "\n");
#endif
    return bytes;
}
