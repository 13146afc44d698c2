#include "BoardLines.h"

#include "IofResultList.h"
#include "ResultsFile.h"

namespace {

QString FailureText(ReadFailure failure) {
    switch (failure) {
    case ReadFailure::Missing:
        return QStringLiteral("файл не найден");
    case ReadFailure::Busy:
        return QStringLiteral("файл занят другой программой");
    case ReadFailure::Changing:
        return QStringLiteral("файл менялся, пока его читали");
    case ReadFailure::TooLarge:
        return QStringLiteral("файл слишком большой");
    case ReadFailure::NotPermitted:
        return QStringLiteral("нет прав на чтение файла");
    case ReadFailure::None:
    case ReadFailure::Refused:
    case ReadFailure::Other:
        break;
    }
    return QStringLiteral("это не обычный файл или он не читается");
}

} // namespace

BoardLinesOfFile ReadBoardLines(const QString& path) {
    BoardLinesOfFile result;
    QByteArray bytes;
    const ResultsFileRead read = ReadResultsBytes(path, bytes);
    if (!read.ok) {
        result.reason = FailureText(read.failure);
        return result;
    }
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
