// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/ReadGuards.h"
#include "results/ReadStability.h"
#include "results/ResultsLoader.h"
#include "results/ResultsSnapshot.h"

#include <string>

// Loads `bytes` as a poll's read hands them over: where they begin with what the loader holds,
// only what follows that, compared rather than copied (ReadConfirmedResultsBytes).
inline LoadReport LoadAsPolledRead(ResultsLoader& loader, const QByteArray& bytes,
                                   int firstMeasured) {
    const ReadConfirmation confirmation = loader.readConfirmation(ReadStability());
    ResultsFileRead read;
    read.ok = true;
    read.stamp.size = bytes.size();
    read.lastLineUnended = EndsMidLine(bytes);
    QByteArray given = bytes;
    if (confirmation.shown && !confirmation.shown->isEmpty() &&
        bytes.startsWith(*confirmation.shown)) {
        given = bytes.sliced(confirmation.shown->size());
        read.afterShown = true;
        read.shownVersion = confirmation.shownVersion;
    }
    return loader.loadRead(read, given, firstMeasured, nullptr, nullptr);
}

// Where two loads differ, for a test or a fuzz target to report: every line, field, group and
// place of the snapshots and every part of the reports; empty when they are the same.
inline std::string LoadDifference(const ResultsSnapshot& a, const LoadReport& ra,
                                  const ResultsSnapshot& b, const LoadReport& rb) {
    auto at = [](const char* what, qsizetype i) {
        return std::string(what) + " " + std::to_string(i);
    };
    if (ra.fileRead != rb.fileRead || ra.failure != rb.failure)
        return "whether the file was read";
    if (ra.fieldCount != rb.fieldCount || ra.occurringFields != rb.occurringFields)
        return "field count";
    if (ra.resultLineCount != rb.resultLineCount)
        return "result line count in the report";
    if (ra.groupLineNames != rb.groupLineNames)
        return "group line names";
    if (ra.resultGroupNames != rb.resultGroupNames)
        return "result group names";
    if (ra.settingsLines != rb.settingsLines)
        return "Settings lines";
    if (ra.widestFields != rb.widestFields)
        return "widest fields";
    if (a.lineCount() != b.lineCount())
        return "line count";
    if (a.groupCount() != b.groupCount())
        return "group count";
    for (qsizetype i = 0; i < a.lineCount(); ++i) {
        if (a.line(i) != b.line(i))
            return at("line", i);
        if (a.fieldCount(i) != b.fieldCount(i))
            return at("fields of line", i);
        for (qsizetype f = 0; f <= a.fieldCount(i); ++f)
            if (a.field(i, f) != b.field(i, f))
                return at("a field of line", i);
        if (a.groupOf(i) != b.groupOf(i) || a.takesPlace(i) != b.takesPlace(i))
            return at("group or place flag of line", i);
        if (a.smallerOrderKeys(i) != b.smallerOrderKeys(i))
            return at("place of line", i);
    }
    for (int g = 0; g < a.groupCount(); ++g) {
        if (a.groupSpelling(g) != b.groupSpelling(g))
            return at("spelling of group", g);
        if (a.findGroup(a.groupName(g)) != b.findGroup(b.groupName(g)))
            return at("look-up of group", g);
        const auto la = a.linesOfGroup(g);
        const auto lb = b.linesOfGroup(g);
        if (!std::equal(la.begin(), la.end(), lb.begin(), lb.end()))
            return at("lines of group", g);
    }
    return {};
}
