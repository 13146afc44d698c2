#pragma once

#include "ResultsFile.h"

#include <QString>
#include <QStringList>

class GroupListModel;
class FieldGridModel;

// What one load did, so that callers and tests can tell a failed read from an empty file.
struct LoadReport {
    bool fileRead = false;
    int fieldCount = 1;
    // The result lines the load kept (one per key); 0 when the read failed, though the lines of
    // the last good load stay where they were.
    qsizetype resultLineCount = 0;
    ReadFailure failure = ReadFailure::None;
    QString error;
};

// The grid never gets more display-field rows than this, however many fields a line has: a
// line of millions of TABs would otherwise cost millions of grid rows at every load.
inline constexpr int MaxFieldCount = 1000;

// Reads the results file into the window's data. Every load rebuilds the result lines (one per
// key, the line nearest the end of the file, newest first), adds the groups it meets, and sets
// the grid's row count and numbers. A first load gives every grid row its first-load values
// and then applies the file's Settings lines; a later load gives them to each row whose display
// field occurs in a result line for the first time (see FieldGridModel). A first-load width
// is the longest text of the field among the counted lines; a row is right-aligned when it is
// the grid's last. A file that cannot be read changes nothing.
LoadReport LoadResultsFile(const QString& path, bool firstLoad, QStringList& resultLines,
                           GroupListModel& groups, FieldGridModel& grid);

// The same, from lines already read (the part of the load after the read).
LoadReport LoadResultsLines(const QStringList& fileLines, bool firstLoad, QStringList& resultLines,
                            GroupListModel& groups, FieldGridModel& grid);
