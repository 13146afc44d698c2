#include "ResultsLoader.h"

#include "ReadStability.h"
#include "Utf8Text.h"

#include <QSet>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr QByteArrayView MarkerSettings("Settings");
// A key slot (0 is a free one): a mark that it is taken, five bits of the key's hash, and where
// the key is. For a line without quotes that is where the line starts in the file, so that a
// look-up reads the key's bytes and nothing else; for any other line it is the line's number.
// 25 bits reach past the end of a file of the largest size, and past its last line.
constexpr quint32 SlotTaken = quint32{1} << 31;
constexpr quint32 SlotByLine = quint32{1} << 25;
constexpr quint32 SlotValue = SlotByLine - 1;
constexpr quint32 SlotTag = quint32{0x1F} << 26;

quint32 tagOf(quint64 hash) {
    return quint32(hash >> 59) << 26;
}

constexpr size_t FirstKeySlots = 1024;
// Enough look-ups in flight to hide the wait for memory, few enough to stay in the cache.
constexpr size_t BatchLines = 32;

} // namespace

ResultsLoader::ResultsLoader() : m_snapshot(std::make_shared<ResultsSnapshot>()) {}

LoadReport ResultsLoader::load(const QString& path, int firstMeasuredField) {
    return load(path, firstMeasuredField, nullptr, nullptr);
}

LoadReport ResultsLoader::load(const QString& path, int firstMeasuredField, ReadStability* memory,
                               ReadHold* hold) {
    ResultsFileRead read = ReadResultsBytes(path, m_spare);
    const ReadHold held = memory ? memory->judge(read, m_spare) : ReadHold::None;
    if (hold)
        *hold = held;
    if (!read.ok || held == ReadHold::Shrunk) {
        LoadReport report;
        report.failure = read.failure;
        report.error = read.error;
        return report;
    }
    return build(ResultsText(snapshotFor(m_spare).m_file), firstMeasuredField);
}

LoadReport ResultsLoader::loadBytes(const QByteArray& bytes, int firstMeasuredField) {
    // No more than a file may hold: the tables count on it.
    if (bytes.size() > MaxResultsFileBytes) {
        LoadReport report;
        report.failure = ReadFailure::TooLarge;
        report.error = QStringLiteral("the text is too large");
        return report;
    }
    QByteArray copy = bytes;
    return build(ResultsText(snapshotFor(copy).m_file), firstMeasuredField);
}

ResultsSnapshot& ResultsLoader::snapshotFor(QByteArray& bytes) {
    // A snapshot that someone still holds stays as it is; otherwise its storage is reused.
    if (m_snapshot.use_count() > 1)
        m_snapshot = std::make_shared<ResultsSnapshot>();
    m_snapshot->clear();
    std::swap(m_snapshot->m_file, bytes);
    return *m_snapshot;
}

void ResultsLoader::clear() {
    *this = ResultsLoader();
}

LoadReport ResultsLoader::build(QByteArrayView text, int firstMeasuredField) {
    ResultsSnapshot& snapshot = *m_snapshot;

    // Capacity only: pages that no line reaches are never touched. Lines of a real file are
    // far longer than 32 bytes; more lines grow the tables as they come.
    snapshot.m_lines.reserve(size_t(text.size()) / 32 + 16);
    snapshot.m_fieldEnds.reserve(size_t(text.size()) / 8 + 16);
    // As large as the last load needed: a poll of a file that did not shrink much grows nothing.
    m_keySlots.assign(std::max<size_t>(m_keySlots.size(), FirstKeySlots), 0);

    LoadReport report;
    report.fileRead = true;
    QSet<QString> groupLineSpellings;
    m_groupNamed.assign(m_groupNamed.size(), false);
    const int firstMeasured = std::max(firstMeasuredField, 0);
    auto& ends = snapshot.m_fieldEnds;

    m_batch.clear();
    m_pieces.clear();
    m_side.resize(0);

    // A line split into `count` fields, field(f) giving each: passed over, read as a group or
    // Settings line, or made to wait for its key's look-up. Nothing is done with a line whose
    // compared fields are not plain UTF-8: the caller splits it again with them made plain.
    enum class Taken { PassedOver, Waiting, NotPlain };
    auto take = [&](size_t count, auto field, bool plain, PendingLine pending) {
        // An empty line, or a "0" with nothing after it, holds nothing to read: passed over.
        if (count == 0)
            return Taken::PassedOver;
        const QByteArrayView key = field(0);
        if (key.size() == 1 && key.front() == '0') {
            if (count < 2)
                return Taken::PassedOver;
            if (field(1) == MarkerSettings) {
                QStringList fields;
                for (size_t f = 0; f < count; ++f)
                    fields.append(DecodePlain(field(f)));
                report.settingsLines.append(fields);
            } else {
                const QString name = DecodePlain(field(1));
                if (!groupLineSpellings.contains(name)) {
                    groupLineSpellings.insert(name);
                    report.groupLineNames.append(name);
                }
            }
            return Taken::PassedOver;
        }
        // Key and order key are compared rather than shown: two spellings of one broken
        // character must be one text. (The snapshot sees to the group's.)
        if (!plain && (!IsPlainUtf8Quick(key) || (count > 2 && !IsPlainUtf8Quick(field(2)))))
            return Taken::NotPlain;
        pending.count = quint32(count);
        pending.keyHash = HashBytes(key);
        pending.displayFields = int(std::clamp<qsizetype>(qsizetype(count) - 4, 0, MaxFieldCount));
        report.occurringFields = std::max(report.occurringFields, pending.displayFields);
#if defined(__GNUC__)
        __builtin_prefetch(&m_keySlots[pending.keyHash & (m_keySlots.size() - 1)]);
#endif
        m_batch.push_back(pending);
        if (m_batch.size() == BatchLines)
            takeBatch(report, firstMeasured);
        return Taken::Waiting;
    };

    // From the last line to the first: the line nearest the end has each key.
    ForEachLineBackwards(text, [&](QByteArrayView whole) {
        PendingLine pending;
        pending.whole = whole;
        // Most lines hold no quote and no NUL: their fields are split straight into the
        // snapshot's table of field ends. A line that waits keeps them there (a replaced one
        // leaves them unused); any other gives them back.
        if (whole.size() <= 0xFFFF) {
            const size_t first = ends.size();
            // Room for as many fields as the line can have, left uncleared: the split writes
            // the ends it finds, and the rest is cut off again below.
            ends.resize(first + size_t(whole.size()) + 1);
            const qsizetype split =
                SplitIntoFieldEnds(whole, FieldDelimiter.toLatin1(), ends.data() + first);
            ends.resize(first + size_t(std::max<qsizetype>(split, 0)));
            if (split >= 0) {
                auto field = [&](size_t f) {
                    const quint16 begin = f == 0 ? 0 : ends[first + f - 1] + 1;
                    return whole.sliced(begin, ends[first + f] - begin);
                };
                pending.adjoining = true;
                pending.first = quint32(first);
                const Taken taken = take(size_t(split), field, false, pending);
                if (taken == Taken::Waiting)
                    return;
                ends.resize(first);
                if (taken == Taken::PassedOver)
                    return;
            }
        }
        pending.adjoining = false;
        pending.first = quint32(m_pieces.size());
        pending.sideBegin = quint32(m_side.size());
        SplitDelimitedBytes(whole, FieldDelimiter.toLatin1(), m_pieces, m_side);
        // Compared fields made plain, in the side buffer with the resolved ones.
        for (const size_t f : {size_t(0), size_t(2)}) {
            if (pending.first + f >= m_pieces.size())
                break;
            FieldPiece& p = m_pieces[pending.first + f];
            const QByteArrayView bytes =
                (p.resolved ? QByteArrayView(m_side) : whole).sliced(p.begin, p.size);
            if (IsPlainUtf8Quick(bytes))
                continue;
            const QByteArray plain = DecodePlain(bytes).toUtf8();
            p = {quint32(m_side.size()), quint32(plain.size()), true};
            m_side.append(plain);
        }
        pending.sideSize = quint32(m_side.size()) - pending.sideBegin;
        const size_t count = m_pieces.size() - pending.first;
        auto field = [&](size_t f) {
            const FieldPiece& p = m_pieces[pending.first + f];
            return (p.resolved ? QByteArrayView(m_side) : whole).sliced(p.begin, p.size);
        };
        if (take(count, field, true, pending) != Taken::Waiting) {
            m_pieces.resize(pending.first);
            m_side.resize(pending.sideBegin);
        }
    });
    takeBatch(report, firstMeasured);
    snapshot.indexGroups();

    report.fieldCount = std::max(report.occurringFields, 1);
    report.resultLineCount = snapshot.lineCount();
    return report;
}

void ResultsLoader::takeBatch(LoadReport& report, int firstMeasured) {
    ResultsSnapshot& snapshot = *m_snapshot;
#if defined(__GNUC__)
    // The slots are at hand by now; the keys they may hold are fetched all together too, before
    // any is compared.
    const size_t mask = m_keySlots.size() - 1;
    for (const PendingLine& line : m_batch) {
        for (size_t slot = line.keyHash & mask; m_keySlots[slot]; slot = (slot + 1) & mask) {
            const quint32 held = m_keySlots[slot];
            if ((held & SlotTag) == tagOf(line.keyHash) && !(held & SlotByLine))
                __builtin_prefetch(snapshot.m_file.constData() + (held & SlotValue));
        }
    }
#endif
    for (const PendingLine& line : m_batch) {
        const QByteArrayView key =
            line.adjoining ? line.whole.first(snapshot.m_fieldEnds[line.first])
                           : (m_pieces[line.first].resolved ? QByteArrayView(m_side) : line.whole)
                                 .sliced(m_pieces[line.first].begin, m_pieces[line.first].size);
        size_t slot = keySlot(key, line.keyHash);
        // A key met nearer the end of the file has the line that counts.
        if (m_keySlots[slot])
            continue;
        // At most half full, so that a probe ends soon (and always ends): a fuller table makes
        // a file of many lines wait on memory far more than it saves.
        if (2 * (size_t(snapshot.lineCount()) + 1) > m_keySlots.size()) {
            growKeySlots();
            slot = keySlot(key, line.keyHash);
        }
        const quint32 counted =
            line.adjoining
                ? snapshot.takeAdjoining(line.whole, line.first, line.count)
                : snapshot.append(
                      line.whole,
                      std::span<const FieldPiece>(m_pieces).subspan(line.first, line.count),
                      QByteArrayView(m_side).sliced(line.sideBegin, line.sideSize), line.sideBegin);
        m_keySlots[slot] = keySlotFor(counted, line.keyHash);

        // A line without a group field reads as in the group of the empty name, but does not
        // bring that name to the group list.
        if (line.count >= 2) {
            const auto group = size_t(snapshot.groupOf(counted));
            if (m_groupNamed.size() <= group)
                m_groupNamed.resize(group + 1, false);
            if (!m_groupNamed[group]) {
                m_groupNamed[group] = true;
                report.resultGroupNames.append(snapshot.groupName(int(group)));
            }
        }
        if (line.displayFields > firstMeasured) {
            if (report.widestFields.size() < size_t(line.displayFields))
                report.widestFields.resize(size_t(line.displayFields), 0);
            for (int d = firstMeasured; d < line.displayFields; ++d) {
                const QByteArrayView shown = snapshot.field(counted, d + 4);
                const qsizetype units =
                    IsPlainUtf8(shown) ? Utf16Length(shown) : DecodePlain(shown).size();
                int& widest = report.widestFields[size_t(d)];
                widest = std::max(widest, int(units));
            }
        }
    }
    m_batch.clear();
    m_pieces.clear();
    m_side.resize(0);
}

size_t ResultsLoader::keySlot(QByteArrayView key, quint64 hash) const {
    const ResultsSnapshot& snapshot = *m_snapshot;
    const QByteArrayView file(snapshot.m_file);
    const size_t mask = m_keySlots.size() - 1;
    size_t slot = hash & mask;
    for (; m_keySlots[slot]; slot = (slot + 1) & mask) {
        const quint32 held = m_keySlots[slot];
        if ((held & SlotTag) != tagOf(hash))
            continue;
        if (held & SlotByLine) {
            if (SameBytes(snapshot.field(held & SlotValue, 0), key))
                break;
            continue;
        }
        // The held key runs from the start of its line to the first TAB or the line's end; a
        // NUL ends it too, as it ends the text of the whole line.
        const qsizetype at = held & SlotValue;
        const qsizetype end = at + key.size();
        if (end <= file.size() && SameBytes(file.sliced(at, key.size()), key) &&
            (end == file.size() || file[end] == '\t' || file[end] == '\n' || file[end] == '\r' ||
             file[end] == '\0'))
            break;
    }
    return slot;
}

quint32 ResultsLoader::keySlotFor(quint32 line, quint64 hash) const {
    const ResultsSnapshot::Line& held = m_snapshot->m_lines[line];
    const quint32 where = !held.wide && held.text <= SlotValue ? held.text : SlotByLine | line;
    return SlotTaken | tagOf(hash) | where;
}

void ResultsLoader::growKeySlots() {
    const ResultsSnapshot& snapshot = *m_snapshot;
    m_keySlots.assign(2 * m_keySlots.size(), 0);
    const size_t mask = m_keySlots.size() - 1;
    for (quint32 line = 0; line < quint32(snapshot.lineCount()); ++line) {
        const quint64 hash = HashBytes(snapshot.field(line, 0));
        size_t slot = hash & mask;
        while (m_keySlots[slot])
            slot = (slot + 1) & mask;
        m_keySlots[slot] = keySlotFor(line, hash);
    }
}
