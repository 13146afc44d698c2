// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DelimitedText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

// A growing table of plain values whose growth leaves the new elements as they are: a table
// that is written right after it grows need not be cleared first, and its few operations stay
// inline in the loops that fill it.
template <typename T> class PlainTable {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PlainTable() = default;
    PlainTable(const PlainTable& other) { *this = other; }
    PlainTable& operator=(const PlainTable& other) {
        if (this != &other) {
            m_size = 0;
            reserve(other.m_size);
            if (other.m_size)
                std::memcpy(m_data.get(), other.m_data.get(), other.m_size * sizeof(T));
            m_size = other.m_size;
        }
        return *this;
    }
    PlainTable(PlainTable&& other) noexcept { swap(other); }
    PlainTable& operator=(PlainTable&& other) noexcept {
        swap(other);
        return *this;
    }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    T* data() { return m_data.get(); }
    const T* data() const { return m_data.get(); }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    void clear() { m_size = 0; }
    void reserve(size_t capacity) {
        if (capacity <= m_capacity)
            return;
        auto grown = std::make_unique_for_overwrite<T[]>(capacity);
        if (m_size)
            std::memcpy(grown.get(), m_data.get(), m_size * sizeof(T));
        m_data = std::move(grown);
        m_capacity = capacity;
    }
    // New elements hold whatever the memory held.
    void resize(size_t size) {
        if (size > m_capacity)
            reserve(std::max(size, 2 * m_capacity));
        m_size = size;
    }

private:
    void swap(PlainTable& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }
    std::unique_ptr<T[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Makes a table (a PlainTable or a std::vector) able to hold `wanted` elements without
// growing. One that must grow takes half as much again as asked, and an empty one lets its old
// block go before it takes the new one: made just as large as each load asks, the tables would
// be made anew at every whole load of a file that grew a little, and the allocator, once it has
// seen blocks of their size come and go, keeps the freed ones resident for a reuse that a
// slightly larger table cannot make of them.
template <typename Table> void ReserveWithRoom(Table& table, size_t wanted) {
    if (table.capacity() >= wanted)
        return;
    if (table.size() == 0)
        table = Table();
    table.reserve(wanted + wanted / 2);
}

// The place field 3 of a line gives where the source gives its own places: a whole number from
// 1 on, written in ASCII digits alone; 0 (no place) for anything else.
qint64 GivenPlace(QByteArrayView field);

// The result lines of one load of the results file, as one value that never changes once
// made: one line per key (the line nearest the end of the file), newest first, each split into
// its fields once, and an index of the lines by the exact spelling of their group. It holds the
// bytes of the file as they were read and points into them: texts stay UTF-8 and are decoded
// only where they are shown, so a snapshot costs little more memory than the file.
//
// Field 0 is the key, 1 the group, 2 the order key, 3 the place flag, 4 on the display fields.
// A short line reads as having empty fields past its end; a line without a group field is in
// the group of the empty name. Key, order key and each group's spelling are plain UTF-8 (see
// Utf8Text.h), so that equal bytes are equal texts; the other fields are as the file wrote
// them, and decode alike whether decoded alone or with the whole file.
class ResultsSnapshot {
public:
    // The lines as they stand, newest first, each taken as a result line of its own: what a
    // load would make of them if every key were distinct. For tests and benchmarks.
    static ResultsSnapshot ofResultLines(const QStringList& lines);

    qsizetype lineCount() const { return qsizetype(m_lines.size()); }
    // The whole line as the file holds it (found again in the file: for tests and diagnostics).
    QString line(qsizetype i) const;
    QStringList lines() const;

    qsizetype fieldCount(qsizetype i) const { return m_lines[size_t(i)].fieldCount; }
    // Field f of line i with its quotes resolved; empty past the line's last field.
    QByteArrayView field(qsizetype i, qsizetype f) const {
        const Line& l = m_lines[size_t(i)];
        if (size_t(f) >= l.fieldCount)
            return {};
        if (l.wide)
            return text(m_wideFields[l.firstField + size_t(f)]);
        const quint16* ends = m_fieldEnds.data() + l.firstField;
        const quint32 begin = f == 0 ? 0 : quint32(ends[f - 1]) + 1;
        return {m_file.constData() + l.text + begin, qsizetype(ends[f] - begin)};
    }
    QString fieldText(qsizetype i, qsizetype f) const;
    // Field 3 is exactly "1": the line takes a place in its group.
    bool takesPlace(qsizetype i) const { return m_lines[size_t(i)].takesPlace; }
    // The lines come from a source that gives its own places (a result list): field 3 holds
    // the place a line shows (GivenPlace), and the order key ranks the lines of a group as
    // the source ranks them. Otherwise the board counts the places: takesPlace and
    // smallerOrderKeys, or a line's number in its group's order.
    bool placesGiven() const { return m_placesGiven; }

    // Groups are numbered in the order the lines meet them, newest first.
    int groupOf(qsizetype i) const { return int(m_lines[size_t(i)].group); }
    int groupCount() const { return int(m_groups.size()); }
    QByteArrayView groupSpelling(int g) const { return text(m_groups[size_t(g)]); }
    QString groupName(int g) const;
    // The group spelt exactly so, or -1 when no line has it.
    int findGroup(QStringView name) const;
    // The lines of group g, newest first; none for a group that does not exist.
    std::span<const quint32> linesOfGroup(int g) const;

    // How many lines of line i's group have an order key that sorts before line i's: UTF-16
    // code unit by code unit, a proper prefix first. The place of a line that takes one is
    // this plus one.
    qsizetype smallerOrderKeys(qsizetype i) const;

private:
    friend class ResultsLoader;

    // Bytes of the file, or, with SideBit in `begin`, of m_side.
    struct Range {
        quint32 begin = 0;
        quint32 size = 0;
    };
    static constexpr quint32 SideBit = quint32{1} << 31;
    struct Line {
        quint32 text = 0; // where the line starts in m_file
        // Into m_wideFields for a wide line, into m_fieldEnds for the others.
        quint32 firstField = 0;
        quint32 fieldCount = 0;
        quint32 group : 30 = 0;
        quint32 takesPlace : 1 = 0;
        quint32 wide : 1 = 0;
    };

    QByteArrayView text(Range r) const {
        return r.begin & SideBit ? QByteArrayView(m_side.data() + (r.begin & ~SideBit), r.size)
                                 : QByteArrayView(m_file.constData() + r.begin, r.size);
    }
    // Forgets the lines, keeping the capacity of every table for the next load.
    void clear();
    // Takes a result line in: the whole line (a part of m_file), its fields (split from the
    // line's start up to its first NUL) and the texts of its resolved fields, which begin at
    // `sideBase` of the buffer that their pieces count from. Returns its number.
    quint32 append(QByteArrayView whole, std::span<const FieldPiece> pieces, QByteArrayView side,
                   quint32 sideBase);
    // Takes in a result line whose `count` fields, split from its start, follow one another one
    // TAB apart and hold no resolved field: their ends were appended to m_fieldEnds from
    // `firstEnd` on. Returns its number.
    quint32 takeAdjoining(QByteArrayView whole, size_t firstEnd, size_t count);
    // The group of this spelling, numbered anew when no line had it yet.
    quint32 groupFor(Range spelling);
    quint32 findOrAddGroup(Range spelling);
    // Uses two words a line of `scratch` (the caller's memory to spare), or memory of its own
    // when that is shorter.
    void indexGroups(std::span<quint32> scratch = {});
    // Puts the order keys back in the order of the lines, as they stand before indexGroups, so
    // that more lines can be taken in. Uses two words a line of `scratch`.
    void orderKeysByLine(std::span<quint32> scratch);
    // After lines were taken in past the first `oldCount` (each starting after every old one in
    // the file) and the old lines `replaced` (ascending) lost their keys to them: the lines as a
    // load of the whole file numbers them (the new ones first, the replaced ones gone), the
    // groups numbered as those lines meet them (a group no line has any more gone). Returns
    // the names of the groups of lines with a group field, as a load's report lists them.
    QStringList renumberAfterAppend(size_t oldCount, std::span<const quint32> replaced);
    // The table of group spellings, made anew for the groups as they stand.
    void rebuildGroupSlots(size_t size);

    bool m_placesGiven = false;
    // The file as read; the next load reads into another buffer, so that a failed read leaves
    // this one whole.
    QByteArray m_file;
    // Resolved fields and group spellings made plain.
    std::vector<char> m_side;
    std::vector<Line> m_lines;
    // Most lines are shorter than 64 KiB and open no field with a quote: their fields follow one
    // another, one TAB apart, so each field's end (from the line's start) tells where it and the
    // next lie.
    PlainTable<quint16> m_fieldEnds;
    // Any other line's fields, each where it lies.
    std::vector<Range> m_wideFields;
    std::vector<Range> m_groups;
    // Open addressing over the groups, at most half full: the high half of a slot is a part of
    // the spelling's hash, the low half the group's number plus one (0 is a free slot).
    std::vector<quint64> m_groupSlots;
    // The groups of spellings of up to 16 bytes met lately, by their bytes as two words: a
    // file has few groups, and most lines find theirs here without a hash or a probe.
    struct GroupMemo {
        quint64 head = 0;
        quint64 tail = 0;
        quint32 sizePlusOne = 0; // 0: free
        quint32 group = 0;
    };
    std::array<GroupMemo, 256> m_groupMemo{};
    std::vector<quint32> m_groupLineStart;
    std::vector<quint32> m_groupLines;
    // Beside m_groupLines, each line's order key as one number, so that a group's keys compare
    // in one pass over adjacent memory: an ASCII key of up to eight bytes, big-end first and
    // padded with zeros, orders as the number does; any other key is LongOrderKey and compared
    // as text. Until indexGroups the numbers stand in the order of the lines.
    std::vector<quint64> m_groupOrderKeys;
    static constexpr quint64 LongOrderKey = quint64{1} << 63;
    static quint64 orderKeyNumber(QByteArrayView key);
    // The same for a key read from this snapshot's texts.
    quint64 orderKeyNumberInPlace(QByteArrayView key) const;
};
