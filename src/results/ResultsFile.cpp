#include "ResultsFile.h"

#include <QFile>
#include <QStringDecoder>

#include <sys/file.h>

QStringList DecodeResultsText(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // The decoder must keep a BOM it sees first: QString::fromUtf8 would drop a second one,
    // which is an ordinary character once the file's own mark is gone. Stateless, so that a
    // sequence cut off at the end of the file (a writer mid-way) still gives U+FFFD.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(view);

    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

ResultsFileRead ReadResultsFile(const QString& path) {
    ResultsFileRead result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    if (::flock(file.handle(), LOCK_SH | LOCK_NB) != 0) {
        result.error = QStringLiteral("the file is held open for writing");
        return result;
    }
    if (file.size() > MaxResultsFileBytes) {
        result.error = QStringLiteral("the file is too large");
        return result;
    }
    QByteArray bytes;
    // Read to the end rather than trusting size(): the writer may have grown the file.
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                result.error = file.errorString();
                return result;
            }
            break;
        }
        bytes += chunk;
        if (bytes.size() > MaxResultsFileBytes) {
            result.error = QStringLiteral("the file is too large");
            return result;
        }
    }
    ::flock(file.handle(), LOCK_UN);
    result.lines = DecodeResultsText(bytes);
    result.ok = true;
    return result;
}
