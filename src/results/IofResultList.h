// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

// Result lists in the data standard of the International Orienteering Federation (IOF XML 3.0,
// and the older 2.0.3), as timing programs export them, read into the board's own lines: group
// lines, Settings lines for the grid's first look, and one result line per competitor (key,
// group, order key, place flag, then name, club, result, time behind, bib and, for relays, one
// field per leg), the latest finisher last. The rest of the board then works on them as on a
// file of its own kind.

// A result list with splits for 20,000 competitors takes about 60 MiB; four times a file of the
// board's own kind leaves room for that while keeping a read at every poll bounded.
inline constexpr qint64 MaxResultListBytes = 128LL * 1024 * 1024;

// Whether the bytes are read as a result list: after a byte-order mark and blanks they begin
// with "<?xml" or "<ResultList" (UTF-8, or UTF-16 after its byte-order mark).
bool LooksLikeResultList(QByteArrayView bytes);
// Whether more bytes after these could change what LooksLikeResultList says of them: their
// start is still all blanks, or a start of a byte-order mark or of one of the openings, or
// UTF-16.
bool ResultListHeadOpen(QByteArrayView bytes);

// Why bytes that are no result list are no text of the board's own kind either (UTF-16
// without its byte-order mark, UTF-32, a CSV table, JSON, an XML document of another kind);
// nothing for bytes that may be one, or whose first line is not written yet.
std::optional<QString> NotAResultsFile(QByteArrayView bytes);

enum class ResultListOutcome {
    Converted,
    // Not well-formed: cut short or caught while its writer was at it. The next read may find
    // it whole.
    Unfinished,
    // Read to its end but not taken, for the reason given: a list of changes only, a document
    // that declares entities, one that is no result list, lines too large for the board.
    Refused,
};

struct ResultListLines {
    ResultListOutcome outcome = ResultListOutcome::Refused;
    // Why it was not converted, in the operator's words.
    QString reason;
    // The board's lines, UTF-8, each ended by LF.
    QByteArray lines;
    // For each display field, its longest texts (at most WidestTextsKept, longest first): the
    // ones to measure in the board's font for the field's width.
    std::vector<QStringList> widestTexts;
};

inline constexpr int WidestTextsKept = 8;

class ResultsSnapshot;
// Each display field's longest texts among the result lines loaded from a file of the board's
// own kind, as ResultListLines::widestTexts holds them for a list: for lines a list's builder
// wrote into such a file (results received over the network).
std::vector<QStringList> WidestTextsOf(const ResultsSnapshot& lines);

// Reads result lists one after another, as a poll does: a class whose bytes are those of the
// last read is taken from it rather than parsed again. Lives as long as the file is followed;
// reads of it may be made on any thread, one at a time.
class ResultListReader {
public:
    ResultListReader();
    ~ResultListReader();
    ResultListReader(const ResultListReader&) = delete;
    ResultListReader& operator=(const ResultListReader&) = delete;

    // Reads a whole result list, as ConvertResultList does.
    ResultListLines convert(QByteArrayView xml);

    // One class as the last read found it, kept for the next.
    struct KeptClass;

private:
    std::mutex m_mutex;
    std::vector<KeptClass> m_kept;
};

// Reads a whole result list, its classes found apart by their tags where they can be (see
// ResultListReader). Never resolves a DTD or an entity of any kind beyond XML's own:
// a document whose DOCTYPE declares anything is refused before anything in it is expanded.
ResultListLines ConvertResultList(QByteArrayView xml);

// The same, parsing the list whole: what the classes found apart must always give.
ResultListLines ParseWholeResultList(QByteArrayView xml);

// The same with the toolkit's XML reader alone: what the faster parser must give wherever it
// takes a list, and what reads every list it does not take.
ResultListLines ParseWholeResultListByToolkit(QByteArrayView xml);
// Whether libxml2 reads the list whole, rather than leaving it to the toolkit's reader.
bool LibxmlTakesResultList(QByteArrayView xml);
