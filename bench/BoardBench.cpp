#include "RatioReporter.h"
#include "ResultsGenerator.h"

#include "cycle/BoardCycle.h"
#include "cycle/BoardView.h"
#include "cycle/ShownLines.h"
#include "results/DelimitedText.h"
#include "results/ResultsFile.h"
#include "results/ResultsLoader.h"
#include "settings/logic/FieldGridModel.h"
#include "settings/logic/GroupListModel.h"

#include <QLocale>
#include <QSet>

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Comparison = RatioReporter::Comparison;

// Generated once per size; a fresh generator with the default seed, so every size is the same
// event cut at a different length.
const QStringList& fileLines(int resultCount) {
    static std::map<int, QStringList> cache;
    auto it = cache.find(resultCount);
    if (it == cache.end())
        it = cache.emplace(resultCount, ResultsGenerator().lines(resultCount)).first;
    return it->second;
}

std::string sizeName(int resultCount) {
    return resultCount % 1000 == 0 ? std::to_string(resultCount / 1000) + "k"
                                   : std::to_string(resultCount);
}

// --- Field splitting ----------------------------------------------------------------------

Comparison registerSplitting() {
    static const QStringList lines = ResultsGenerator().resultLines(1000);
    const std::string plain = "Split/QString::split (no quote rule)";
    const std::string ours = "Split/SplitDelimited";
    benchmark::RegisterBenchmark(plain.c_str(), [](benchmark::State& state) {
        for (auto _ : state)
            for (const QString& line : lines)
                benchmark::DoNotOptimize(line.split(FieldDelimiter));
        state.SetItemsProcessed(state.iterations() * lines.size());
    });
    benchmark::RegisterBenchmark(ours.c_str(), [](benchmark::State& state) {
        for (auto _ : state)
            for (const QString& line : lines)
                benchmark::DoNotOptimize(SplitDelimited(line, FieldDelimiter));
        state.SetItemsProcessed(state.iterations() * lines.size());
    });
    return {"Splitting 1 000 typical result lines at TAB", {plain, ours}};
}

// --- Loading ------------------------------------------------------------------------------

std::string firstLoadName(int n) {
    return "Load/first/" + sizeName(n);
}
std::string reloadName(int n) {
    return "Load/reload/" + sizeName(n);
}

void registerLoad(int resultCount) {
    benchmark::RegisterBenchmark(firstLoadName(resultCount).c_str(), [=](benchmark::State& state) {
        const QStringList& lines = fileLines(resultCount);
        for (auto _ : state) {
            // A first load meets empty models: every group is inserted, every grid row filled.
            GroupListModel groups;
            FieldGridModel grid;
            QStringList resultLines;
            benchmark::DoNotOptimize(LoadResultsLines(lines, true, resultLines, groups, grid));
        }
        state.SetItemsProcessed(state.iterations() * lines.size());
    })->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark(reloadName(resultCount).c_str(), [=](benchmark::State& state) {
        const QStringList& lines = fileLines(resultCount);
        // A poll meets the models as the previous load left them.
        GroupListModel groups;
        FieldGridModel grid;
        QStringList resultLines;
        LoadResultsLines(lines, true, resultLines, groups, grid);
        for (auto _ : state)
            benchmark::DoNotOptimize(LoadResultsLines(lines, false, resultLines, groups, grid));
        state.SetItemsProcessed(state.iterations() * lines.size());
    })->Unit(benchmark::kMillisecond);
}

std::vector<Comparison> registerLoading() {
    std::vector<Comparison> comparisons;
    const std::vector<int> sizes = {1000, 26000, 100000};
    std::vector<std::string> reloads;
    for (const int n : sizes) {
        registerLoad(n);
        comparisons.push_back({"First load vs reload, " + sizeName(n) + " result lines",
                               {firstLoadName(n), reloadName(n)}});
        reloads.push_back(reloadName(n));
    }
    comparisons.push_back(
        {"Reload as the file grows (1k -> 26k -> 100k lines: 26x, 100x the lines)", reloads});
    return comparisons;
}

// --- Decoding -----------------------------------------------------------------------------

Comparison registerDecoding() {
    static const QByteArray bytes = ResultsGenerator().fileOfAtLeast(2 * 1024 * 1024);
    const std::string utf8 = "Decode/QString::fromUtf8 only/2MB";
    const std::string naive = "Decode/fromUtf8 + split at LF/2MB";
    const std::string ours = "Decode/DecodeResultsText/2MB";
    benchmark::RegisterBenchmark(utf8.c_str(), [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(QString::fromUtf8(bytes));
        state.SetBytesProcessed(state.iterations() * bytes.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(naive.c_str(), [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(QString::fromUtf8(bytes).split(u'\n'));
        state.SetBytesProcessed(state.iterations() * bytes.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(ours.c_str(), [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(DecodeResultsText(bytes));
        state.SetBytesProcessed(state.iterations() * bytes.size());
    })->Unit(benchmark::kMillisecond);
    return {"Decoding a " + std::to_string(bytes.size() / 1024) + " KiB file into lines",
            {utf8, naive, ours}};
}

// --- Key de-duplication -------------------------------------------------------------------

// The key pass of a load on its own: from the last line to the first, keep the first line
// seen of each key. Seen is the set of keys met so far.
template <typename Seen> QStringList countedLines(const QStringList& lines) {
    QStringList counted;
    Seen seen;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QStringList fields = SplitDelimited(lines[i], FieldDelimiter);
        if (fields.isEmpty() || fields[0] == u"0")
            continue;
        if (seen.contains(fields[0]))
            continue;
        if constexpr (std::is_same_v<Seen, QStringList>)
            seen.append(fields[0]);
        else
            seen.insert(fields[0]);
        counted.append(lines[i]);
    }
    return counted;
}

std::vector<Comparison> registerKeyChoice() {
    const std::vector<int> sizes = {1000, 5000};
    auto linearName = [](int n) { return "Keys/QStringList::contains/" + sizeName(n); };
    auto hashName = [](int n) { return "Keys/QSet/" + sizeName(n); };
    for (const int n : sizes) {
        benchmark::RegisterBenchmark(linearName(n).c_str(), [=](benchmark::State& state) {
            const QStringList& lines = fileLines(n);
            for (auto _ : state)
                benchmark::DoNotOptimize(countedLines<QStringList>(lines));
            state.SetItemsProcessed(state.iterations() * lines.size());
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(hashName(n).c_str(), [=](benchmark::State& state) {
            const QStringList& lines = fileLines(n);
            for (auto _ : state)
                benchmark::DoNotOptimize(countedLines<QSet<QString>>(lines));
            state.SetItemsProcessed(state.iterations() * lines.size());
        })->Unit(benchmark::kMillisecond);
    }
    registerLoad(5000);
    return {
        {"Key de-duplication on 5k lines: hash set, linear list, the whole real reload",
         {hashName(5000), linearName(5000), reloadName(5000)}},
        {"Key de-duplication as the file grows 5x (hash set grows ~5x, linear list ~25x)",
         {hashName(1000), hashName(5000), linearName(1000), linearName(5000)}},
    };
}

// --- Board cycle --------------------------------------------------------------------------

// The window's state after the operator opened a file of resultCount lines and chose "Все
// группы": every group ticked.
struct LoadedEvent {
    QStringList resultLines;
    GroupListModel groups;
    FieldGridModel grid;

    explicit LoadedEvent(int resultCount) {
        LoadResultsLines(fileLines(resultCount), true, resultLines, groups, grid);
        for (int i = 0; i < groups.count(); ++i)
            groups.setChecked(i, true);
    }
};

CycleControls boardControls(const char* lastPageStart) {
    CycleControls controls;
    controls.noS = QStringLiteral("20");
    controls.nmCol = QStringLiteral("2");
    controls.sd = QString::fromLatin1(lastPageStart);
    controls.timInt = QStringLiteral("15");
    controls.panelHeight = 40;
    controls.panelMarginTop = 2;
    return controls;
}

Comparison registerCycle() {
    constexpr int size = 26000;
    const std::string groupChange = "Cycle/GroupStep, next group/26k";
    const std::string nextPage = "Cycle/GroupStep, next page/26k";
    const std::string currentFinish = "Cycle/CurrentFinishStep/26k";

    benchmark::RegisterBenchmark(groupChange.c_str(), [](benchmark::State& state) {
        LoadedEvent event(size);
        // With pages allowed to begin only at line 1, every step moves on to the next group:
        // it collects and sorts that group's lines.
        const CycleControls controls = boardControls("1");
        ShownLines shown;
        int rowLineCount = 1;
        BoardView view;
        QString filePanel;
        for (auto _ : state) {
            GroupStep(event.resultLines, controls, event.groups, event.grid, shown, rowLineCount,
                      view, filePanel);
            benchmark::DoNotOptimize(view);
        }
    })->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark(nextPage.c_str(), [](benchmark::State& state) {
        LoadedEvent event(size);
        const CycleControls controls = boardControls("1000000");
        ShownLines shown;
        int rowLineCount = 1;
        BoardView view;
        QString filePanel;
        GroupStep(event.resultLines, controls, event.groups, event.grid, shown, rowLineCount, view,
                  filePanel);
        const QString firstPage = view.count;
        for (auto _ : state) {
            // Back on page 1 each time, so every step fills page 2 of the same group.
            view.count = firstPage;
            GroupStep(event.resultLines, controls, event.groups, event.grid, shown, rowLineCount,
                      view, filePanel);
            benchmark::DoNotOptimize(view);
        }
    })->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark(currentFinish.c_str(), [](benchmark::State& state) {
        LoadedEvent event(size);
        const CycleControls controls = boardControls("20");
        BoardView view;
        QString filePanel;
        for (auto _ : state) {
            CurrentFinishStep(event.resultLines, controls, view, filePanel);
            benchmark::DoNotOptimize(view);
        }
    })->Unit(benchmark::kMillisecond);

    return {"One tick's work on 26k lines (a tick also reloads; that is the baseline)",
            {reloadName(size), groupChange, nextPage, currentFinish}};
}

bool consoleOutputWanted(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* flag = "--benchmark_format=";
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0 &&
            std::strcmp(argv[i] + std::strlen(flag), "console") != 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Group names collate as the board would order them for a Russian operator.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    std::vector<Comparison> comparisons;
    comparisons.push_back(registerSplitting());
    for (Comparison& c : registerLoading())
        comparisons.push_back(std::move(c));
    comparisons.push_back(registerDecoding());
    for (Comparison& c : registerKeyChoice())
        comparisons.push_back(std::move(c));
    comparisons.push_back(registerCycle());

    const bool console = consoleOutputWanted(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (console) {
        RatioReporter reporter(isatty(STDOUT_FILENO) ? RatioReporter::OO_ColorTabular
                                                     : RatioReporter::OO_Tabular,
                               std::move(comparisons));
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
