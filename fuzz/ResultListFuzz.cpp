// SPDX-License-Identifier: GPL-3.0-or-later
// Result lists as any exporter, careless or hostile, may leave them; and MeOS's answers as any
// server at a results address may give them.
#include "FuzzCheck.h"
#include "results/DelimitedText.h"
#include "results/IofResultList.h"
#include "results/MeosInfoServer.h"
#include "results/ResultsLoader.h"
#include "results/ResultsSnapshot.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two exports in a row, cut at the first byte 0x01: the second read by a reader that read
    // the first, as a poll does.
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = input.indexOf('\x01');
    const QByteArray first = cut < 0 ? QByteArray() : input.first(cut);
    const QByteArray second = cut < 0 ? input : input.sliced(cut + 1);

    // The same two pieces as MeOS's class list and results: refused with a reason, or written as
    // a list the board reads whole.
    const MeosResultList meos = MeosAnswersToResultList(first, second);
    if (meos.ok) {
        const ResultListLines lines = ConvertResultList(meos.xml);
        Require(lines.outcome != ResultListOutcome::Unfinished,
                "MeOS's answers were written as a broken list");
    } else {
        Require(meos.xml.isEmpty() && !meos.reason.isEmpty(),
                "MeOS's answers refused without a reason, or with a list");
    }

    ResultListReader reader;
    reader.convert(first);
    const ResultListLines followed = reader.convert(second);
    const ResultListLines fresh = ConvertResultList(second);
    Require(followed.outcome == fresh.outcome, "a followed list read otherwise than a fresh one");
    Require(followed.lines == fresh.lines, "a followed list gave other lines than a fresh one");
    // Classes found apart by their tags give what the whole parse gives, reasons included.
    const ResultListLines whole = ParseWholeResultList(second);
    Require(fresh.outcome == whole.outcome, "the class path and the whole parse differ in state");
    Require(fresh.lines == whole.lines, "the class path and the whole parse differ in lines");
    Require(fresh.reason == whole.reason, "the class path and the whole parse differ in reason");
    // libxml2 reads what it takes as the toolkit's reader does, and leaves it the rest.
    const ResultListLines byToolkit = ParseWholeResultListByToolkit(second);
    Require(whole.outcome == byToolkit.outcome, "libxml2 and the toolkit's reader differ in state");
    Require(whole.lines == byToolkit.lines, "libxml2 and the toolkit's reader differ in lines");
    Require(whole.reason == byToolkit.reason, "libxml2 and the toolkit's reader differ in reason");
    if (fresh.outcome != ResultListOutcome::Converted) {
        Require(fresh.lines.isEmpty(), "a list not taken gave lines");
        Require(!fresh.reason.isEmpty(), "a list not taken gave no reason");
        return 0;
    }

    // What the list became is the board's own kind of file: every line but the group and
    // Settings lines is a result line of at least the five display fields, and the loader takes
    // one line per key.
    const QList<QByteArray> lines = fresh.lines.split('\n');
    Require(lines.back().isEmpty(), "the last line is not ended");
    qsizetype results = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QStringList fields = SplitDelimited(QString::fromUtf8(lines[i]), FieldDelimiter);
        Require(!fields.isEmpty(), "an empty line");
        if (fields[0] == u"0")
            continue;
        Require(fields.size() >= 9, "a result line without its display fields");
        // The list's own place, or 0 for none; the order key the line's rank in its class.
        Require(fields[3] == u"0" || GivenPlace(lines[i].split('\t').value(3)) > 0,
                "a place other than a whole number from 1 or 0");
        Require(fields[2].size() == 8 && fields[2].toLongLong() > 0, "an order key of no rank");
        ++results;
    }
    ResultsLoader loader;
    const LoadReport report = loader.loadBytes(fresh.lines, 0, ResultsLoader::LinePlaces::Given);
    Require(report.fileRead, "the loader did not take the lines");
    Require(report.resultLineCount <= results, "the loader kept more lines than there are");
    return 0;
}
