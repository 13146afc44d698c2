#pragma once

#include "DelimitedText.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

// The result lines of one load of the results file, as one value that never changes once
// made: one line per key (the line nearest the end of the file), newest first, each split into
// its fields once, and an index of the lines by the exact spelling of their group. Texts stay
// the UTF-8 of the file and are decoded only where they are shown, so a snapshot costs about as
// much memory as the lines it holds.
//
// Field 0 is the key, 1 the group, 2 the order key, 3 the place flag, 4 on the display fields.
// A short line reads as having empty fields past its end; a line without a group field is in
// the group of the empty name. Key, group and order key are plain UTF-8 (see Utf8Text.h), so
// that equal bytes are equal texts; the other fields are as the file wrote them, and decode
// alike whether decoded alone or with the whole file.
class ResultsSnapshot {
public:
    // The lines as they stand, newest first, each taken as a result line of its own: what a
    // load would make of them if every key were distinct. For tests and benchmarks.
    static ResultsSnapshot ofResultLines(const QStringList& lines);

    qsizetype lineCount() const { return qsizetype(m_lines.size()); }
    // The whole line as the file holds it.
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
        const NarrowRange r = m_narrowFields[l.firstField + size_t(f)];
        return {m_text.data() + l.text + r.begin, qsizetype(r.size)};
    }
    QString fieldText(qsizetype i, qsizetype f) const;
    // Field 3 is exactly "1": the line takes a place in its group.
    bool takesPlace(qsizetype i) const { return m_lines[size_t(i)].takesPlace; }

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

    struct Range {
        quint32 begin = 0;
        quint32 size = 0;
    };
    // A field of a line shorter than 64 KiB, from the line's start: most lines are.
    struct NarrowRange {
        quint16 begin = 0;
        quint16 size = 0;
    };
    struct Line {
        quint32 text = 0; // where the whole line starts in m_text; its resolved fields follow
        quint32 size = 0;
        quint32 firstField = 0; // into m_wideFields or m_narrowFields
        quint32 fieldCount = 0;
        quint32 group : 30 = 0;
        quint32 takesPlace : 1 = 0;
        quint32 wide : 1 = 0;
    };

    QByteArrayView text(Range r) const { return {m_text.data() + r.begin, qsizetype(r.size)}; }
    void clear();
    // Takes a result line in: the whole line, its fields (split from the line's start up to
    // its first NUL) and the texts of its resolved fields, which begin at `sideBase` of the
    // buffer that their pieces count from. Returns its number.
    quint32 append(QByteArrayView whole, std::span<const FieldPiece> pieces, QByteArrayView side,
                   quint32 sideBase);
    // The group of this spelling (a range of m_text), numbered anew when no line had it yet.
    quint32 groupFor(Range spelling);
    void indexGroups();

    std::vector<char> m_text;
    std::vector<Line> m_lines;
    std::vector<NarrowRange> m_narrowFields;
    std::vector<Range> m_wideFields;
    std::vector<Range> m_groups;
    // Open addressing over the groups, at most half full: the high half of a slot is a part of
    // the spelling's hash, the low half the group's number plus one (0 is a free slot).
    std::vector<quint64> m_groupSlots;
    std::vector<quint32> m_groupLineStart;
    std::vector<quint32> m_groupLines;
    // Beside m_groupLines, each line's order key as one number, so that a group's keys compare
    // in one pass over adjacent memory: an ASCII key of up to eight bytes, big-end first and
    // padded with zeros, orders as the number does; any other key is LongOrderKey and compared
    // as text.
    std::vector<quint64> m_groupOrderKeys;
    static constexpr quint64 LongOrderKey = quint64{1} << 63;
    static quint64 orderKeyNumber(QByteArrayView key);
};
