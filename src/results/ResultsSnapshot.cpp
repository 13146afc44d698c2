// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultsSnapshot.h"

#include "Utf8Text.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace {

constexpr size_t FirstGroupSlots = 64;
constexpr quint64 SlotNumberMask = 0xFFFFFFFFULL;

quint64 tagOf(quint64 hash) {
    return hash & ~SlotNumberMask;
}

} // namespace

QString ResultsSnapshot::line(qsizetype i) const {
    const QByteArrayView rest = QByteArrayView(m_file).sliced(m_lines[stored(i)].text);
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != '\n' && rest[end] != '\r')
        ++end;
    return DecodePlain(rest.first(end));
}

QStringList ResultsSnapshot::lines() const {
    QStringList all;
    all.reserve(lineCount());
    for (qsizetype i = 0; i < lineCount(); ++i)
        all.append(line(i));
    return all;
}

QString ResultsSnapshot::fieldText(qsizetype i, qsizetype f) const {
    return DecodePlain(field(i, f));
}

QString ResultsSnapshot::groupName(int g) const {
    return DecodePlain(groupSpelling(g));
}

int ResultsSnapshot::findGroup(QStringView name) const {
    if (m_groupSlots.empty())
        return -1;
    const QByteArray spelling = name.toUtf8();
    const quint64 hash = HashBytes(spelling);
    const size_t mask = m_groupSlots.size() - 1;
    for (size_t slot = hash & mask; m_groupSlots[slot]; slot = (slot + 1) & mask) {
        const quint64 held = m_groupSlots[slot];
        const auto g = int((held & SlotNumberMask) - 1);
        if (tagOf(held) == tagOf(hash) && text(m_groups[size_t(g)]) == QByteArrayView(spelling))
            return m_groupNumber[size_t(g)];
    }
    return -1;
}

GroupLineNumbers ResultsSnapshot::linesOfGroup(int g) const {
    if (g < 0 || g >= groupCount())
        return {};
    return {this, m_groupTables[m_shownGroups[size_t(g)]].lines};
}

size_t ResultsSnapshot::storedPast(size_t top) const {
    // Line i is kept at top - c, where c replaced lines are kept after it: the fewest c whose
    // c-th replaced line from the end lies before top - c. As c grows by one, that line moves
    // back by one or more, so the first c that does is found by halving.
    const size_t count = m_replaced.size();
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t c = low + (high - low) / 2;
        if (m_replaced[count - 1 - c] + c < top)
            high = c;
        else
            low = c + 1;
    }
    return top - low;
}

quint32 ResultsSnapshot::numberOf(size_t at) const {
    const auto after = size_t(m_replaced.end() -
                              std::upper_bound(m_replaced.begin(), m_replaced.end(), quint32(at)));
    return quint32(m_lines.size() - 1 - at - after);
}

qint64 GivenPlace(QByteArrayView field) {
    // Nine digits: more places than any line count, fewer than overflow.
    if (field.isEmpty() || field.size() > 9 || field.front() == '0')
        return 0;
    qint64 place = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return 0;
        place = place * 10 + (c - '0');
    }
    return place;
}

void ResultsSnapshot::clear() {
    m_side.clear();
    m_lines.clear();
    m_fieldEnds.clear();
    m_wideFields.clear();
    m_groups.clear();
    m_groupSlots.clear();
    m_groupMemo.fill({});
    for (GroupTable& table : m_groupTables) {
        table.lines.clear();
        table.orderKeys.clear();
    }
    m_shownGroups.clear();
    m_groupNumber.clear();
    m_replaced.clear();
    m_newOrderKeys.clear();
}

ResultsSnapshot ResultsSnapshot::ofResultLines(const QStringList& lines) {
    ResultsSnapshot snapshot;
    std::vector<qsizetype> starts;
    for (const QString& line : lines) {
        starts.push_back(snapshot.m_file.size());
        snapshot.m_file += line.toUtf8();
        snapshot.m_file += '\n';
    }
    std::vector<FieldPiece> pieces;
    QByteArray side;
    for (size_t l = 0; l < starts.size(); ++l) {
        const qsizetype end =
            l + 1 < starts.size() ? starts[l + 1] - 1 : snapshot.m_file.size() - 1;
        const QByteArrayView whole =
            QByteArrayView(snapshot.m_file).sliced(starts[l], end - starts[l]);
        pieces.clear();
        side.resize(0);
        SplitDelimitedBytes(whole, FieldDelimiter.toLatin1(), pieces, side);
        snapshot.append(whole, pieces, side, 0);
    }
    snapshot.reverseFrom(0);
    snapshot.indexGroups(0);
    return snapshot;
}

quint32 ResultsSnapshot::append(QByteArrayView whole, std::span<const FieldPiece> pieces,
                                QByteArrayView side, quint32 sideBase) {
    Line line;
    line.text = quint32(whole.data() - m_file.constData());
    line.fieldCount = quint32(pieces.size());
    // Fields that follow one another one TAB apart from the line's start need only their ends.
    bool adjoining = whole.size() <= 0xFFFF;
    quint32 next = 0;
    for (const FieldPiece& p : pieces) {
        adjoining = adjoining && !p.resolved && p.begin == next;
        next = p.begin + p.size + 1;
    }
    line.wide = !adjoining;
    if (line.wide) {
        const auto sideAt = quint32(m_side.size());
        m_side.insert(m_side.end(), side.begin(), side.end());
        line.firstField = quint32(m_wideFields.size());
        for (const FieldPiece& p : pieces)
            m_wideFields.push_back(p.resolved
                                       ? Range{SideBit | (sideAt + p.begin - sideBase), p.size}
                                       : Range{line.text + p.begin, p.size});
    } else {
        line.firstField = quint32(m_fieldEnds.size());
        m_fieldEnds.resize(m_fieldEnds.size() + pieces.size());
        quint16* out = m_fieldEnds.data() + line.firstField;
        for (const FieldPiece& p : pieces)
            *out++ = quint16(p.begin + p.size);
    }
    // A line without a group field is in the group of the empty name.
    Range group{line.text, 0};
    if (pieces.size() >= 2)
        group = line.wide ? m_wideFields[line.firstField + 1]
                          : Range{line.text + pieces[1].begin, pieces[1].size};
    line.group = groupFor(group);
    line.takesPlace = pieces.size() >= 4 && !pieces[3].resolved && pieces[3].size == 1 &&
                      whole[pieces[3].begin] == '1';
    m_lines.push_back(line);
    const auto number = quint32(m_lines.size() - 1);
    // Read while the line's bytes are at hand: looked up later, each would be a wait for memory.
    m_newOrderKeys.push_back(orderKeyNumberInPlace(storedField(number, 2)));
    return number;
}

quint32 ResultsSnapshot::takeAdjoining(QByteArrayView whole, size_t firstEnd, size_t count) {
    Line line;
    line.text = quint32(whole.data() - m_file.constData());
    line.firstField = quint32(firstEnd);
    line.fieldCount = quint32(count);
    const quint16* const ends = m_fieldEnds.data() + firstEnd;
    // A line without a group field is in the group of the empty name.
    line.group =
        groupFor(count >= 2 ? Range{line.text + ends[0] + 1, quint32(ends[1] - ends[0] - 1)}
                            : Range{line.text, 0});
    line.takesPlace = count >= 4 && ends[3] - ends[2] == 2 && whole[ends[2] + 1] == '1';
    m_lines.push_back(line);
    const auto number = quint32(m_lines.size() - 1);
    // Read while the line's bytes are at hand: looked up later, each would be a wait for memory.
    m_newOrderKeys.push_back(orderKeyNumberInPlace(storedField(number, 2)));
    return number;
}

quint32 ResultsSnapshot::groupFor(Range spelling) {
    const QByteArrayView bytes = text(spelling);
    if (bytes.size() > 16)
        return findOrAddGroup(spelling);
    // Two words hold up to 16 bytes whole: equal words and sizes are equal bytes.
    const qsizetype size = bytes.size();
    const quint64 head = LoadUpTo8(bytes.data(), std::min<qsizetype>(size, 8));
    const quint64 tail = size > 8 ? LoadUpTo8(bytes.data() + 8, size - 8) : 0;
    GroupMemo& memo = m_groupMemo[(
        ((head ^ (tail * 0x9E3779B97F4A7C15ULL) ^ quint64(size)) * 0xBF58476D1CE4E5B9ULL) >> 56)];
    if (memo.sizePlusOne == quint32(size) + 1 && memo.head == head && memo.tail == tail)
        return memo.group;
    const quint32 group = findOrAddGroup(spelling);
    memo = {head, tail, quint32(size) + 1, group};
    return group;
}

void ResultsSnapshot::rebuildGroupSlots(size_t size) {
    std::vector<quint64> table(size, 0);
    const size_t mask = table.size() - 1;
    for (quint32 g = 0; g < m_groups.size(); ++g) {
        const quint64 hash = HashBytes(text(m_groups[g]));
        size_t slot = hash & mask;
        while (table[slot])
            slot = (slot + 1) & mask;
        table[slot] = tagOf(hash) | (g + 1);
    }
    m_groupSlots = std::move(table);
}

quint32 ResultsSnapshot::findOrAddGroup(Range spelling) {
    if (m_groupSlots.size() < 2 * (m_groups.size() + 1))
        rebuildGroupSlots(std::max(FirstGroupSlots, 2 * m_groupSlots.size()));
    const size_t mask = m_groupSlots.size() - 1;
    // The group of the spelling, or the free slot where it would go.
    size_t slot = 0;
    quint64 hash = 0;
    auto find = [&](QByteArrayView wanted) -> qint64 {
        hash = HashBytes(wanted);
        const quint64 tag = tagOf(hash);
        for (slot = hash & mask;; slot = (slot + 1) & mask) {
            const quint64 held = m_groupSlots[slot];
            if (!held)
                return -1;
            if (tagOf(held) != tag)
                continue;
            const auto g = quint32((held & SlotNumberMask) - 1);
            if (SameBytes(text(m_groups[g]), wanted))
                return g;
        }
    };
    if (const qint64 g = find(text(spelling)); g >= 0)
        return quint32(g);
    // Every spelling held is plain, so one found is; only a new one needs looking into. One
    // that is not plain is held as it decodes, so that every way of breaking a character the
    // same way is the same group.
    if (!IsPlainUtf8(text(spelling))) {
        const QByteArray plain = DecodePlain(text(spelling)).toUtf8();
        spelling = {SideBit | quint32(m_side.size()), quint32(plain.size())};
        m_side.insert(m_side.end(), plain.begin(), plain.end());
        if (const qint64 g = find(text(spelling)); g >= 0)
            return quint32(g);
    }
    m_groups.push_back(spelling);
    m_groupSlots[slot] = tagOf(hash) | m_groups.size();
    return quint32(m_groups.size() - 1);
}

void ResultsSnapshot::reverseFrom(size_t from) {
    std::reverse(m_lines.begin() + qsizetype(from), m_lines.end());
    std::reverse(m_newOrderKeys.begin(), m_newOrderKeys.end());
}

void ResultsSnapshot::indexGroups(size_t from) {
    if (m_groupTables.size() < m_groups.size())
        m_groupTables.resize(m_groups.size());
    const size_t count = m_lines.size();
    if (from == 0) {
        // Each table as large as its group, counted first: one block each, with room for an
        // eighth more.
        std::vector<quint32> sizes(m_groups.size(), 0);
        for (const Line& line : m_lines)
            ++sizes[line.group];
        for (size_t g = 0; g < sizes.size(); ++g) {
            ReserveWithRoom(m_groupTables[g].lines, sizes[g], 8);
            ReserveWithRoom(m_groupTables[g].orderKeys, sizes[g], 8);
        }
    }
    // Every write goes to the end of its group's tables, a few steady streams.
    for (size_t at = from; at < count; ++at) {
        GroupTable& table = m_groupTables[m_lines[at].group];
        table.lines.push_back(quint32(at));
        table.orderKeys.push_back(m_newOrderKeys[at - from]);
    }
    m_newOrderKeys.clear();
    numberGroups();
}

void ResultsSnapshot::numberGroups() {
    // A group's newest line is the last of its table.
    std::vector<std::pair<quint32, quint32>> newest;
    newest.reserve(m_groups.size());
    for (quint32 g = 0; g < m_groups.size(); ++g)
        if (!m_groupTables[g].lines.empty())
            newest.emplace_back(m_groupTables[g].lines.back(), g);
    std::sort(newest.begin(), newest.end(), std::greater<>());
    m_shownGroups.resize(newest.size());
    m_groupNumber.assign(m_groups.size(), -1);
    for (size_t n = 0; n < newest.size(); ++n) {
        m_shownGroups[n] = newest[n].second;
        m_groupNumber[newest[n].second] = int(n);
    }
}

QStringList ResultsSnapshot::takeAppended(size_t oldCount, std::span<const quint32> replaced) {
    for (const quint32 gone : replaced) {
        GroupTable& table = m_groupTables[m_lines[gone].group];
        const auto at = std::lower_bound(table.lines.begin(), table.lines.end(), gone);
        table.orderKeys.erase(table.orderKeys.begin() + (at - table.lines.begin()));
        table.lines.erase(at);
        m_replaced.insert(std::upper_bound(m_replaced.begin(), m_replaced.end(), gone), gone);
    }
    indexGroups(oldCount);

    // A line without a group field reads as in the group of the empty name, but does not bring
    // that name to the list: that group comes in where its newest line with a group field is.
    std::vector<std::pair<quint32, quint32>> named;
    named.reserve(m_shownGroups.size());
    for (const quint32 g : m_shownGroups) {
        const std::vector<quint32>& lines = m_groupTables[g].lines;
        auto newest = lines.rbegin();
        while (newest != lines.rend() && m_lines[*newest].fieldCount < 2)
            ++newest;
        if (newest != lines.rend())
            named.emplace_back(*newest, g);
    }
    std::sort(named.begin(), named.end(), std::greater<>());
    QStringList names;
    names.reserve(qsizetype(named.size()));
    for (const auto& [newest, g] : named)
        names.append(DecodePlain(text(m_groups[g])));
    return names;
}

quint64 ResultsSnapshot::orderKeyNumber(QByteArrayView key) {
    if (key.size() > 8)
        return LongOrderKey;
    // Byte by byte: a library copy of a few bytes costs more than the loop.
    quint64 number = 0;
    for (qsizetype b = 0; b < key.size(); ++b)
        number |= quint64(uchar(key[b])) << (56 - 8 * b);
    // A byte of 0x80 or more is not ASCII: the top bit of its byte tells, and any such byte
    // makes the key long.
    return (number & 0x8080808080808080ULL) ? LongOrderKey : number;
}

quint64 ResultsSnapshot::orderKeyNumberInPlace(QByteArrayView key) const {
    // Most keys lie in the file with at least eight bytes after their start: one load of
    // eight bytes then serves, with the bytes past the key cut off.
    const auto at = reinterpret_cast<quintptr>(key.data());
    const auto begin = reinterpret_cast<quintptr>(m_file.constData());
    if (key.isEmpty() || key.size() > 8 || at < begin || at + 8 > begin + quintptr(m_file.size()))
        return orderKeyNumber(key);
    quint64 word;
    std::memcpy(&word, key.data(), sizeof word);
    word = qFromBigEndian(word) & ~quint64(0) << (64 - 8 * key.size());
    return (word & 0x8080808080808080ULL) ? LongOrderKey : word;
}

qsizetype ResultsSnapshot::smallerOrderKeys(qsizetype i) const {
    const GroupTable& table = m_groupTables[m_lines[stored(i)].group];
    const quint64* const keys = table.orderKeys.data();
    const size_t begin = 0;
    const size_t end = table.orderKeys.size();
    const QByteArrayView key = field(i, 2);
    const quint64 number = orderKeyNumber(key);
    qsizetype smaller = 0;
    bool anyLong = number == LongOrderKey;
    // Numbers of short keys compare as their texts; a long key on either side is compared as
    // text below. No text key is smaller than a NUL-padded short one's number says, since no
    // key holds a NUL.
    for (size_t m = begin; m < end; ++m) {
        const quint64 other = keys[m];
        smaller += other < number;
        anyLong = anyLong || other == LongOrderKey;
    }
    if (!anyLong)
        return smaller;
    smaller = 0;
    for (size_t m = begin; m < end; ++m) {
        const quint64 other = keys[m];
        if (other != LongOrderKey && number != LongOrderKey)
            smaller += other < number;
        else
            smaller += CompareAsUtf16(storedField(table.lines[m], 2), key) < 0;
    }
    return smaller;
}
