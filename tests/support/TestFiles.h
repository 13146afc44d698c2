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
