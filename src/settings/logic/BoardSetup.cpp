// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardSetup.h"

#include "platform/OwnerOnly.h"

#include "results/ResultsAddress.h"
#include "results/ResultsLoader.h"
#include "results/WholeNumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <climits>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Section and key names, as the operator sees them in the file.
namespace Key {
const QString Format = QStringLiteral("Setup/Format");
const QString Path = QStringLiteral("File/Path");
const QString Mode = QStringLiteral("Groups/Mode");
const QString Ticked = QStringLiteral("Groups/Ticked");
const QString PollSeconds = QStringLiteral("Cycle/PollSeconds");
const QString Rows = QStringLiteral("Cycle/Rows");
const QString PageUpTo = QStringLiteral("Cycle/PageUpTo");
const QString Columns = QStringLiteral("Cycle/Columns");
const QString GridRows = QStringLiteral("Grid/Rows");
const QString GridRow = QStringLiteral("Grid/%1");
const QString FontFamily = QStringLiteral("Font/Family");
const QString FontStyle = QStringLiteral("Font/Style");
const QString FontSize = QStringLiteral("Font/Size");
const QString FontWeight = QStringLiteral("Font/Weight");
const QString FontItalic = QStringLiteral("Font/Italic");
const QString FontColour = QStringLiteral("Font/Colour");
const QString RowColour = QStringLiteral("Look/RowColour");
const QString HeaderColour = QStringLiteral("Look/HeaderColour");
const QString SeeThrough = QStringLiteral("Look/SeeThrough");
const QString MonitorName = QStringLiteral("Monitor/Name");
const QString MonitorNumber = QStringLiteral("Monitor/Number");
const QString Left = QStringLiteral("Monitor/Left");
const QString Top = QStringLiteral("Monitor/Top");
const QString Width = QStringLiteral("Monitor/Width");
const QString Height = QStringLiteral("Monitor/Height");
const QString WebServe = QStringLiteral("Web/Serve");
const QString WebAddress = QStringLiteral("Web/Address");
const QString WebPort = QStringLiteral("Web/Port");
const QString WebPublish = QStringLiteral("Web/Publish");
const QString WebHost = QStringLiteral("Web/Host");
const QString ReceivePort = QStringLiteral("Receive/Port");
const QString ReceiveAddress = QStringLiteral("Receive/Address");
const QString ReceiveKey = QStringLiteral("Receive/Key");
const QString ReceiveFile = QStringLiteral("Receive/File");
} // namespace Key

struct ModeKey {
    GroupMode mode;
    const char* key;
};
constexpr ModeKey ModeKeys[] = {{GroupMode::CurrentFinish, "current-finish"},
                                {GroupMode::All, "all"},
                                {GroupMode::M, "men"},
                                {GroupMode::W, "women"},
                                {GroupMode::Selected, "ticked"}};

// Reads one file's values, noting each one it leaves out.
class SetupReader {
public:
    SetupReader(QSettings& file, QStringList& skipped) : m_file(file), m_skipped(skipped) {}

    // The value as text when the file has it as one plain text; a list or nothing is none.
    std::optional<QString> plainText(const QString& key) {
        if (!m_file.contains(key))
            return std::nullopt;
        const QVariant value = m_file.value(key);
        // A file read from disk gives texts; one this process wrote a moment ago may still give
        // the values it was handed.
        if (value.typeId() == QMetaType::QStringList || !value.canConvert<QString>()) {
            skip(key, QStringLiteral("не текст"));
            return std::nullopt;
        }
        return value.toString();
    }

    // A plain text of at most MaxTextLength characters.
    std::optional<QString> text(const QString& key) {
        std::optional<QString> text = plainText(key);
        if (!text)
            return std::nullopt;
        if (text->size() > BoardSetup::MaxTextLength) {
            skip(key, QStringLiteral("слишком длинный текст"));
            return std::nullopt;
        }
        return text;
    }

    // A path as the system takes it: up to its length limit, any character but NUL.
    std::optional<QString> path(const QString& key) {
        std::optional<QString> text = plainText(key);
        if (!text)
            return std::nullopt;
        // The end of the name counts, as the system counts it.
        if (QFile::encodeName(*text).size() >= BoardSetup::MaxPathBytes) {
            skip(key, QStringLiteral("путь длиннее %1 байт").arg(BoardSetup::MaxPathBytes - 1));
            return std::nullopt;
        }
        if (text->contains(QChar(u'\0'))) {
            skip(key, QStringLiteral("знак NUL в пути"));
            return std::nullopt;
        }
        return text;
    }

    // A text the operator could have typed into an edit: no line breaks or other controls.
    std::optional<QString> typedText(const QString& key) {
        std::optional<QString> value = text(key);
        if (value && std::any_of(value->cbegin(), value->cend(),
                                 [](QChar c) { return c.category() == QChar::Other_Control; })) {
            skip(key, QStringLiteral("управляющие знаки в тексте"));
            return std::nullopt;
        }
        return value;
    }

    // An edit that accepts digits only takes what typing digits could give, nothing else.
    std::optional<QString> digits(const QString& key) {
        std::optional<QString> value = text(key);
        if (!value)
            return std::nullopt;
        const QString trimmed = value->trimmed();
        static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]*$"));
        if (!digitsOnly.match(trimmed).hasMatch()) {
            skip(key, QStringLiteral("«%1» — не число из цифр").arg(trimmed));
            return std::nullopt;
        }
        return trimmed;
    }

    // A whole number as written, whatever its size.
    std::optional<int> wholeNumber(const QString& key) {
        const std::optional<QString> value = text(key);
        if (!value)
            return std::nullopt;
        const std::optional<int> n = StrToInt(*value);
        if (!n)
            skip(key, QStringLiteral("«%1» — не число").arg(*value));
        return n;
    }

    // A whole number, clamped into [low, high] with a note when the file went beyond.
    std::optional<int> number(const QString& key, int low, int high) {
        const std::optional<int> n = wholeNumber(key);
        if (!n)
            return std::nullopt;
        const int clamped = std::clamp(*n, low, high);
        if (clamped != *n)
            skip(key,
                 QStringLiteral("%1 вне %2..%3, взято %4").arg(*n).arg(low).arg(high).arg(clamped));
        return clamped;
    }

    // A whole number that means nothing outside [low, high]: there it is left out, not clamped.
    std::optional<int> numberWithin(const QString& key, int low, int high) {
        const std::optional<int> n = wholeNumber(key);
        if (n && (*n < low || *n > high)) {
            skip(key, QStringLiteral("%1 вне %2..%3").arg(*n).arg(low).arg(high));
            return std::nullopt;
        }
        return n;
    }

    std::optional<bool> flag(const QString& key) {
        const std::optional<QString> value = text(key);
        if (!value)
            return std::nullopt;
        const QString word = value->trimmed().toLower();
        if (word == u"true" || word == u"1")
            return true;
        if (word == u"false" || word == u"0")
            return false;
        skip(key, QStringLiteral("«%1» — не true и не false").arg(*value));
        return std::nullopt;
    }

    std::optional<QString> colour(const QString& key) {
        const std::optional<QString> value = text(key);
        if (!value)
            return std::nullopt;
        static const QRegularExpression rgb(QStringLiteral("^#[0-9a-fA-F]{6}$"));
        const QString trimmed = value->trimmed();
        if (!rgb.match(trimmed).hasMatch()) {
            skip(key, QStringLiteral("«%1» — не цвет вида #rrggbb").arg(*value));
            return std::nullopt;
        }
        return trimmed.toLower();
    }

    // A list of texts; a list written with one entry reads back as a plain text.
    std::optional<QStringList> list(const QString& key, int maxEntries) {
        if (!m_file.contains(key))
            return std::nullopt;
        const QVariant value = m_file.value(key);
        QStringList entries;
        if (value.typeId() == QMetaType::QStringList)
            entries = value.toStringList();
        else if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            entries = {value.toString()};
        else if (value.typeId() == QMetaType::QString)
            entries = {};
        else if (value.isValid()) {
            skip(key, QStringLiteral("не список текстов"));
            return std::nullopt;
        }
        if (entries.size() > maxEntries) {
            skip(key, QStringLiteral("больше %1 значений").arg(maxEntries));
            return std::nullopt;
        }
        for (const QString& entry : entries)
            if (entry.size() > BoardSetup::MaxTextLength) {
                skip(key, QStringLiteral("слишком длинный текст"));
                return std::nullopt;
            }
        return entries;
    }

    void skip(const QString& key, const QString& why) {
        m_skipped.append(QStringLiteral("%1: %2").arg(key, why));
    }

private:
    QSettings& m_file;
    QStringList& m_skipped;
};

void readGrid(QSettings& file, SetupReader& reader, BoardSetup& setup) {
    const std::optional<int> rows = reader.number(Key::GridRows, 0, MaxFieldCount);
    if (!rows)
        return;
    // The field width editor takes digits only; anything else in that cell was not saved here.
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    std::vector<std::optional<BoardSetup::GridRow>> grid(static_cast<size_t>(*rows));
    for (int r = 1; r <= *rows; ++r) {
        const QString key = Key::GridRow.arg(r);
        if (!file.contains(key)) {
            reader.skip(
                key,
                QStringLiteral("строки таблицы полей нет, строка %1 осталась как была").arg(r));
            continue;
        }
        const std::optional<QStringList> cells = reader.list(key, 4);
        if (!cells)
            continue;
        // Half a row would mix the file's values with empty cells; the row as the operator
        // knows it is worth more than that.
        if (cells->size() < 4) {
            reader.skip(key, QStringLiteral("в строке таблицы полей %1 из 4 значений, строка %2 "
                                            "осталась как была")
                                 .arg(cells->size())
                                 .arg(r));
            continue;
        }
        if (!digits.match(cells->at(1)).hasMatch()) {
            reader.skip(key, QStringLiteral("ширина «%1» — не число, строка %2 осталась как была")
                                 .arg(cells->at(1))
                                 .arg(r));
            continue;
        }
        grid[size_t(r - 1)] =
            BoardSetup::GridRow{cells->at(0), cells->at(1), cells->at(2), cells->at(3)};
    }
    setup.grid = std::move(grid);
}

void readWeb(QSettings& file, const QFileInfo& info, SetupReader& reader, BoardSetup& setup) {
    // A folder named relative to the setup lies beside it, as the results file does.
    if (std::optional<QString> folder = reader.path(Key::WebPublish))
        setup.webPublish = folder->trimmed().isEmpty()
                               ? QString()
                               : QDir::cleanPath(info.absoluteDir().absoluteFilePath(*folder));
    if (std::optional<QString> host = reader.typedText(Key::WebHost)) {
        const QString problem = HostNameProblem(host->trimmed());
        if (problem.isEmpty())
            setup.webHost = host->trimmed();
        else
            reader.skip(Key::WebHost, problem);
    }
    setup.webServe = reader.flag(Key::WebServe);
    setup.webAddress = reader.typedText(Key::WebAddress);
    setup.webPort = reader.numberWithin(Key::WebPort, 1, 65535);
    if (setup.webServe != true)
        return;
    // Serving is turned on only where the file says: without its port, or with an address it
    // named but that could not be read, the board is not served from this file.
    if (!setup.webPort) {
        reader.skip(Key::WebServe, QStringLiteral("нет годного порта (%1): показ в браузере не "
                                                  "включён")
                                       .arg(Key::WebPort));
        setup.webServe.reset();
    } else if (!setup.webAddress && file.contains(Key::WebAddress)) {
        reader.skip(Key::WebServe, QStringLiteral("адрес не прочитан: показ в браузере не "
                                                  "включён"));
        setup.webServe.reset();
    }
}

void readReceive(const QFileInfo& info, SetupReader& reader, BoardSetup& setup) {
    setup.receivePort = reader.numberWithin(Key::ReceivePort, 1, 65535);
    setup.receiveAddress = reader.typedText(Key::ReceiveAddress);
    if (std::optional<QString> key = reader.typedText(Key::ReceiveKey)) {
        // A key too short to keep strangers out is no key: a new one is made in its place.
        if (key->trimmed().size() >= 16)
            setup.receiveKey = key->trimmed();
        else
            reader.skip(Key::ReceiveKey,
                        QStringLiteral("ключ короче 16 знаков: будет создан новый"));
    }
    if (std::optional<QString> file = reader.path(Key::ReceiveFile))
        setup.receiveFile = file->trimmed().isEmpty()
                                ? QString()
                                : QDir::cleanPath(info.absoluteDir().absoluteFilePath(*file));
}

// The whole setup file, read through the one handle its checks were made on; nothing, with
// the reason in `skipped`, when it is missing, not a regular file, too large or unreadable.
std::optional<QByteArray> ReadSetupBytes(const QString& path, QStringList& skipped) {
    const auto tooLarge = [&skipped] {
        skipped.append(QStringLiteral("Файл больше %1 байт, это не файл настройки")
                           .arg(BoardSetup::MaxFileBytes));
        return std::nullopt;
    };
#if defined(Q_OS_UNIX)
    // The system would end the name at a NUL and so read some other file.
    if (path.contains(QChar(u'\0'))) {
        skipped.append(QStringLiteral("Файла настройки нет"));
        return std::nullopt;
    }
    // Non-blocking: opening a pipe or a device would otherwise wait for its other end, and
    // the start of the program with it.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        skipped.append(error == ENOENT
                           ? QStringLiteral("Файла настройки нет")
                           : QStringLiteral("Файл не читается: %1").arg(qt_error_string(error)));
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        skipped.append(QStringLiteral("Файл не читается: %1").arg(qt_error_string(errno)));
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        skipped.append(QStringLiteral("Это не файл"));
        return std::nullopt;
    }
    if (status.st_size > BoardSetup::MaxFileBytes)
        return tooLarge();
    // One byte beyond the limit tells a file that grew past it since it was measured.
    QByteArray bytes(qsizetype(BoardSetup::MaxFileBytes) + 1, Qt::Uninitialized);
    qsizetype held = 0;
    while (held < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + held, size_t(bytes.size() - held));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            skipped.append(QStringLiteral("Файл не читается: %1").arg(qt_error_string(errno)));
            return std::nullopt;
        }
        if (got == 0)
            break;
        held += got;
    }
    if (held > BoardSetup::MaxFileBytes)
        return tooLarge();
    bytes.truncate(held);
    return bytes;
#else
    const QFileInfo info(path);
    if (!info.exists()) {
        skipped.append(QStringLiteral("Файла настройки нет"));
        return std::nullopt;
    }
    if (!info.isFile()) {
        skipped.append(QStringLiteral("Это не файл"));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        skipped.append(QStringLiteral("Файл не читается: %1").arg(file.errorString()));
        return std::nullopt;
    }
    if (file.size() > BoardSetup::MaxFileBytes)
        return tooLarge();
    QByteArray bytes = file.read(BoardSetup::MaxFileBytes + 1);
    if (bytes.size() > BoardSetup::MaxFileBytes)
        return tooLarge();
    return bytes;
#endif
}

} // namespace

QString HostNameProblem(const QString& name) {
    if (name.isEmpty())
        return {};
    const QString shown =
        VisibleControls(name.left(80)) + (name.size() > 80 ? QStringLiteral("…") : QString());
    auto problem = [&shown](const QString& why) {
        return QStringLiteral("«%1» — не имя компьютера в сети: %2").arg(shown, why);
    };
    // The longest name DNS carries.
    if (name.size() > 253)
        return problem(QStringLiteral("длиннее 253 знаков"));
    // An address typed whole ("http://tablo.lan:8080/") is named for its path first.
    if (name.contains(u'/') || name.contains(u'\\'))
        return problem(QStringLiteral("нужно только имя, без «/»"));
    if (name.contains(u':'))
        return problem(QStringLiteral("порт указывается отдельно (Port)"));
    for (const QChar c : name) {
        if (c.isSpace())
            return problem(QStringLiteral("пробел в имени"));
        if (c.category() == QChar::Other_Control)
            return problem(QStringLiteral("управляющий знак"));
        if (!(c.isDigit() && c.unicode() < 0x80) && !(c.unicode() < 0x80 && c.isLetter()) &&
            c != u'-' && c != u'.')
            return problem(QStringLiteral("знак «%1»: годятся латинские буквы, цифры, дефис и "
                                          "точка (русское имя пишется как xn--…)")
                               .arg(VisibleControls(QString(c))));
    }
    for (const QStringView part : QStringView(name).split(u'.')) {
        if (part.isEmpty())
            return problem(QStringLiteral("пустая часть между точками"));
        if (part.size() > 63)
            return problem(QStringLiteral("часть между точками длиннее 63 знаков"));
        if (part.startsWith(u'-') || part.endsWith(u'-'))
            return problem(QStringLiteral("часть начинается или кончается дефисом"));
    }
    return {};
}

QString VisibleControls(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20)
            shown += QChar(char16_t(0x2400 + u)); // the control pictures: ␀ … ␟
        else if (u == 0x7F)
            shown += QChar(u'\u2421'); // ␡
        else if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\u%1").arg(int(u), 4, 16, QChar(u'0'));
        else
            shown += c;
    }
    return shown;
}

QString GroupModeKey(GroupMode mode) {
    for (const ModeKey& entry : ModeKeys)
        if (entry.mode == mode)
            return QString::fromLatin1(entry.key);
    return {};
}

std::optional<GroupMode> GroupModeFromKey(const QString& key) {
    for (const ModeKey& entry : ModeKeys)
        if (key.trimmed().compare(QLatin1String(entry.key), Qt::CaseInsensitive) == 0)
            return entry.mode;
    return std::nullopt;
}

std::optional<QString> WriteBoardSetup(const BoardSetup& setup, const QString& path) {
    if (setup.receiveKey) {
        // Made, or narrowed, before the key is written into it, so it is never readable by
        // others with the key inside.
        QFile made(path);
        if (!made.exists() && made.open(QIODevice::WriteOnly))
            made.close();
        KeepFromOthers(path);
    }
    QSettings file(path, QSettings::IniFormat);
    // Whatever the file held before is replaced, keys this program no longer writes too.
    file.clear();
    file.setValue(Key::Format, QString::number(BoardSetup::FormatVersion));
    auto put = [&file](const QString& key, const auto& value) {
        if (value)
            file.setValue(key, *value);
    };
    auto putNumber = [&file](const QString& key, const std::optional<int>& value) {
        if (value)
            file.setValue(key, QString::number(*value));
    };
    auto putFlag = [&file](const QString& key, const std::optional<bool>& value) {
        if (value)
            file.setValue(key, *value ? QStringLiteral("true") : QStringLiteral("false"));
    };
    if (setup.resultsPath)
        file.setValue(Key::Path, IsResultsAddress(*setup.resultsPath)
                                     ? *setup.resultsPath
                                     : QDir::fromNativeSeparators(*setup.resultsPath));
    if (setup.mode)
        file.setValue(Key::Mode, GroupModeKey(*setup.mode));
    if (setup.tickedGroups) {
        // The toolkit would write an empty list as "@Invalid()"; an empty value reads back as
        // no group ticked.
        if (setup.tickedGroups->isEmpty())
            file.setValue(Key::Ticked, QString());
        else
            file.setValue(Key::Ticked, *setup.tickedGroups);
    }
    put(Key::PollSeconds, setup.pollSeconds);
    put(Key::Rows, setup.rows);
    put(Key::PageUpTo, setup.pageUpTo);
    put(Key::Columns, setup.columns);
    if (setup.grid) {
        file.setValue(Key::GridRows, QString::number(setup.grid->size()));
        for (size_t r = 0; r < setup.grid->size(); ++r) {
            // A row kept as it stood has no values of its own to write.
            if (const std::optional<BoardSetup::GridRow>& row = (*setup.grid)[r])
                file.setValue(Key::GridRow.arg(r + 1), QStringList(row->cbegin(), row->cend()));
        }
    }
    put(Key::FontFamily, setup.fontFamily);
    put(Key::FontStyle, setup.fontStyle);
    putNumber(Key::FontSize, setup.fontPointSize);
    putNumber(Key::FontWeight, setup.fontWeight);
    putFlag(Key::FontItalic, setup.fontItalic);
    put(Key::FontColour, setup.fontColour);
    put(Key::RowColour, setup.rowColour);
    put(Key::HeaderColour, setup.headerColour);
    putFlag(Key::SeeThrough, setup.seeThrough);
    put(Key::MonitorName, setup.monitorName);
    putNumber(Key::MonitorNumber, setup.monitorNumber);
    put(Key::Left, setup.left);
    put(Key::Top, setup.top);
    put(Key::Width, setup.width);
    put(Key::Height, setup.height);
    putFlag(Key::WebServe, setup.webServe);
    put(Key::WebAddress, setup.webAddress);
    putNumber(Key::WebPort, setup.webPort);
    if (setup.webPublish)
        file.setValue(Key::WebPublish, QDir::fromNativeSeparators(*setup.webPublish));
    put(Key::WebHost, setup.webHost);
    putNumber(Key::ReceivePort, setup.receivePort);
    put(Key::ReceiveAddress, setup.receiveAddress);
    put(Key::ReceiveKey, setup.receiveKey);
    if (setup.receiveFile)
        file.setValue(Key::ReceiveFile, QDir::fromNativeSeparators(*setup.receiveFile));
    file.sync();
    // The key lets whoever reads it send results to the board: only its owner reads the file.
    if (setup.receiveKey)
        KeepFromOthers(path);
    if (file.status() != QSettings::NoError)
        return QStringLiteral("Не удалось записать файл настройки\n%1")
            .arg(VisibleControls(QDir::toNativeSeparators(path)));
    return std::nullopt;
}

SetupReading ReadBoardSetup(const QString& path) {
    SetupReading reading;
    QStringList& skipped = reading.skipped;
    const QFileInfo info(path);
    std::optional<QByteArray> bytes = ReadSetupBytes(path, skipped);
    if (!bytes)
        return reading;
    reading.readable = true;

    // The parser reads files only: it is handed a private copy of the bytes read above, so it
    // never opens the name itself, which may name something else by now.
    QTemporaryFile copy;
    if (!copy.open() || copy.write(*bytes) != bytes->size() || !copy.flush()) {
        skipped.append(QStringLiteral("Файл не прочитан: нет места для его копии (%1)")
                           .arg(copy.errorString()));
        reading.readable = false;
        return reading;
    }
    copy.close();
    bytes.reset();

    QSettings file(copy.fileName(), QSettings::IniFormat);
    if (file.status() == QSettings::FormatError)
        skipped.append(QStringLiteral("Файл повреждён: взято то, что удалось прочитать"));
    SetupReader reader(file, skipped);
    BoardSetup& setup = reading.setup;

    if (const std::optional<int> format = reader.number(Key::Format, 0, INT_MAX)) {
        if (*format > BoardSetup::FormatVersion)
            skipped.append(QStringLiteral("Файл более новой версии (%1, программа знает %2): "
                                          "взято то, что программа понимает")
                               .arg(*format)
                               .arg(BoardSetup::FormatVersion));
    } else if (!file.contains(Key::Format)) {
        skipped.append(QStringLiteral("Нет версии формата (%1)").arg(Key::Format));
    }

    if (std::optional<QString> results = reader.path(Key::Path)) {
        if (results->isEmpty())
            setup.resultsPath = QString();
        else if (IsResultsAddress(*results))
            setup.resultsPath = results->trimmed();
        else
            setup.resultsPath = QDir::cleanPath(info.absoluteDir().absoluteFilePath(*results));
    }
    if (const std::optional<QString> mode = reader.text(Key::Mode)) {
        setup.mode = GroupModeFromKey(*mode);
        if (!setup.mode)
            reader.skip(Key::Mode, QStringLiteral("«%1» — нет такого режима").arg(*mode));
    }
    setup.tickedGroups = reader.list(Key::Ticked, BoardSetup::MaxGroupNames);
    setup.pollSeconds = reader.digits(Key::PollSeconds);
    setup.rows = reader.digits(Key::Rows);
    setup.pageUpTo = reader.digits(Key::PageUpTo);
    setup.columns = reader.digits(Key::Columns);
    readGrid(file, reader, setup);
    setup.fontFamily = reader.typedText(Key::FontFamily);
    setup.fontStyle = reader.typedText(Key::FontStyle);
    setup.fontPointSize = reader.number(Key::FontSize, 1, 4000);
    setup.fontWeight = reader.number(Key::FontWeight, 1, 1000);
    setup.fontItalic = reader.flag(Key::FontItalic);
    setup.fontColour = reader.colour(Key::FontColour);
    setup.rowColour = reader.colour(Key::RowColour);
    setup.headerColour = reader.colour(Key::HeaderColour);
    setup.seeThrough = reader.flag(Key::SeeThrough);
    setup.monitorName = reader.typedText(Key::MonitorName);
    setup.monitorNumber = reader.number(Key::MonitorNumber, 1, 1000);
    setup.left = reader.typedText(Key::Left);
    setup.top = reader.typedText(Key::Top);
    setup.width = reader.typedText(Key::Width);
    setup.height = reader.typedText(Key::Height);
    readWeb(file, info, reader, setup);
    readReceive(info, reader, setup);

    if (setup == BoardSetup())
        skipped.append(QStringLiteral("В файле нет ни одной настройки"));
    return reading;
}
