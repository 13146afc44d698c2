#include "ResultsLoader.h"

#include "Utf8Text.h"

#include <QSet>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr QByteArrayView MarkerSettings("Settings");
// A key slot: the top seven bits of the key's hash over the number of its line plus one (0 is
// a free slot). 25 bits number more lines than a file of the largest size can hold.
constexpr int SlotNumberBits = 25;
constexpr quint32 SlotNumberMask = (quint32{1} << SlotNumberBits) - 1;

quint32 tagOf(quint64 hash) {
    return quint32(hash >> 57) << SlotNumberBits;
}

// Key and order key: fields that are compared rather than shown.
constexpr size_t ComparedHere[] = {0, 2};
// Enough look-ups in flight to hide the wait for memory, few enough to stay in the cache.
constexpr size_t BatchLines = 32;
constexpr size_t FirstKeySlots = 1024;

} // namespace

ResultsLoader::ResultsLoader() : m_snapshot(std::make_shared<ResultsSnapshot>()) {}

LoadReport ResultsLoader::load(const QString& path, int firstMeasuredField) {
    const ResultsFileRead read = ReadResultsBytes(path, m_spare);
    if (!read.ok) {
        LoadReport report;
        report.failure = read.failure;
        report.error = read.error;
        return report;
    }
    return build(ResultsText(snapshotFor(m_spare).m_file), firstMeasuredField);
}

LoadReport ResultsLoader::loadBytes(const QByteArray& bytes, int firstMeasuredField) {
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
    const auto lineGuess = size_t(text.size()) / 32 + 16;
    snapshot.m_lines.reserve(lineGuess);
    snapshot.m_fieldEnds.reserve(size_t(text.size()) / 8 + 16);
    // As large as the last load needed: a poll of a file that did not shrink much grows nothing.
    m_keySlots.assign(std::max<size_t>(m_keySlots.size(), FirstKeySlots), 0);
    m_batch.clear();
    m_batchPieces.clear();
    m_batchSide.resize(0);

    LoadReport report;
    report.fileRead = true;
    QSet<QString> groupLineSpellings;
    m_groupNamed.assign(m_groupNamed.size(), false);
    const int firstMeasured = std::max(firstMeasuredField, 0);

    // From the last line to the first: the line nearest the end has each key.
    ForEachLineBackwards(text, [&](QByteArrayView whole) {
        // Split straight into the batch; a line that is no result line gives its pieces back.
        PendingLine pending;
        pending.whole = whole;
        pending.firstPiece = quint32(m_batchPieces.size());
        pending.sideBegin = quint32(m_batchSide.size());
        SplitDelimitedBytes(whole, FieldDelimiter.toLatin1(), m_batchPieces, m_batchSide);
        const FieldPiece* const pieces = m_batchPieces.data() + pending.firstPiece;
        const size_t pieceCount = m_batchPieces.size() - pending.firstPiece;
        auto field = [&](size_t f) {
            const FieldPiece& p = pieces[f];
            return (p.resolved ? QByteArrayView(m_batchSide) : whole).sliced(p.begin, p.size);
        };
        // An empty line, or a "0" with nothing after it, holds nothing to read: passed over.
        if (pieceCount == 0)
            return;
        const QByteArrayView first = field(0);
        if (first.size() == 1 && first.front() == '0') {
            if (pieceCount >= 2) {
                if (field(1) == MarkerSettings) {
                    QStringList fields;
                    for (size_t f = 0; f < pieceCount; ++f)
                        fields.append(DecodePlain(field(f)));
                    report.settingsLines.append(fields);
                } else {
                    const QString name = DecodePlain(field(1));
                    if (!groupLineSpellings.contains(name)) {
                        groupLineSpellings.insert(name);
                        report.groupLineNames.append(name);
                    }
                }
            }
            m_batchPieces.resize(pending.firstPiece);
            m_batchSide.resize(pending.sideBegin);
            return;
        }

        // Compared fields must be plain: two spellings of a broken character are one text.
        // (The snapshot sees to the group's, when it meets a spelling for the first time.)
        for (const size_t f : ComparedHere) {
            if (f >= pieceCount)
                break;
            const QByteArrayView bytes = field(f);
            if (IsPlainUtf8Quick(bytes))
                continue;
            const QByteArray plain = DecodePlain(bytes).toUtf8();
            m_batchPieces[pending.firstPiece + f] = {quint32(m_batchSide.size()),
                                                     quint32(plain.size()), true};
            m_batchSide.append(plain);
        }

        pending.pieceCount = quint32(pieceCount);
        pending.sideSize = quint32(m_batchSide.size()) - pending.sideBegin;
        pending.keyHash = HashBytes(field(0));
        pending.displayFields =
            int(std::clamp<qsizetype>(qsizetype(pieceCount) - 4, 0, MaxFieldCount));
        report.occurringFields = std::max(report.occurringFields, pending.displayFields);
#if defined(__GNUC__)
        __builtin_prefetch(&m_keySlots[pending.keyHash & (m_keySlots.size() - 1)]);
#endif
        m_batch.push_back(pending);
        if (m_batch.size() == BatchLines)
            takeBatch(report, firstMeasured);
    });
    takeBatch(report, firstMeasured);
    snapshot.indexGroups();

    report.fieldCount = std::max(report.occurringFields, 1);
    report.resultLineCount = snapshot.lineCount();
    return report;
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
        m_keySlots[slot] = tagOf(hash) | (line + 1);
    }
}

void ResultsLoader::takeBatch(LoadReport& report, int firstMeasured) {
    ResultsSnapshot& snapshot = *m_snapshot;
    for (const PendingLine& line : m_batch) {
        const size_t keyMask = m_keySlots.size() - 1;
        const std::span<const FieldPiece> pieces(m_batchPieces.data() + line.firstPiece,
                                                 line.pieceCount);
        auto field = [&](size_t f) {
            const FieldPiece& p = pieces[f];
            return (p.resolved ? QByteArrayView(m_batchSide) : line.whole).sliced(p.begin, p.size);
        };

        const QByteArrayView key = field(0);
        const quint32 tag = tagOf(line.keyHash);
        size_t slot = line.keyHash & keyMask;
        bool replaced = false;
        for (; m_keySlots[slot]; slot = (slot + 1) & keyMask) {
            const quint32 held = m_keySlots[slot];
            if ((held & ~SlotNumberMask) == tag &&
                SameBytes(snapshot.field(qsizetype((held & SlotNumberMask) - 1), 0), key)) {
                replaced = true;
                break;
            }
        }
        // A key met nearer the end of the file has the line that counts.
        if (replaced)
            continue;
        // At most three quarters full, so that a probe ends soon (and always ends); a slot's
        // tag spares most probes a look at the key itself.
        if (4 * (size_t(snapshot.lineCount()) + 1) > 3 * m_keySlots.size()) {
            growKeySlots();
            slot = line.keyHash & (m_keySlots.size() - 1);
            while (m_keySlots[slot])
                slot = (slot + 1) & (m_keySlots.size() - 1);
        }
        const quint32 counted = snapshot.append(
            line.whole, pieces, QByteArrayView(m_batchSide).sliced(line.sideBegin, line.sideSize),
            line.sideBegin);
        m_keySlots[slot] = tag | (counted + 1);

        // A line without a group field reads as in the group of the empty name, but does not
        // bring that name to the group list.
        if (pieces.size() >= 2) {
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
                const QByteArrayView shown = field(size_t(d) + 4);
                const qsizetype units =
                    IsPlainUtf8(shown) ? Utf16Length(shown) : DecodePlain(shown).size();
                int& widest = report.widestFields[size_t(d)];
                widest = std::max(widest, int(units));
            }
        }
    }
    m_batch.clear();
    m_batchPieces.clear();
    m_batchSide.resize(0);
}
