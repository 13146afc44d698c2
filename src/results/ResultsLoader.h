// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DelimitedText.h"
#include "ResultsFile.h"
#include "ResultsSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class ReadStability;
class ResultListReader;
enum class ReadHold;

// What one load found: whether the file could be read, and what the settings window needs to
// bring its group list and field grid up to date (ApplyLoad does that). The result lines
// themselves are the loader's snapshot.
struct LoadReport {
    bool fileRead = false;
    int fieldCount = 1;
    // The result lines the load kept (one per key); 0 when the read failed, though the lines of
    // the last good load stay where they were.
    qsizetype resultLineCount = 0;
    ReadFailure failure = ReadFailure::None;
    // For diagnostics; for ReadFailure::Refused, why, and for ReadFailure::TooLarge, the sizes,
    // in the operator's words.
    QString error;

    // The most display fields of any result line, a replaced one too (at most MaxFieldCount):
    // the fields that occur in the file.
    int occurringFields = 0;
    // The names of group lines ("0", name), each spelling once, in the order met from the end
    // of the file.
    QStringList groupLineNames;
    // The groups of the counted result lines that have a group field, each spelling once, in
    // the order met (newest first).
    QStringList resultGroupNames;
    // The fields of each Settings line ("0", "Settings", row, show, width, alignment, wrap),
    // from the last of the file to the first.
    QList<QStringList> settingsLines;
    // widestFields[d]: the longest text (in UTF-16 units) of display field d + 1 among the
    // counted lines, for the fields from the one the load was asked to measure from; 0 before
    // it and for a field no counted line has.
    std::vector<int> widestFields;
    // The lines were made of a result list: its Settings lines are the list's first look,
    // whose widths follow later exports as widths that came from loads do, and widestTexts
    // holds each display field's longest texts (see ResultListLines), to be measured in the
    // board's font.
    bool listLook = false;
    std::vector<QStringList> widestTexts;
};

// The grid never gets more display-field rows than this, however many fields a line has: a
// line of millions of TABs would otherwise cost millions of grid rows at every load.
inline constexpr int MaxFieldCount = 1000;

// Reads the results file into a snapshot at every load. It lives as long as the window that
// polls the file: the buffers of one poll serve the next, so a poll of a file that did not grow
// allocates nothing sizeable (memory freed and taken again at every poll would stay resident).
// A file that cannot be read leaves the last good snapshot as it was.
//
// A load pays for what changed. Bytes equal to the last good load's keep its snapshot and
// report; bytes that are the last good load's followed by more lines (the old text ended with
// a line feed) have only the new lines split, and the snapshot is derived from the last one.
// Either gives exactly what a load of the whole would; anything else is loaded whole. A poll's
// read compares the file with the snapshot's bytes as it goes and hands over only what follows
// them, so the file's bytes are held once: new lines are added to the snapshot's own.
class ResultsLoader {
public:
    // How the last good load came by its snapshot (for tests and benchmarks).
    enum class Path { Whole, Unchanged, Appended };

    ResultsLoader();

    // Reads and loads the file. Display fields from `firstMeasuredField` (0-based) on are
    // measured for the report's widestFields; the earlier ones cost nothing.
    LoadReport load(const QString& path, int firstMeasuredField);
    // The same with the rules of `memory` (see ReadStability) between the read and the load;
    // `hold` gets what they held back. A read held back whole leaves the last good snapshot as
    // it was, as a failed read does.
    LoadReport load(const QString& path, int firstMeasuredField, ReadStability* memory,
                    ReadHold* hold);
    // The same in two halves, for a read made elsewhere (on another thread): the buffer the
    // read should go into, taken out of the loader, and the load of what the read gave (`bytes`
    // as ReadConfirmedResultsBytes left them: only what follows the board's bytes, for a read
    // that found the file beginning with them), which hands the buffer back.
    QByteArray takeReadBuffer() { return std::exchange(m_spare, QByteArray()); }
    // What a poll's read needs to take a changed file only once two looks agree: the board's
    // bytes (shared, not copied) and `memory`'s last look. It may go with the read to another
    // thread.
    ReadConfirmation readConfirmation(const ReadStability& memory) const;
    LoadReport loadRead(ResultsFileRead read, QByteArray bytes, int firstMeasuredField,
                        ReadStability* memory, ReadHold* hold);
    // Whose places the lines show: counted by the board from order keys and place flags, as
    // for a file of the board's own kind, or given by the source that made the lines (a result
    // list: see ResultsSnapshot::placesGiven).
    enum class LinePlaces { Counted, Given };
    // The same from the bytes of a file already read, or from lines made of another source
    // (no more than MaxResultsFileBytes).
    LoadReport loadBytes(const QByteArray& bytes, int firstMeasuredField,
                         LinePlaces places = LinePlaces::Counted);

    // The file is only ever replaced whole, renamed into place by a writer of this program:
    // every read is the whole of one write, as a result list is by its own end, and a smaller
    // file is taken at once.
    void setReplacedWhole(bool replacedWhole) { m_replacedWhole = replacedWhole; }

    // The last good load's lines.
    const ResultsSnapshot& results() const { return *m_snapshot; }
    // The same, to keep beyond the next load; a snapshot kept so is not recycled.
    std::shared_ptr<const ResultsSnapshot> share() const { return m_snapshot; }
    // The last good load came from a read that was not confirmed (ResultsFileRead::unconfirmed):
    // fit for the settings window, not for a board, until a confirmed read replaces it. The
    // next read confirms the file as if nothing were shown.
    bool unconfirmed() const { return m_unconfirmed; }
    // Forgets the lines and lets the buffers go.
    void clear();
    Path lastPath() const { return m_lastPath; }

private:
    // loadRead but for what the read's confirmation tells of the snapshot.
    LoadReport loadJudged(ResultsFileRead read, QByteArray bytes, int firstMeasuredField,
                          ReadStability* memory, ReadHold* hold);
    // Loads `bytes`, which end up holding the buffer the next read may go into. Without
    // `mayFollowLast` the read found that they do not begin with the last load's bytes.
    LoadReport loadFrom(QByteArray& bytes, int firstMeasuredField, bool mayFollowLast = true);
    // The last good load's report as a load measuring from `firstMeasured` would give it.
    LoadReport lastReportFrom(int firstMeasured) const;
    // loadRead of a read that found the source as the last good load took it (a results address
    // that answered "not modified").
    LoadReport loadUnchanged(ResultsFileRead& read, QByteArray bytes, int firstMeasuredField,
                             ReadStability* memory);
    // Loads the file a read found to be the last good load's bytes followed by `after`.
    LoadReport loadAfterShown(ResultsFileRead& read, int firstMeasured);
    // Takes in the lines of `after`, which follow the last good load's bytes; falls back to a
    // whole load where the new lines cannot tell the widths alone.
    LoadReport buildAppended(QByteArrayView after, int firstMeasured);
    // The snapshot's bytes changed: a read compared with the old ones is not joined to them.
    void fileChanged() { ++m_fileVersion; }
    // Splits and takes in the lines of text[from, end), from the last to the first.
    void takeLines(QByteArrayView text, qsizetype from, LoadReport& report, int firstMeasured);
    // The number of the last load's line that starts at `offset` of the file.
    quint32 oldLineAt(quint32 offset) const;
    // The snapshot to build into, holding these bytes: the last one, unless someone holds it.
    // The bytes it held before are the buffer of the next read.
    ResultsSnapshot& snapshotFor(QByteArray& bytes);
    LoadReport build(QByteArrayView text, int firstMeasuredField);
    // The result list held in m_spare, read into the board's lines and loaded.
    // `read`: the list as the read converted it, where it did.
    LoadReport loadResultList(int firstMeasuredField, const ReadStability* memory, ReadHold* hold,
                              std::shared_ptr<ResultListLines> read);
    // A result line split and waiting for its key to be looked up: lines are taken in in
    // batches, so that the look-ups of a batch wait for memory together rather than in turn.
    struct PendingLine {
        QByteArrayView whole;
        // Its fields: ends in the snapshot's table from `first` on, or pieces in m_pieces from
        // `first` on with the resolved ones in m_side from `sideBegin` on.
        bool adjoining = false;
        quint32 first = 0;
        quint32 count = 0;
        quint32 sideBegin = 0;
        quint32 sideSize = 0;
        quint64 keyHash = 0;
        int displayFields = 0;
    };
    // A line of the stretch of text being read, as the scan found it.
    struct ScannedLine {
        quint32 start = 0;
        quint32 size = 0;
        // Its field ends in the snapshot's table from `first` on, `count` of them; NeedsQuoting for
        // a line with a field that opens with a quote, or with a NUL, or 64 KiB long or longer.
        quint32 first = 0;
        quint32 count = 0;
    };
    static constexpr quint32 NeedsQuoting = ~quint32{0};
    void takeBatch(LoadReport& report, int firstMeasured);
    // The slot of the key: where it is, or the free slot where it would go.
    size_t keySlot(QByteArrayView key, quint64 hash) const;
    // What the slot of a line's key holds.
    quint32 keySlotFor(quint32 line, quint64 hash) const;
    // Doubles the key table and enters the keys of the lines taken in so far.
    void growKeySlots();

    // The buffer the next read goes into: the bytes of the load before the last, or what
    // followed the board's bytes at the last read.
    QByteArray m_spare;
    // Which bytes the snapshot holds, for the reads compared with them (ReadConfirmation).
    // Kept across clear(), so that a read compared before it is never joined to bytes after it.
    quint64 m_fileVersion = 0;
    std::shared_ptr<ResultsSnapshot> m_snapshot;
    // Working space of a load, kept for the next.
    std::vector<FieldPiece> m_pieces;
    QByteArray m_side;
    std::vector<quint32> m_keySlots;
    std::vector<bool> m_groupNamed;
    std::vector<PendingLine> m_batch;
    std::vector<ScannedLine> m_stretchLines;

    // What the last good load gave, to compare the next one's bytes with.
    bool m_haveLast = false;
    // The last good load's bytes were made from a result list (or lines of another source
    // that gives its own places), not read as they are.
    bool m_lastFromList = false;
    Path m_lastPath = Path::Whole;
    bool m_unconfirmed = false;
    bool m_replacedWhole = false;
    LoadReport m_lastReport;
    int m_lastFirstMeasured = 0;
    // A results address's validators of the body the last good load took whole.
    SourceValidators m_lastValidators;
    // While lines are appended: the last load's lines (kept below m_oldLineCount, starting
    // below m_appendFrom in the file), and those of them a new line replaced.
    bool m_appending = false;
    quint32 m_oldLineCount = 0;
    quint32 m_appendFrom = 0;
    std::vector<quint32> m_replacedLines;
    // For each display field, how many of the last good load's lines at least hold a text as
    // wide as its widest (UnknownHolders until counted).
    std::vector<int> m_widestHolders;
    static constexpr int UnknownHolders = -1;

    // Converts the result list the file turns out to be, kept for the next polls; it goes with
    // each read, which converts a list where it is made.
    std::shared_ptr<ResultListReader> m_resultList;
};
