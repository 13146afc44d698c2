// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DelimitedText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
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
// A table that takes few lines at a time, such as one group's, takes a smaller part again
// (1 / roomPart of what is asked): the room of a small block is resident memory.
template <typename Table> void ReserveWithRoom(Table& table, size_t wanted, size_t roomPart = 2) {
    if (table.capacity() >= wanted)
        return;
    if (table.size() == 0)
        table = Table();
    table.reserve(wanted + wanted / roomPart);
}

// The place field 3 of a line gives where the source gives its own places: a whole number from
// 1 on, written in ASCII digits alone; 0 (no place) for anything else.
qint64 GivenPlace(QByteArrayView field);

class ResultsSnapshot;

// The lines of one group, newest first, by their numbers in the snapshot; a view over the
// snapshot's own table of the group, valid while the snapshot is.
class GroupLineNumbers {
public:
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = quint32;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = quint32;
        Iterator() = default;
        Iterator(const ResultsSnapshot* snapshot, const quint32* after)
            : m_snapshot(snapshot), m_after(after) {}
        quint32 operator*() const;
        Iterator& operator++() {
            --m_after;
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            --m_after;
            return was;
        }
        bool operator==(const Iterator& other) const { return m_after == other.m_after; }

    private:
        const ResultsSnapshot* m_snapshot = nullptr;
        // One past the next line's place in the group's table, which runs oldest first.
        const quint32* m_after = nullptr;
    };
    GroupLineNumbers() = default;
    GroupLineNumbers(const ResultsSnapshot* snapshot, std::span<const quint32> stored)
        : m_snapshot(snapshot), m_stored(stored) {}
    Iterator begin() const { return {m_snapshot, m_stored.data() + m_stored.size()}; }
    Iterator end() const { return {m_snapshot, m_stored.data()}; }
    size_t size() const { return m_stored.size(); }
    bool empty() const { return m_stored.empty(); }

private:
    const ResultsSnapshot* m_snapshot = nullptr;
    std::span<const quint32> m_stored;
};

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
//
// Inside, lines are kept in the order of the file, oldest first, and a line that a later one
// replaced stays where it was, marked: lines appended to the file then go after the others and
// change nothing that is held of them. Numbered newest first, as the snapshot shows them, a line
// is found from its place inside by the count of replaced lines after it.
class ResultsSnapshot {
public:
    // The lines as they stand, newest first, each taken as a result line of its own: what a
    // load would make of them if every key were distinct. For tests and benchmarks.
    static ResultsSnapshot ofResultLines(const QStringList& lines);

    qsizetype lineCount() const { return qsizetype(m_lines.size() - m_replaced.size()); }
    // The whole line as the file holds it (found again in the file: for tests and diagnostics).
    QString line(qsizetype i) const;
    QStringList lines() const;

    qsizetype fieldCount(qsizetype i) const { return m_lines[stored(i)].fieldCount; }
    // Field f of line i with its quotes resolved; empty past the line's last field.
    QByteArrayView field(qsizetype i, qsizetype f) const { return storedField(stored(i), f); }
    QString fieldText(qsizetype i, qsizetype f) const;
    // Field 3 is exactly "1": the line takes a place in its group.
    bool takesPlace(qsizetype i) const { return m_lines[stored(i)].takesPlace; }
    // The lines come from a source that gives its own places (a result list): field 3 holds
    // the place a line shows (GivenPlace), and the order key ranks the lines of a group as
    // the source ranks them. Otherwise the board counts the places: takesPlace and
    // smallerOrderKeys, or a line's number in its group's order.
    bool placesGiven() const { return m_placesGiven; }

    // Groups are numbered in the order the lines meet them, newest first.
    int groupOf(qsizetype i) const { return m_groupNumber[m_lines[stored(i)].group]; }
    int groupCount() const { return int(m_shownGroups.size()); }
    QByteArrayView groupSpelling(int g) const { return text(m_groups[m_shownGroups[size_t(g)]]); }
    QString groupName(int g) const;
    // The group spelt exactly so, or -1 when no line has it.
    int findGroup(QStringView name) const;
    // The lines of group g, newest first; none for a group that does not exist.
    GroupLineNumbers linesOfGroup(int g) const;

    // How many lines of line i's group have an order key that sorts before line i's: UTF-16
    // code unit by code unit, a proper prefix first. The place of a line that takes one is
    // this plus one.
    qsizetype smallerOrderKeys(qsizetype i) const;

private:
    friend class ResultsLoader;
    friend class GroupLineNumbers::Iterator;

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
        quint32 group : 29 = 0;
        // A line nearer the end of the file has its key.
        quint32 replaced : 1 = 0;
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
    // `sideBase` of the buffer that their pieces count from. Returns where it is kept.
    quint32 append(QByteArrayView whole, std::span<const FieldPiece> pieces, QByteArrayView side,
                   quint32 sideBase);
    // Takes in a result line whose `count` fields, split from its start, follow one another one
    // TAB apart and hold no resolved field: their ends were appended to m_fieldEnds from
    // `firstEnd` on. Returns where it is kept.
    quint32 takeAdjoining(QByteArrayView whole, size_t firstEnd, size_t count);
    // The group of this spelling, numbered anew when no line had it yet.
    quint32 groupFor(Range spelling);
    quint32 findOrAddGroup(Range spelling);
    // Where line i (newest first) is kept.
    size_t stored(qsizetype i) const {
        const size_t top = m_lines.size() - 1 - size_t(i);
        return m_replaced.empty() ? top : storedPast(top);
    }
    size_t storedPast(size_t top) const;
    // The number (newest first) of the line kept at `at`.
    quint32 numberOf(size_t at) const;
    QByteArrayView storedField(size_t at, qsizetype f) const {
        const Line& l = m_lines[at];
        if (size_t(f) >= l.fieldCount)
            return {};
        if (l.wide)
            return text(m_wideFields[l.firstField + size_t(f)]);
        const quint16* ends = m_fieldEnds.data() + l.firstField;
        const quint32 begin = f == 0 ? 0 : quint32(ends[f - 1]) + 1;
        return {m_file.constData() + l.text + begin, qsizetype(ends[f] - begin)};
    }
    // The lines taken in from `from` on came from the end of their text back, as the file is
    // read: they are put in the file's order.
    void reverseFrom(size_t from);
    // Enters the lines kept from `from` on in the tables of their groups, and numbers the groups
    // in the order the lines meet them.
    void indexGroups(size_t from);
    void numberGroups();
    // After lines were taken in from `oldCount` on (each starting after every old one in the
    // file, in the file's order) and the old lines `replaced` (ascending, marked) lost their
    // keys to them: the groups as a load of the whole file has them (a group no line has any
    // more without a number). Returns the names of the groups of lines with a group field, as a
    // load's report lists them.
    QStringList takeAppended(size_t oldCount, std::span<const quint32> replaced);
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
    // Each group's lines, oldest first, by where they are kept, and beside them each one's order
    // key as one number, so that a group's keys compare in one pass over adjacent memory: an
    // ASCII key of up to eight bytes, big-end first and padded with zeros, orders as the number
    // does; any other key is LongOrderKey and compared as text. A group keeps its tables as
    // lines come and go, however the groups are numbered.
    struct GroupTable {
        std::vector<quint32> lines;
        std::vector<quint64> orderKeys;
    };
    std::vector<GroupTable> m_groupTables;
    // The groups by their number, newest first, and each group's number (-1: no line has it).
    std::vector<quint32> m_shownGroups;
    std::vector<int> m_groupNumber;
    // Where the lines replaced by later ones are kept, ascending.
    std::vector<quint32> m_replaced;
    // The order keys of the lines not yet in their groups' tables, in the order of the lines.
    std::vector<quint64> m_newOrderKeys;
    static constexpr quint64 LongOrderKey = quint64{1} << 63;
    static quint64 orderKeyNumber(QByteArrayView key);
    // The same for a key read from this snapshot's texts.
    quint64 orderKeyNumberInPlace(QByteArrayView key) const;
};

inline quint32 GroupLineNumbers::Iterator::operator*() const {
    return m_snapshot->numberOf(*(m_after - 1));
}
