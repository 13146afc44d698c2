// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScenarioScript.h"

#include <QStringDecoder>

#include <QSet>

namespace {

// Commands followed by a block of lines up to "end".
bool takesBlock(const QStringList& words) {
    if (words.isEmpty())
        return false;
    const QString& c = words[0];
    if (c == QLatin1String("write") || c == QLatin1String("append"))
        return true;
    if (c == QLatin1String("expect") && words.size() >= 2) {
        static const QSet<QString> blockExpects = {
            QStringLiteral("LB.Items"),   QStringLiteral("ResultLines"),
            QStringLiteral("ShownLines"), QStringLiteral("MonCB.Items"),
            QStringLiteral("GroupList"),  QStringLiteral("FSG"),
            QStringLiteral("draw")};
        return blockExpects.contains(words[1]) &&
               !(words[1] == QLatin1String("FSG") && words.size() > 2);
    }
    return false;
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool splitWords(const QString& line, QStringList& words, QStringList& quoted, QString* error) {
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        if (line[i] == u'"') {
            QString raw;
            ++i;
            bool closed = false;
            while (i < n) {
                if (line[i] == u'\\' && i + 1 < n) {
                    raw += line[i];
                    raw += line[i + 1];
                    i += 2;
                    continue;
                }
                if (line[i] == u'"') {
                    closed = true;
                    ++i;
                    break;
                }
                raw += line[i++];
            }
            if (!closed) {
                *error = QStringLiteral("unterminated string");
                return false;
            }
            const std::optional<QString> text = UnescapeScenarioText(raw, error);
            if (!text)
                return false;
            words.append(*text);
            quoted.append(QStringLiteral("1"));
            continue;
        }
        const qsizetype start = i;
        while (i < n && !line[i].isSpace())
            ++i;
        words.append(line.mid(start, i - start));
        quoted.append(QStringLiteral("0"));
    }
    return true;
}

} // namespace

std::optional<QString> UnescapeScenarioText(const QString& text, QString* error) {
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (i + 1 >= utf8.size()) {
            *error = QStringLiteral("a lone backslash at the end");
            return std::nullopt;
        }
        const char e = utf8[++i];
        switch (e) {
        case 't':
            bytes += '\t';
            break;
        case 'r':
            bytes += '\r';
            break;
        case 'n':
            bytes += '\n';
            break;
        case '"':
            bytes += '"';
            break;
        case '\\':
            bytes += '\\';
            break;
        case 'x': {
            const int hi = i + 1 < utf8.size() ? hexValue(QChar(utf8[i + 1])) : -1;
            const int lo = i + 2 < utf8.size() ? hexValue(QChar(utf8[i + 2])) : -1;
            if (hi < 0 || lo < 0) {
                *error = QStringLiteral("\\x needs two hex digits");
                return std::nullopt;
            }
            bytes += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            *error = QStringLiteral("unknown escape \\") + QChar(e);
            return std::nullopt;
        }
    }
    // A U+FEFF at the start is a character the scenario wrote (a file's BOM, say), not a mark
    // for the decoder to drop.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return QString(decoder(bytes));
}

std::optional<ScenarioScript> ParseScenario(const QString& text, ScenarioParseError& error) {
    ScenarioScript script;
    QStringList lines = text.split(u'\n');
    for (QString& l : lines) {
        if (l.endsWith(u'\r'))
            l.chop(1);
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        ScenarioCommand command;
        command.line = static_cast<int>(i + 1);
        QString message;
        if (!splitWords(line, command.words, command.quoted, &message)) {
            error = {command.line, message};
            return std::nullopt;
        }
        if (takesBlock(command.words)) {
            command.hasBlock = true;
            bool ended = false;
            for (++i; i < lines.size(); ++i) {
                if (lines[i] == QLatin1String("end")) {
                    ended = true;
                    break;
                }
                const std::optional<QString> blockLine = UnescapeScenarioText(lines[i], &message);
                if (!blockLine) {
                    error = {static_cast<int>(i + 1), message};
                    return std::nullopt;
                }
                command.block.append(*blockLine);
            }
            if (!ended) {
                error = {command.line, QStringLiteral("block without \"end\"")};
                return std::nullopt;
            }
        }
        script.commands.push_back(std::move(command));
    }
    return script;
}
