// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardLines.h"

#include "IofResultList.h"
#include "ResultsFile.h"

BoardLinesOfFile ReadBoardLines(const QString& path) {
    BoardLinesOfFile result;
    QByteArray bytes;
    const ResultsFileRead read = ReadResultsBytes(path, bytes);
    if (!read.ok) {
        result.reason = ReadFailureText(read.failure, read.error);
        return result;
    }
    return BoardLinesOfBytes(bytes);
}

BoardLinesOfFile BoardLinesOfBytes(const QByteArray& bytes) {
    BoardLinesOfFile result;
    if (LooksLikeResultList(bytes)) {
        ResultListLines list = ConvertResultList(bytes);
        if (list.outcome != ResultListOutcome::Converted) {
            result.reason = list.reason;
            return result;
        }
        result.ok = true;
        result.lines = std::move(list.lines);
        return result;
    }
    for (const QString& line : DecodeResultsText(bytes)) {
        result.lines += line.toUtf8();
        result.lines += '\n';
    }
    result.ok = true;
    return result;
}
