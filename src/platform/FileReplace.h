// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Replacing a file whole, so that a reader (a web server's worker) opening it finds the old file
// or the new one, never a part of either.
namespace FileReplace {

struct Created {
    bool ok = false;
    bool nameTaken = false; // something stands at the path already
    QString error;
};

// Creates a file holding `bytes` at `path` only where nothing, not even a link, stands there
// yet, so that no file of someone else's is ever written through; readable by all as the user's
// defaults allow. A file that could not be written whole is removed again.
Created WriteNewFile(const QString& path, const QByteArray& bytes);

// Puts the file at `from` in the place of `to` in one step, replacing what is there; `from` is
// gone afterwards. The system's words when it could not, `from` left as it was.
std::optional<QString> MoveOver(const QString& from, const QString& to);

void Remove(const QString& path);

} // namespace FileReplace
