// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventEntries.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// How entries become the board's lines, class by class: shared by the result list's reader,
// which keeps the lines of a class whose bytes did not change, and by the writers of
// EventEntries.h.
namespace EventEntries {

// A line of the board, before it is written.
struct BoardLine {
    QString key;
    QString group;
    // Status OK: the line may take a place.
    bool ok = false;
    // The place shown; 0 for none.
    int place = 0;
    // Where it stands in its class, counted from 0.
    int rank = 0;
    std::optional<Duration> time;
    std::optional<Duration> givenBehind;
    std::optional<int> position;
    QString score;
    double points = 0;
    QString result;
    QString behind;
    QString name;
    QString club;
    QString bib;
    QStringList legs;
    std::optional<qint64> finishMs;
};

// The lines of one class, behind times counted, in list order.
struct ClassLines {
    QString group;
    std::vector<BoardLine> lines;
    // Each line as the board reads it, UTF-8 and ended by LF, in the order of `lines`.
    std::vector<QByteArray> texts;
    // The longest text of each display field among the lines.
    std::vector<int> widest;
    // Each display field's longest texts, as ResultListLines::widestTexts.
    std::vector<QStringList> widestTexts;
};

// Whether the list gives a place to any result of the race.
bool ListRanks(const std::vector<const ClassEntry*>& classes, int race);

ClassLines BuildClassLines(const ClassEntry& entry, int race, bool listRanks);

// The board's lines of the classes: groups in list order, Settings lines, then the results,
// the latest finisher last.
QByteArray WriteBoardLines(const std::vector<const ClassLines*>& classes,
                           std::vector<QStringList>& widestTexts);

} // namespace EventEntries
