// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QString>

#include <string>

// A path as the system's wide calls take it: absolute, with backslashes, and marked so that a
// path longer than the old limit of 260 characters still names its file.
inline std::wstring WindowsPath(const QString& path) {
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
    if (native.startsWith(QLatin1String("\\\\?\\")) || native.startsWith(QLatin1String("\\\\.\\")))
        return native.toStdWString();
    if (native.startsWith(QLatin1String("\\\\")))
        native = QLatin1String("\\\\?\\UNC\\") + native.mid(2);
    else
        native = QLatin1String("\\\\?\\") + native;
    return native.toStdWString();
}

// The system's words for an error code of GetLastError.
QString WindowsErrorText(unsigned long error);
