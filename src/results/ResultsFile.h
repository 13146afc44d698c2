#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What reading the results file gave: its lines, or why there are none.
struct ResultsFileRead {
    bool ok = false;
    QStringList lines;
    QString error; // for tests and diagnostics; the board never shows it
};

// Files larger than this are refused as unreadable: a results file of a real event is a few
// megabytes, and reading an arbitrary huge file at every poll would exhaust memory.
inline constexpr qint64 MaxResultsFileBytes = 32LL * 1024 * 1024;

// Decodes UTF-8 (invalid bytes become U+FFFD, a leading byte-order mark is dropped) and cuts
// the text at CR LF, LF and CR. A break at the very end adds no empty line.
QStringList DecodeResultsText(const QByteArray& bytes);

// Reads the whole file, opened for reading only. While it reads it holds a shared advisory
// lock, so a writer that holds the file locked for writing makes the read fail (and a writer
// that asks for its lock meanwhile waits) instead of yielding a half-written file.
ResultsFileRead ReadResultsFile(const QString& path);
