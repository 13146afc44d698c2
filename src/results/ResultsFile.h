#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Why the results file could not be read, for the operator to act on.
enum class ReadFailure {
    None,         // the file was read
    Missing,      // no such file (or a folder on the way to it is missing)
    Busy,         // another program holds it locked for writing
    TooLarge,     // larger than MaxResultsFileBytes
    NotPermitted, // the user may not read it
    Other,        // anything else: a folder, a device, a read error
};

// What reading the results file gave: its lines, or why there are none.
struct ResultsFileRead {
    bool ok = false;
    QStringList lines;
    ReadFailure failure = ReadFailure::None;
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
// that asks for its lock meanwhile waits) instead of yielding a half-written file. Only a
// regular file is read: a folder, a pipe or a device fails as ReadFailure::Other, and opening
// a pipe never waits for a writer.
ResultsFileRead ReadResultsFile(const QString& path);
