// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultsLoader.h"

#include "IofResultList.h"
#include "ReadStability.h"
#include "Utf8Text.h"

#include <QSet>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr QByteArrayView MarkerSettings("Settings");
// A key slot (0 is a free one): a mark that it is taken, three bits of the key's hash, and
// where the key is. For a line without quotes starting in the first 128 MiB of the file that is
// where the line starts, so that a look-up reads the key's bytes and nothing else; for any
// other line it is where the snapshot keeps the line. 27 bits reach past the end of a file four
// times the largest size, and past the last line of a file of twice that (every result line
// but the last takes two bytes or more).
constexpr quint32 SlotTaken = quint32{1} << 31;
constexpr quint32 SlotByLine = quint32{1} << 27;
constexpr quint32 SlotValue = SlotByLine - 1;
constexpr quint32 SlotTag = quint32{0x7} << 28;
static_assert(MaxResultsFileBytes <= SlotValue);

quint32 tagOf(quint64 hash) {
    return quint32(hash >> 61) << 28;
}

constexpr size_t FirstKeySlots = 1024;
// How many of the lines that hold a field's widest text are looked for at most: enough that a
// field whose widest text many lines share is seldom looked over again.
constexpr int CountedHolders = 16;
// Enough look-ups in flight to hide the wait for memory, few enough to stay in the cache.
constexpr size_t BatchLines = 32;
// The text is read from its end in stretches of about this many bytes, each cut into lines and
// fields in one pass from its start: small enough that its bytes are still in the cache when
// its lines are taken in, from the last to the first.
constexpr qsizetype StretchBytes = 64 * 1024;

// Cuts the bytes [from, to) of `base` into lines at every CR and at every LF (so a CR LF leaves
// an empty line between them; an empty line holds nothing to read, and is left out), and writes
// the field ends of each line that holds no NUL, no field that opens with a quote, and is
// shorter than 64 KiB to
// `ends`, as SplitIntoFieldEnds would: line(start, size, ends of the line, or null for one that
// needs the quoting rule) for each line, in order. One pass over the bytes, sixteen at a time
// where the processor can. At most one end is written per byte of a line shorter than 64 KiB
// and one more per line, none past 64 KiB into a line.
template <typename Line>
void scanStretch(const char* base, quint32 from, quint32 to, quint16* ends, Line line) {
    quint32 lineStart = from;
    quint16* out = ends;
    quint16* lineEnds = ends;
    bool plain = true;
    auto special = [&](quint32 at) {
        switch (base[at]) {
        case '\t':
            if (at - lineStart <= 0xFFFF)
                *out++ = quint16(at - lineStart);
            return;
        case '"':
            // Only a quote that opens a field quotes it; any other is a character like the rest.
            if (at == lineStart || base[at - 1] == '\t')
                plain = false;
            return;
        case '\0':
            plain = false;
            return;
        case '\n':
        case '\r':
            break;
        default:
            return;
        }
        if (const quint32 size = at - lineStart; size > 0) {
            if (plain && size <= 0xFFFF) {
                *out++ = quint16(size);
                line(lineStart, size, lineEnds, out);
            } else {
                line(lineStart, size, nullptr, nullptr);
            }
        }
        out = lineEnds = plain ? out : lineEnds;
        plain = true;
        lineStart = at + 1;
    };
    quint32 i = from;
#if defined(__SSE2__)
    // TAB, LF, CR and NUL are the only bytes below 14 that matter; the few other control
    // characters are passed over by `special`.
    const __m128i belowBreaks = _mm_set1_epi8(13);
    const __m128i quotes = _mm_set1_epi8('"');
    const __m128i tabs = _mm_set1_epi8('\t');
    for (; i + 16 <= to; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(chunk, belowBreaks), chunk),
                                          _mm_cmpeq_epi8(chunk, quotes));
        const auto all = unsigned(_mm_movemask_epi8(hits));
        if (!all)
            continue;
        const auto cuts = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tabs)));
        // Most sixteen bytes hold TABs and nothing else of note, well within 64 KiB of their
        // line's start.
        if (all == cuts && i + 16 - lineStart <= 0xFFFF) {
            const quint32 offset = i - lineStart;
            for (unsigned bits = cuts; bits; bits &= bits - 1)
                *out++ = quint16(offset + quint32(std::countr_zero(bits)));
            continue;
        }
        for (unsigned bits = all; bits; bits &= bits - 1)
            special(i + quint32(std::countr_zero(bits)));
    }
#endif
    for (; i < to; ++i) {
        const auto c = uchar(base[i]);
        if (c <= 13 || c == '"')
            special(i);
    }
    if (lineStart < to) {
        const quint32 size = to - lineStart;
        if (plain && size <= 0xFFFF) {
            *out++ = quint16(size);
            line(lineStart, size, lineEnds, out);
        } else {
            line(lineStart, size, nullptr, nullptr);
        }
    }
}

} // namespace

ResultsLoader::ResultsLoader()
    : m_snapshot(std::make_shared<ResultsSnapshot>()),
      m_resultList(std::make_shared<ResultListReader>()) {}

LoadReport ResultsLoader::load(const QString& path, int firstMeasuredField) {
    return load(path, firstMeasuredField, nullptr, nullptr);
}

LoadReport ResultsLoader::load(const QString& path, int firstMeasuredField, ReadStability* memory,
                               ReadHold* hold) {
    ResultsFileRead read = memory
                               ? ReadConfirmedResultsBytes(path, m_spare, readConfirmation(*memory))
                               : ReadResultsBytes(path, m_spare);
    return loadRead(std::move(read), std::move(m_spare), firstMeasuredField, memory, hold);
}

ReadConfirmation ResultsLoader::readConfirmation(const ReadStability& memory) const {
    ReadConfirmation confirmation = memory.confirmation();
    // Before the first load nothing is shown; a list's shown lines are not its bytes.
    if (!m_haveLast)
        confirmation.shown = QByteArray();
    else if (m_unconfirmed) {
        // What is shown may be a writer's half-done work: the file is confirmed from nothing.
        confirmation.shown = QByteArray();
        confirmation.previous.reset();
    } else if (!m_lastFromList)
        confirmation.shown = m_snapshot->m_file;
    confirmation.shownVersion = m_fileVersion;
    if (m_haveLast)
        confirmation.validators = m_lastValidators;
    confirmation.listReader = m_resultList;
    return confirmation;
}

LoadReport ResultsLoader::loadRead(ResultsFileRead read, QByteArray bytes, int firstMeasuredField,
                                   ReadStability* memory, ReadHold* hold) {
    const SourceValidators validators = read.validators;
    const bool unconfirmed = read.unconfirmed;
    ReadHold held = ReadHold::None;
    const bool unchanged = read.ok && read.unchanged;
    LoadReport report =
        unchanged
            ? loadUnchanged(read, std::move(bytes), firstMeasuredField, memory)
            : loadJudged(std::move(read), std::move(bytes), firstMeasuredField, memory, &held);
    if (hold)
        *hold = held;
    if (report.fileRead)
        m_unconfirmed = unconfirmed;
    // What a conditional request may ask about next is the body the snapshot holds in full: one
    // taken only in part (its unended last line held back) is asked for whole again.
    if (report.fileRead && !unchanged)
        m_lastValidators = held == ReadHold::None ? validators : SourceValidators();
    return report;
}

LoadReport ResultsLoader::loadUnchanged(ResultsFileRead& read, QByteArray bytes,
                                        int firstMeasuredField, ReadStability* memory) {
    m_spare = std::move(bytes);
    if (!m_haveLast) {
        LoadReport report;
        report.failure = ReadFailure::Changing;
        report.error = QStringLiteral("the source said it had not changed, and nothing was loaded");
        return report;
    }
    if (memory) {
        // Whole by what the server said of it: the rules for a writer caught mid-way were applied
        // when it was taken.
        read.wholeByItsOwnEnd = true;
        QByteArray none;
        memory->judge(read, none);
    }
    const int firstMeasured = std::max(firstMeasuredField, 0);
    if (firstMeasured >= m_lastFirstMeasured) {
        m_lastPath = Path::Unchanged;
        return lastReportFrom(firstMeasured);
    }
    // Fields measured that the last load left out: its own lines are loaded again whole.
    const bool fromList = m_lastFromList;
    QByteArray again = m_snapshot->m_file;
    LoadReport report = loadFrom(again, firstMeasured, false);
    m_lastFromList = fromList;
    return report;
}

LoadReport ResultsLoader::loadJudged(ResultsFileRead read, QByteArray bytes, int firstMeasuredField,
                                     ReadStability* memory, ReadHold* hold) {
    m_spare = std::move(bytes);
    const QByteArray& shown = m_snapshot->m_file;
    if (read.afterShown) {
        if (!m_haveLast || m_lastFromList || read.shownVersion != m_fileVersion) {
            // Compared with bytes the board no longer holds: what the file is cannot be told,
            // and the next poll reads it again.
            read = ResultsFileRead();
            read.failure = ReadFailure::Changing;
            read.error = QStringLiteral("the file was compared with bytes since replaced");
            m_spare.resize(0);
        } else if (ResultListHeadOpen(shown)) {
            // So short a start may yet turn out to open a result list: judged whole.
            m_spare.prepend(shown);
            read.afterShown = false;
        }
    }
    const bool resultList = read.ok && !read.afterShown && LooksLikeResultList(m_spare);
    read.wholeByItsOwnEnd = resultList || (read.ok && m_replacedWhole);
    if (resultList)
        read.lastLineUnended = false;
    // Bytes of another kind are refused for what they seem, whatever a writer may be doing.
    if (read.ok && !read.afterShown && !resultList) {
        if (std::optional<QString> why = NotAResultsFile(m_spare)) {
            if (hold)
                *hold = ReadHold::None;
            LoadReport report;
            report.failure = ReadFailure::Refused;
            report.error = *why;
            return report;
        }
    }
    const ReadHold held = memory ? memory->judge(read, m_spare, shown) : ReadHold::None;
    if (hold)
        *hold = held;
    if (!read.ok || held == ReadHold::Shrunk) {
        LoadReport report;
        report.failure = read.failure;
        report.error = read.error;
        return report;
    }
    if (resultList)
        return loadResultList(firstMeasuredField, memory, hold, std::move(read.list));

    if (read.afterShown)
        return loadAfterShown(read, std::max(firstMeasuredField, 0));
    m_lastFromList = false;
    return loadFrom(m_spare, firstMeasuredField, !read.beginsElsewhere);
}

LoadReport ResultsLoader::loadAfterShown(ResultsFileRead& read, int firstMeasured) {
    // The buffer of a whole read is let go once the reads no longer need one: the file's bytes
    // are held once, by the snapshot.
    if (m_spare.capacity() > 2 * m_spare.size() + (qsizetype{1} << 16))
        m_spare.squeeze();
    if (firstMeasured >= m_lastFirstMeasured) {
        if (m_spare.isEmpty()) {
            m_lastPath = Path::Unchanged;
            return lastReportFrom(firstMeasured);
        }
        // New lines after the old ones: the old text ended with a line feed (after a CR the new
        // bytes might begin with the LF of a CR LF, and an unended line might go on), and no one
        // holds the snapshot that the new lines will be added to.
        const QByteArrayView lastText = ResultsText(m_snapshot->m_file);
        if (!lastText.isEmpty() && lastText.back() == '\n' && m_snapshot.use_count() == 1)
            return buildAppended(m_spare, firstMeasured);
    }
    // Neither the same bytes nor lines to add to them: compared again, they would tell nothing.
    m_spare.prepend(m_snapshot->m_file);
    read.afterShown = false;
    m_lastFromList = false;
    return loadFrom(m_spare, firstMeasured, false);
}

LoadReport ResultsLoader::loadResultList(int firstMeasuredField, const ReadStability* memory,
                                         ReadHold* hold, std::shared_ptr<ResultListLines> read) {
    ResultListLines list = read ? std::move(*read) : m_resultList->convert(m_spare);
    if (list.outcome == ResultListOutcome::Converted) {
        m_lastFromList = true;
        LoadReport report = loadFrom(list.lines, firstMeasuredField);
        report.listLook = true;
        report.widestTexts = std::move(list.widestTexts);
        return report;
    }
    LoadReport report;
    report.error = list.reason;
    // Caught while its writer was at it, the list is whole at a later poll; one that stays
    // broken once the file has stood still is not being written, and is said to be broken.
    if (list.outcome == ResultListOutcome::Unfinished && memory && !memory->settled()) {
        report.failure = ReadFailure::Changing;
        if (hold)
            *hold = ReadHold::UnfinishedList;
        return report;
    }
    report.failure = ReadFailure::Refused;
    return report;
}

LoadReport ResultsLoader::loadBytes(const QByteArray& bytes, int firstMeasuredField,
                                    LinePlaces places) {
    // No more than a file may hold: the tables count on it.
    if (bytes.size() > MaxResultsFileBytes) {
        LoadReport report;
        report.failure = ReadFailure::TooLarge;
        report.error = TooLargeText(bytes.size(), MaxResultsFileBytes);
        return report;
    }
    QByteArray copy = bytes;
    m_lastFromList = places == LinePlaces::Given;
    m_lastValidators = SourceValidators();
    LoadReport report = loadFrom(copy, firstMeasuredField);
    if (report.fileRead)
        m_unconfirmed = false;
    return report;
}

LoadReport ResultsLoader::loadFrom(QByteArray& bytes, int firstMeasuredField, bool mayFollowLast) {
    const int firstMeasured = std::max(firstMeasuredField, 0);
    // A report measured from a field leaves the fields before it unmeasured: it serves a load
    // that measures from there or later, never from earlier.
    // Equal bytes of another kind of source are other lines: places counted or given.
    if (m_haveLast && m_snapshot->m_placesGiven != m_lastFromList)
        mayFollowLast = false;
    if (mayFollowLast && m_haveLast && firstMeasured >= m_lastFirstMeasured) {
        const QByteArray& last = m_snapshot->m_file;
        // The bytes themselves, not the file's times: those are coarse on some file systems.
        if (bytes.size() == last.size() &&
            std::memcmp(bytes.constData(), last.constData(), size_t(last.size())) == 0) {
            m_lastPath = Path::Unchanged;
            return lastReportFrom(firstMeasured);
        }
        // New lines after the old ones: the old text ended with a line feed (after a CR the new
        // bytes might begin with the LF of a CR LF, and an unended line might go on), and no
        // one holds the snapshot that the new lines will be added to.
        const QByteArrayView lastText = ResultsText(last);
        if (bytes.size() > last.size() && !lastText.isEmpty() && lastText.back() == '\n' &&
            m_snapshot.use_count() == 1 &&
            std::memcmp(bytes.constData(), last.constData(), size_t(last.size())) == 0)
            return buildAppended(QByteArrayView(bytes).sliced(last.size()), firstMeasured);
    }
    m_lastPath = Path::Whole;
    ResultsSnapshot& snapshot = snapshotFor(bytes);
    snapshot.m_placesGiven = m_lastFromList;
    LoadReport report = build(ResultsText(snapshot.m_file), firstMeasured);
    m_haveLast = true;
    m_lastReport = report;
    m_lastFirstMeasured = firstMeasured;
    return report;
}

LoadReport ResultsLoader::lastReportFrom(int firstMeasured) const {
    LoadReport report = m_lastReport;
    if (firstMeasured > m_lastFirstMeasured) {
        std::vector<int>& widest = report.widestFields;
        // Measured only when some line has a field from there on; then as long as before.
        if (widest.size() <= size_t(firstMeasured))
            widest.clear();
        else
            std::fill(widest.begin(), widest.begin() + firstMeasured, 0);
    }
    return report;
}

LoadReport ResultsLoader::buildAppended(QByteArrayView after, int firstMeasured) {
    ResultsSnapshot& snapshot = *m_snapshot;
    const LoadReport last = lastReportFrom(firstMeasured);
    const auto oldSize = quint32(snapshot.m_file.size());
    const size_t oldCount = snapshot.m_lines.size();
    // Every old offset keeps its byte.
    snapshot.m_file.append(after);
    fileChanged();
    const QByteArrayView text = ResultsText(snapshot.m_file);
    const qsizetype markSize = snapshot.m_file.size() - text.size();

    m_appending = true;
    m_oldLineCount = quint32(oldCount);
    m_appendFrom = oldSize;
    m_replacedLines.clear();
    LoadReport added;
    added.fileRead = true;
    takeLines(text, oldSize - markSize, added, firstMeasured);
    m_appending = false;
    std::sort(m_replacedLines.begin(), m_replacedLines.end());

    // A replaced line may have been the only one that held the widest text of a field: then
    // only measuring every line again tells the widest of those that stay. So that a field
    // whose widest text many lines share (a time) does not cost that at every replaced line,
    // the loader keeps, for each field, a few of the lines that hold it counted (fewer than
    // hold it, never more): lines are looked for again only once as many were replaced.
    const size_t newCount = snapshot.m_lines.size();
    std::vector<int> widest = last.widestFields;
    if (widest.size() < added.widestFields.size())
        widest.resize(added.widestFields.size(), 0);
    m_widestHolders.resize(widest.size(), UnknownHolders);
    auto units = [&](size_t at, size_t d) {
        const size_t display = size_t(std::clamp<qsizetype>(
            qsizetype(snapshot.m_lines[at].fieldCount) - 4, 0, MaxFieldCount));
        if (d >= display)
            return -1;
        const QByteArrayView shown = snapshot.storedField(at, qsizetype(d) + 4);
        // No text has more units than bytes: one shorter than the widest is not decoded.
        return shown.size() < widest[d] ? 0 : int(DecodedLength(shown));
    };
    for (size_t d = size_t(firstMeasured); d < widest.size(); ++d) {
        const int lastWidest = d < last.widestFields.size() ? last.widestFields[d] : -1;
        const int addedWidest = d < added.widestFields.size() ? added.widestFields[d] : -1;
        widest[d] = std::max({widest[d], lastWidest, addedWidest});
        int newHolders = 0;
        for (size_t at = oldCount; at < newCount; ++at)
            newHolders += units(at, d) == widest[d];
        if (addedWidest > lastWidest) {
            m_widestHolders[d] = newHolders;
            continue;
        }
        int lost = 0;
        for (const quint32 gone : m_replacedLines)
            lost += units(gone, d) == lastWidest;
        int& holders = m_widestHolders[d];
        if (lost > 0 && (holders == UnknownHolders || holders <= lost)) {
            // The old lines that stay (the replaced ones are marked by now), up to a few.
            holders = 0;
            for (size_t at = 0; at < oldCount && holders < CountedHolders; ++at)
                holders += !snapshot.m_lines[at].replaced && units(at, d) == lastWidest;
        } else if (holders != UnknownHolders) {
            holders -= lost;
        }
        if (holders == 0 && addedWidest < lastWidest) {
            m_lastPath = Path::Whole;
            snapshot.clear();
            LoadReport report = build(text, firstMeasured);
            m_lastReport = report;
            m_lastFirstMeasured = firstMeasured;
            return report;
        }
        if (holders != UnknownHolders)
            holders += newHolders;
    }

    // The new lines were taken in from the last back: kept in the file's order, the keys held
    // by where a line is kept move with them, found before any moves.
    const size_t count = snapshot.m_lines.size();
    std::vector<std::pair<size_t, quint32>> moved;
    const size_t mask = m_keySlots.size() - 1;
    for (size_t at = oldCount; at < count; ++at) {
        if (keySlotFor(quint32(at), 0) & SlotByLine) {
            const quint32 held = SlotByLine | quint32(at);
            size_t slot = HashBytes(snapshot.storedField(at, 0)) & mask;
            while (m_keySlots[slot] && (m_keySlots[slot] & (SlotByLine | SlotValue)) != held)
                slot = (slot + 1) & mask;
            if (m_keySlots[slot])
                moved.emplace_back(slot, quint32(oldCount + count - 1 - at));
        }
    }
    snapshot.reverseFrom(oldCount);
    for (const auto& [slot, at] : moved)
        m_keySlots[slot] = (m_keySlots[slot] & ~SlotValue) | at;

    LoadReport report;
    report.fileRead = true;
    report.resultGroupNames = snapshot.takeAppended(oldCount, m_replacedLines);

    // The new lines were met first, from the end of the file.
    report.groupLineNames = added.groupLineNames;
    const QSet<QString> named(added.groupLineNames.begin(), added.groupLineNames.end());
    for (const QString& name : last.groupLineNames)
        if (!named.contains(name))
            report.groupLineNames.append(name);
    report.settingsLines = added.settingsLines + last.settingsLines;
    report.occurringFields = std::max(added.occurringFields, last.occurringFields);
    report.widestFields = widest;
    report.fieldCount = std::max(report.occurringFields, 1);
    report.resultLineCount = snapshot.lineCount();

    m_lastPath = Path::Appended;
    m_lastReport = report;
    m_lastFirstMeasured = firstMeasured;
    return report;
}

quint32 ResultsLoader::oldLineAt(quint32 offset) const {
    // The snapshot keeps its lines in the file's order: their starts rise.
    const auto& lines = m_snapshot->m_lines;
    const auto end = lines.begin() + qsizetype(m_oldLineCount);
    const auto at = std::lower_bound(
        lines.begin(), end, offset,
        [](const ResultsSnapshot::Line& line, quint32 wanted) { return line.text < wanted; });
    return quint32(at - lines.begin());
}

ResultsSnapshot& ResultsLoader::snapshotFor(QByteArray& bytes) {
    // A snapshot that someone still holds stays as it is; otherwise its storage is reused.
    if (m_snapshot.use_count() > 1)
        m_snapshot = std::make_shared<ResultsSnapshot>();
    m_snapshot->clear();
    std::swap(m_snapshot->m_file, bytes);
    fileChanged();
    return *m_snapshot;
}

void ResultsLoader::clear() {
    const quint64 version = m_fileVersion;
    *this = ResultsLoader();
    m_fileVersion = version + 1;
}

LoadReport ResultsLoader::build(QByteArrayView text, int firstMeasuredField) {
    ResultsSnapshot& snapshot = *m_snapshot;

    // Capacity only: pages that no line reaches are never touched. Lines of a real file are
    // far longer than 32 bytes; more lines grow the tables as they come.
    ReserveWithRoom(snapshot.m_lines, size_t(text.size()) / 32 + 16);
    ReserveWithRoom(snapshot.m_fieldEnds, size_t(text.size()) / 8 + size_t(StretchBytes) + 0x10004);
    // As large as the last load needed: a poll of a file that did not shrink much grows nothing.
    m_keySlots.assign(std::max<size_t>(m_keySlots.size(), FirstKeySlots), 0);
    // Counted again when it matters.
    m_widestHolders.clear();

    LoadReport report;
    report.fileRead = true;
    takeLines(text, 0, report, std::max(firstMeasuredField, 0));
    // Every key is looked up by now. The lines were taken in from the last back: kept in the
    // file's order, and the key table, which stays for lines appended later, with them.
    const auto count = quint32(snapshot.m_lines.size());
    snapshot.reverseFrom(0);
    for (quint32& slot : m_keySlots)
        if (slot & SlotByLine)
            slot = (slot & ~SlotValue) | (count - 1 - (slot & SlotValue));
    snapshot.indexGroups(0);

    report.fieldCount = std::max(report.occurringFields, 1);
    report.resultLineCount = snapshot.lineCount();
    return report;
}

void ResultsLoader::takeLines(QByteArrayView text, qsizetype from, LoadReport& report,
                              int firstMeasured) {
    ResultsSnapshot& snapshot = *m_snapshot;
    QSet<QString> groupLineSpellings;
    m_groupNamed.assign(m_groupNamed.size(), false);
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
    const char* const base = text.data();
    for (qsizetype stretchEnd = text.size(); stretchEnd > from;) {
        // The stretch begins after the last line break before its nominal start, so that no
        // line is cut in two. (`from` follows a line break.)
        qsizetype stretchStart = from;
        if (stretchEnd - from > StretchBytes) {
            const qsizetype nominal = stretchEnd - StretchBytes;
            const char* feed = LastByteBefore(base + from, '\n', nominal - from);
            stretchStart = feed ? feed - base + 1 : from;
            if (const char* cr = LastByteBefore(base + stretchStart, '\r', nominal - stretchStart))
                stretchStart = cr - base + 1;
        }
        // Lines wholly after the nominal start have at most one end per byte and one more each;
        // the one across it, at most 64 Ki + 1. The ends go straight to the snapshot's table,
        // past those taken in so far.
        const size_t stretchFirst = ends.size();
        ends.resize(stretchFirst +
                    size_t(std::min<qsizetype>(stretchEnd - stretchStart, StretchBytes + 0x10001)) +
                    2);
        m_stretchLines.clear();
        quint16* const scratch = ends.data();
        quint16* last = scratch + stretchFirst;
        scanStretch(base, quint32(stretchStart), quint32(stretchEnd), scratch + stretchFirst,
                    [&](quint32 start, quint32 size, const quint16* first, quint16* after) {
                        m_stretchLines.push_back({start, size, first ? quint32(first - scratch) : 0,
                                                  first ? quint32(after - first) : NeedsQuoting});
                        if (first)
                            last = after;
                    });
        // A line that needs the quoting rule, and any taken in without a look-up, leaves its
        // ends unused; a split with the quoting rule may append after these.
        ends.resize(size_t(last - scratch));
        stretchEnd = stretchStart;

        for (auto scanned = m_stretchLines.rbegin(); scanned != m_stretchLines.rend(); ++scanned) {
            PendingLine pending;
            const QByteArrayView whole = text.sliced(scanned->start, scanned->size);
            pending.whole = whole;
            // Most lines hold no NUL and open no field with a quote: their field ends are in the
            // snapshot's table already.
            if (scanned->count != NeedsQuoting) {
                const size_t first = scanned->first;
                auto field = [&](size_t f) {
                    const quint16 begin = f == 0 ? 0 : ends[first + f - 1] + 1;
                    return whole.sliced(begin, ends[first + f] - begin);
                };
                pending.adjoining = true;
                pending.first = quint32(first);
                const Taken taken = take(scanned->count, field, false, pending);
                if (taken != Taken::NotPlain)
                    continue;
            }
            pending.adjoining = false;
            pending.first = quint32(m_pieces.size());
            pending.sideBegin = quint32(m_side.size());
            SplitDelimitedBytesByRule(whole, FieldDelimiter.toLatin1(), m_pieces, m_side);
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
        }
    }
    takeBatch(report, firstMeasured);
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
        if (const quint32 held = m_keySlots[slot]) {
            // A key met nearer the end of the file has the line that counts: a line met before
            // in this load, or, of lines appended, a new line that replaces an old one.
            if (!m_appending)
                continue;
            const quint32 value = held & SlotValue;
            quint32 old = value;
            if (held & SlotByLine) {
                if (value >= m_oldLineCount)
                    continue;
            } else {
                if (value >= m_appendFrom)
                    continue;
                old = oldLineAt(value);
            }
            snapshot.m_lines[old].replaced = true;
            m_replacedLines.push_back(old);
        } else if (2 * (size_t(snapshot.lineCount()) + 1) > m_keySlots.size()) {
            // At most half full, so that a probe ends soon (and always ends): a fuller table
            // makes a file of many lines wait on memory far more than it saves.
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
            const size_t group = snapshot.m_lines[counted].group;
            if (m_groupNamed.size() <= group)
                m_groupNamed.resize(group + 1, false);
            if (!m_groupNamed[group]) {
                m_groupNamed[group] = true;
                report.resultGroupNames.append(
                    DecodePlain(snapshot.text(snapshot.m_groups[group])));
            }
        }
        if (line.displayFields > firstMeasured) {
            if (report.widestFields.size() < size_t(line.displayFields))
                report.widestFields.resize(size_t(line.displayFields), 0);
            for (int d = firstMeasured; d < line.displayFields; ++d) {
                const QByteArrayView shown = snapshot.storedField(counted, d + 4);
                int& widest = report.widestFields[size_t(d)];
                // A text has no more units than bytes: one no longer than the widest is passed
                // over unread.
                if (shown.size() > widest)
                    widest = std::max(widest, int(DecodedLength(shown)));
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
            if (SameBytes(snapshot.storedField(held & SlotValue, 0), key))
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
    for (quint32 line = 0; line < quint32(snapshot.m_lines.size()); ++line) {
        // A replaced line has no key of its own.
        if (snapshot.m_lines[line].replaced)
            continue;
        const quint64 hash = HashBytes(snapshot.storedField(line, 0));
        size_t slot = hash & mask;
        while (m_keySlots[slot])
            slot = (slot + 1) & mask;
        m_keySlots[slot] = keySlotFor(line, hash);
    }
}
