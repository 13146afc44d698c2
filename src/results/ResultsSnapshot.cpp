#include "ResultsSnapshot.h"

#include "Utf8Text.h"

#include <algorithm>

namespace {

constexpr size_t FirstGroupSlots = 64;
constexpr quint64 SlotNumberMask = 0xFFFFFFFFULL;

quint64 tagOf(quint64 hash) {
    return hash & ~SlotNumberMask;
}

} // namespace

QString ResultsSnapshot::line(qsizetype i) const {
    const Line& l = m_lines[size_t(i)];
    return DecodePlain(text({l.text, l.size}));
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
        if (tagOf(held) == tagOf(hash) && groupSpelling(g) == QByteArrayView(spelling))
            return g;
    }
    return -1;
}

std::span<const quint32> ResultsSnapshot::linesOfGroup(int g) const {
    if (g < 0 || g >= groupCount())
        return {};
    const quint32 begin = m_groupLineStart[size_t(g)];
    return {m_groupLines.data() + begin, m_groupLineStart[size_t(g) + 1] - begin};
}

void ResultsSnapshot::clear() {
    m_text.clear();
    m_lines.clear();
    m_narrowFields.clear();
    m_wideFields.clear();
    m_groups.clear();
    m_groupSlots.clear();
    m_groupLineStart.clear();
    m_groupLines.clear();
    m_groupOrderKeys.clear();
}

ResultsSnapshot ResultsSnapshot::ofResultLines(const QStringList& lines) {
    ResultsSnapshot snapshot;
    std::vector<FieldPiece> pieces;
    QByteArray side;
    for (const QString& line : lines) {
        const QByteArray whole = line.toUtf8();
        const qsizetype nul = whole.indexOf('\0');
        const QByteArrayView split = QByteArrayView(whole).first(nul < 0 ? whole.size() : nul);
        pieces.clear();
        side.resize(0);
        SplitDelimitedBytes(split, FieldDelimiter.toLatin1(), pieces, side);
        snapshot.append(whole, pieces, side, 0);
    }
    snapshot.indexGroups();
    return snapshot;
}

quint32 ResultsSnapshot::append(QByteArrayView whole, std::span<const FieldPiece> pieces,
                                QByteArrayView side, quint32 sideBase) {
    Line line;
    line.text = quint32(m_text.size());
    line.size = quint32(whole.size());
    line.fieldCount = quint32(pieces.size());
    m_text.insert(m_text.end(), whole.begin(), whole.end());
    m_text.insert(m_text.end(), side.begin(), side.end());
    // Where a resolved piece's begin counts from, as an offset from the line's start.
    const quint32 sideAt = quint32(whole.size()) - sideBase;
    line.wide = whole.size() + side.size() > 0xFFFF;
    if (line.wide) {
        line.firstField = quint32(m_wideFields.size());
        for (const FieldPiece& p : pieces)
            m_wideFields.push_back({line.text + (p.resolved ? sideAt : 0) + p.begin, p.size});
    } else {
        line.firstField = quint32(m_narrowFields.size());
        for (const FieldPiece& p : pieces)
            m_narrowFields.push_back(
                {quint16((p.resolved ? sideAt : 0) + p.begin), quint16(p.size)});
    }
    m_lines.push_back(line);
    const auto number = quint32(m_lines.size() - 1);
    const QByteArrayView group = field(number, 1);
    m_lines.back().group = groupFor(
        pieces.size() < 2 ? Range{line.text, 0}
                          : Range{quint32(group.data() - m_text.data()), quint32(group.size())});
    const QByteArrayView flag = field(number, 3);
    m_lines.back().takesPlace = flag.size() == 1 && flag.front() == '1';
    return number;
}

quint32 ResultsSnapshot::groupFor(Range spelling) {
    if (m_groupSlots.size() < 2 * (m_groups.size() + 1)) {
        std::vector<quint64> table(std::max(FirstGroupSlots, 2 * m_groupSlots.size()), 0);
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
    const size_t mask = m_groupSlots.size() - 1;
    // The slot of the spelling, or the free slot where it would go.
    auto find = [&](Range wanted, quint64 hash) {
        size_t slot = hash & mask;
        for (; m_groupSlots[slot]; slot = (slot + 1) & mask) {
            const quint64 held = m_groupSlots[slot];
            const auto g = quint32((held & SlotNumberMask) - 1);
            if (tagOf(held) == tagOf(hash) && SameBytes(text(m_groups[g]), text(wanted)))
                break;
        }
        return slot;
    };
    quint64 hash = HashBytes(text(spelling));
    size_t slot = find(spelling, hash);
    // Every spelling held is plain, so one found is; only a new one needs looking into. One
    // that is not plain is held as it decodes, so that every way of breaking a character the
    // same way is the same group.
    if (!m_groupSlots[slot] && !IsPlainUtf8(text(spelling))) {
        const QByteArray plain = DecodePlain(text(spelling)).toUtf8();
        spelling = {quint32(m_text.size()), quint32(plain.size())};
        m_text.insert(m_text.end(), plain.begin(), plain.end());
        hash = HashBytes(plain);
        slot = find(spelling, hash);
    }
    if (m_groupSlots[slot])
        return quint32((m_groupSlots[slot] & SlotNumberMask) - 1);
    m_groups.push_back(spelling);
    m_groupSlots[slot] = tagOf(hash) | m_groups.size();
    return quint32(m_groups.size() - 1);
}

void ResultsSnapshot::indexGroups() {
    // Counted, then placed: each group's lines stay in the snapshot's order, newest first.
    m_groupLineStart.assign(m_groups.size() + 1, 0);
    for (const Line& line : m_lines)
        ++m_groupLineStart[line.group + 1];
    for (size_t g = 1; g < m_groupLineStart.size(); ++g)
        m_groupLineStart[g] += m_groupLineStart[g - 1];
    m_groupLines.resize(m_lines.size());
    m_groupOrderKeys.resize(m_lines.size());
    std::vector<quint32> next(m_groupLineStart.begin(), m_groupLineStart.end() - 1);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const quint32 at = next[m_lines[i].group]++;
        m_groupLines[at] = quint32(i);
        m_groupOrderKeys[at] = orderKeyNumber(field(qsizetype(i), 2));
    }
}

quint64 ResultsSnapshot::orderKeyNumber(QByteArrayView key) {
    if (key.size() > 8)
        return LongOrderKey;
    quint64 number = 0;
    for (qsizetype b = 0; b < 8; ++b)
        number = number << 8 | (b < key.size() ? uchar(key[b]) : 0);
    // A byte of 0x80 or more is not ASCII: the top bit of its byte tells, and any such byte
    // makes the key long.
    return (number & 0x8080808080808080ULL) ? LongOrderKey : number;
}

qsizetype ResultsSnapshot::smallerOrderKeys(qsizetype i) const {
    const quint32 group = m_lines[size_t(i)].group;
    const size_t begin = m_groupLineStart[group];
    const size_t end = m_groupLineStart[group + 1];
    const QByteArrayView key = field(i, 2);
    const quint64 number = orderKeyNumber(key);
    qsizetype smaller = 0;
    bool anyLong = number == LongOrderKey;
    // Numbers of short keys compare as their texts; a long key on either side is compared as
    // text below. No text key is smaller than a NUL-padded short one's number says, since no
    // key holds a NUL.
    for (size_t m = begin; m < end; ++m) {
        const quint64 other = m_groupOrderKeys[m];
        smaller += other < number;
        anyLong = anyLong || other == LongOrderKey;
    }
    if (!anyLong)
        return smaller;
    smaller = 0;
    for (size_t m = begin; m < end; ++m) {
        const quint64 other = m_groupOrderKeys[m];
        if (other != LongOrderKey && number != LongOrderKey)
            smaller += other < number;
        else
            smaller += CompareAsUtf16(field(m_groupLines[m], 2), key) < 0;
    }
    return smaller;
}
