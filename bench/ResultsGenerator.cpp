#include "ResultsGenerator.h"

#include <QStringBuilder>

#include <algorithm>
#include <array>

namespace {

constexpr std::array Ages = {u"12", u"14", u"16", u"18", u"21", u"35", u"45", u"55", u"65", u"75"};
// Winning times per age class in seconds, roughly those of a 10 km ski race.
constexpr std::array WinnerSeconds = {1380, 1290, 1210, 1150, 1090, 1160, 1230, 1320, 1440, 1590};

constexpr std::array MaleSurnames = {u"Смирнов",  u"Кузнецов", u"Попов",   u"Волков",  u"Новиков",
                                     u"Морозов",  u"Лебедев",  u"Козлов",  u"Соколов", u"Фёдоров",
                                     u"Егоров",   u"Павлов",   u"Орлов",   u"Захаров", u"Зайцев",
                                     u"Медведев", u"Киселёв",  u"Макаров", u"Андреев", u"Воробьёв"};
constexpr std::array MaleNames = {u"Алексей", u"Дмитрий", u"Сергей", u"Андрей", u"Никита",
                                  u"Павел",   u"Игорь",   u"Артём",  u"Илья",   u"Тимофей",
                                  u"Кирилл",  u"Олег",    u"Глеб",   u"Юрий",   u"Матвей"};
constexpr std::array FemaleNames = {u"Анна",    u"Мария",    u"Екатерина", u"Ольга",  u"Дарья",
                                    u"Полина",  u"Ксения",   u"Татьяна",   u"Алиса",  u"Юлия",
                                    u"Варвара", u"Вероника", u"Ирина",     u"Милана", u"Елена"};
constexpr std::array Clubs = {u"Метелица",
                              u"Вьюга",
                              u"Снежинка",
                              u"Кедровый Лог",
                              u"Лыжный клуб «Бор», Сосновка",
                              u"СШ №3, Заречье",
                              u"Ветераны, Северная Слобода",
                              u"\"КО \"\"Лесная тропа\"\"\"",
                              u"ДЮСШ-2, Озёрки, отделение лыж",
                              u""};
constexpr std::array Statuses = {u"сошёл", u"дискв.", u"п.п.20.10", u"не старт."};

QString twoDigits(int value) {
    return QString::number(value).rightJustified(2, u'0');
}

QString orderKey(int seconds) {
    return twoDigits(seconds / 3600) % u':' % twoDigits(seconds / 60 % 60) % u':' %
           twoDigits(seconds % 60);
}

// "M:SS" under an hour, "H:MM:SS" from an hour on, as protocols print times.
QString shownTime(int seconds) {
    if (seconds < 3600)
        return QString::number(seconds / 60) % u':' % twoDigits(seconds % 60);
    return QString::number(seconds / 3600) % u':' % twoDigits(seconds / 60 % 60) % u':' %
           twoDigits(seconds % 60);
}

} // namespace

ResultsGenerator::ResultsGenerator(std::uint32_t seed) : m_random(seed) {}

QStringList ResultsGenerator::groupNames() {
    QStringList names;
    for (const char16_t* sex : {u"М", u"Ж"})
        for (const char16_t* age : Ages)
            names.append(QString::fromUtf16(sex) + QString::fromUtf16(age));
    return names;
}

std::uint32_t ResultsGenerator::below(std::uint32_t bound) {
    // Plain modulo rather than a distribution: the distributions differ between standard
    // libraries, and the bias is of no account here.
    return static_cast<std::uint32_t>(m_random() % bound);
}

ResultsGenerator::Entry ResultsGenerator::nextEntry() {
    // About one line in thirty is a correction: the timing program writes a runner again.
    if (!m_made.isEmpty() && below(30) == 0) {
        Entry corrected = m_made[below(static_cast<std::uint32_t>(m_made.size()))];
        corrected.seconds = WinnerSeconds[corrected.group % Ages.size()] + 5 + below(900);
        corrected.status.clear();
        m_made.append(corrected);
        return corrected;
    }

    Entry entry;
    entry.key = QString::number(m_nextBib++);
    entry.group = static_cast<int>(below(2 * Ages.size()));
    const bool female = entry.group >= static_cast<int>(Ages.size());
    const QString surname = QString::fromUtf16(MaleSurnames[below(MaleSurnames.size())]);
    if (female)
        entry.name =
            surname + u'а' + u' ' + QString::fromUtf16(FemaleNames[below(FemaleNames.size())]);
    else
        entry.name = surname + u' ' + QString::fromUtf16(MaleNames[below(MaleNames.size())]);
    entry.club = QString::fromUtf16(Clubs[below(Clubs.size())]);
    if (below(20) == 0) {
        entry.seconds = -1;
        entry.status = QString::fromUtf16(Statuses[below(Statuses.size())]);
    } else {
        entry.seconds = WinnerSeconds[entry.group % Ages.size()] + below(1200);
    }
    m_made.append(entry);
    return entry;
}

QStringList ResultsGenerator::formatEntries(const QList<Entry>& entries) const {
    const QStringList groups = groupNames();
    std::vector<int> best(groups.size(), 0);
    for (const Entry& e : entries)
        if (e.seconds >= 0 && (best[e.group] == 0 || e.seconds < best[e.group]))
            best[e.group] = e.seconds;

    QStringList lines;
    lines.reserve(entries.size());
    for (const Entry& e : entries) {
        const QString head = e.key % u'\t' % groups[e.group] % u'\t';
        if (e.seconds < 0) {
            lines.append(head % u"99:99:99\t0\t" % e.name % u'\t' % e.club % u'\t' % e.status);
        } else {
            lines.append(head % orderKey(e.seconds) % u"\t1\t" % e.name % u'\t' % e.club % u'\t' %
                         shownTime(e.seconds) % u"\t+" % shownTime(e.seconds - best[e.group]));
        }
    }
    return lines;
}

QStringList ResultsGenerator::resultLines(int resultCount) {
    QList<Entry> entries;
    entries.reserve(std::max(resultCount, 0));
    for (int i = 0; i < resultCount; ++i)
        entries.append(nextEntry());
    return formatEntries(entries);
}

QStringList ResultsGenerator::lines(int resultCount) {
    QStringList file;
    for (const QString& group : groupNames())
        file.append(QStringLiteral("0\t") + group);
    file.append(QStringLiteral("0\tSettings\t2\tда\t18\tслева\tзапятая"));
    file.append(QStringLiteral("0\tSettings\t4\tда\t8\tсправа\tнет"));
    file.append(resultLines(resultCount));
    return file;
}

QByteArray ResultsGenerator::fileOfAtLeast(qsizetype minimumBytes) {
    QByteArray bytes = lines(0).join(u'\n').toUtf8();
    while (bytes.size() < minimumBytes) {
        bytes += '\n';
        bytes += resultLines(500).join(u'\n').toUtf8();
    }
    bytes += '\n';
    return bytes;
}
