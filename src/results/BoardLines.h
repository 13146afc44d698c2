// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// What the board reads from a results file of either kind, as lines of its own kind: the
// file's own lines (decoded as a load decodes them), or a result list read into lines. For an
// operator checking an export, and for anyone debugging what the board makes of a file.
struct BoardLinesOfFile {
    bool ok = false;
    // Why the file could not be read, in the operator's words.
    QString reason;
    // UTF-8, each line ended by LF.
    QByteArray lines;
};

BoardLinesOfFile ReadBoardLines(const QString& path);
// The same for bytes read elsewhere (a results address's body).
BoardLinesOfFile BoardLinesOfBytes(const QByteArray& bytes);
