// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultsGenerator.h"

#include <QStringBuilder>

#include <array>

namespace {

// Men must stay first: femaleGroup() takes the upper half of the indices as women.
constexpr std::array Sexes = {u"М", u"Ж"};
constexpr std::array Ages = {u"12", u"14", u"16", u"18", u"21", u"35", u"45", u"55", u"65", u"75"};
constexpr std::array Distances = {u"5км", u"10км", u"15км", u"30км", u"50км"};
// Winning times per distance in seconds, and how much slower each age class is, in percent.
constexpr std::array DistanceSeconds = {720, 1500, 2400, 5100, 9000};
// Parallel to Ages, as DistanceSeconds is to Distances: an entry added to one needs its partner,
// or winnerSeconds() reads a wrong value or past the end.
constexpr std::array AgePercent = {130, 118, 108, 102, 100, 104, 110, 118, 130, 145};

// Each surname must form its feminine by adding one letter, which nextEntry() appends for women:
// Смирнов becomes Смирнова.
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

constexpr int BuiltInGroups = int(Sexes.size() * Ages.size() * Distances.size());

QString twoDigits(int value) {
    return QString::number(value).rightJustified(2, u'0');
}

// Fixed width makes text order match time order: 3725 gives "01:02:05".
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

// Undoes the nesting order of groupNames(): index 23 is distance 2 and age 3, so 2400 * 102 / 100
// = 2448 seconds. Indices from 100 on wrap round, so numbered groups get times too.
int winnerSeconds(int group) {
    const int builtIn = group % BuiltInGroups;
    const int distance = builtIn / int(Ages.size()) % int(Distances.size());
    const int age = builtIn % int(Ages.size());
    return DistanceSeconds[distance] * AgePercent[age] / 100;
}

bool femaleGroup(int group) {
    return group % BuiltInGroups >= BuiltInGroups / 2;
}

} // namespace

ResultsGenerator::ResultsGenerator(std::uint32_t seed) : m_random(seed) {}

QStringList ResultsGenerator::groupNames(int groups) {
    QStringList names;
    for (const char16_t* sex : Sexes)
        for (const char16_t* distance : Distances)
            for (const char16_t* age : Ages)
                names.append(QString::fromUtf16(sex) % QString::fromUtf16(age) % u' ' %
                             QString::fromUtf16(distance));
    if (groups <= names.size())
        return names.mid(0, groups);
    // Past the 100 combinations every name is replaced by a numbered one, not just the surplus.
    names.clear();
    for (int g = 1; g <= groups; ++g)
        names.append(u"Группа " % QString::number(g).rightJustified(6, u'0'));
    return names;
}

QStringList ResultsGenerator::emptyGroupNames(int emptyGroups) {
    QStringList names;
    for (int g = 1; g <= emptyGroups; ++g)
        names.append(u"Эстафета " % twoDigits(g));
    return names;
}

// Returns 0 to bound - 1; bound must not be zero. Each call advances the generator, so an added or
// moved call changes what follows.
std::uint32_t ResultsGenerator::below(std::uint32_t bound) {
    // Plain modulo rather than a distribution: the distributions differ between standard
    // libraries, and the bias is of no account here.
    return static_cast<std::uint32_t>(m_random() % bound);
}

ResultsGenerator::Entry ResultsGenerator::nextEntry(int groups) {
    // One line in ten is a correction: the timing program writes a runner again.
    if (!m_made.isEmpty() && below(10) == 0) {
        Entry corrected = m_made[below(static_cast<std::uint32_t>(m_made.size()))];
        // Key, name and group stay as they were. A runner without a time gets one here, hence the
        // cleared status, and the appended copy can be corrected again.
        corrected.seconds = winnerSeconds(corrected.group) + 5 + int(below(900));
        corrected.status.clear();
        m_made.append(corrected);
        return corrected;
    }

    Entry entry;
    entry.key = QString::number(m_nextBib++);
    entry.group = static_cast<int>(below(static_cast<std::uint32_t>(groups)));
    // Drawn in its own statement to fix the order of the surname and first name draws; within one
    // expression the compiler could choose it.
    const QString surname = QString::fromUtf16(MaleSurnames[below(MaleSurnames.size())]);
    if (femaleGroup(entry.group))
        entry.name =
            surname + u'а' + u' ' + QString::fromUtf16(FemaleNames[below(FemaleNames.size())]);
    else
        entry.name = surname + u' ' + QString::fromUtf16(MaleNames[below(MaleNames.size())]);
    entry.year = 1950 + int(below(65));
    entry.club = QString::fromUtf16(Clubs[below(Clubs.size())]);
    if (below(20) == 0) {
        entry.seconds = -1;
        entry.status = QString::fromUtf16(Statuses[below(Statuses.size())]);
    } else {
        // Never below the winning time, so the gap formatEntry() prints cannot be negative.
        entry.seconds = winnerSeconds(entry.group) + int(below(1200));
    }
    m_made.append(entry);
    return entry;
}

QString ResultsGenerator::formatEntry(const Entry& e, const QStringList& names) const {
    const QString head = e.key % u'\t' % names[e.group] % u'\t';
    const QString person = e.name % u'\t' % QString::number(e.year) % u'\t' % e.club;
    // Runners without a time get a key that sorts after the real ones, and the empty last column
    // keeps both kinds of line at nine columns.
    if (e.seconds < 0)
        return head % u"99:99:99\t0\t" % person % u'\t' % e.status % u'\t';
    return head % orderKey(e.seconds) % u"\t1\t" % person % u'\t' % shownTime(e.seconds) % u"\t+" %
           shownTime(e.seconds - winnerSeconds(e.group));
}

QByteArray ResultsGenerator::file(const Shape& shape) {
    const QStringList names = groupNames(shape.groups);
    QByteArray bytes;
    // Empty groups are announced here but left out of names, so no result line refers to them.
    for (const QString& group : names + emptyGroupNames(shape.emptyGroups))
        bytes += (u"0\t" % group % u'\n').toUtf8();
    bytes += "0\tSettings\t3\tда\t20\tслева\tзапятая\n";
    bytes += "0\tSettings\t4\tда\t4\tпо центру\tнет\n";
    bytes += "0\tSettings\t5\tда\t7\tсправа\tнет\n";
    for (int i = 0; i < shape.resultLines; ++i) {
        bytes += formatEntry(nextEntry(shape.groups), names).toUtf8();
        bytes += '\n';
    }
    return bytes;
}
