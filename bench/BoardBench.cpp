// The board at event scale, driven through its two windows the way the operator's timer drives
// them: loads, ticks and frames, each set against the least any reader or painter must do,
// and the memory a loaded file costs. Ends with a markdown table of the figures and ratios.

#include "RatioReporter.h"
#include "ResultsGenerator.h"

#include "board/ui/BoardList.h"
#include "board/ui/BoardWindow.h"
#include "settings/ui/SettingsWindow.h"
#include "web/BoardPublisher.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Rounds = 9;
constexpr double SecondsPerRound = 0.1;
const std::vector<int> Sizes = {1000, 10000, 100000, 200000};
constexpr int TableSize = 100000;
constexpr int FrameSize = 10000;
constexpr QSize FrameBoard(3840, 2160);

std::string sizeName(int n) {
    return n % 1000 == 0 ? std::to_string(n / 1000) + "k" : std::to_string(n);
}

// --- Files --------------------------------------------------------------------------------

struct EventFile {
    QString path;
    qint64 bytes = 0;
};

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

// Written once per shape; a fresh generator with the default seed, so every size is the same
// event cut at a different length.
const EventFile& eventFile(int resultLines, int groups = 100, int emptyGroups = 90) {
    static std::map<std::tuple<int, int, int>, EventFile> files;
    const auto key = std::make_tuple(resultLines, groups, emptyGroups);
    auto found = files.find(key);
    if (found == files.end()) {
        const QByteArray bytes = ResultsGenerator().file({resultLines, groups, emptyGroups});
        EventFile file;
        file.path = workDir().filePath(
            QStringLiteral("event-%1-%2-%3.vkd").arg(resultLines).arg(groups).arg(emptyGroups));
        QFile out(file.path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.path));
        file.bytes = bytes.size();
        found = files.emplace(key, file).first;
    }
    return found->second;
}

// --- The floor: the least any reader must do ----------------------------------------------

qsizetype readAndCountBreaks(const QString& path, QByteArray& buffer) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    ::fstat(fd, &info);
    if (buffer.size() < info.st_size)
        buffer.resize(info.st_size);
    qsizetype held = 0;
    while (held < info.st_size) {
        const ssize_t got = ::read(fd, buffer.data() + held, size_t(info.st_size - held));
        if (got <= 0)
            break;
        held += got;
    }
    ::close(fd);
    qsizetype breaks = 0;
    const char* at = buffer.constData();
    const char* end = at + held;
    while ((at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at))))) {
        ++breaks;
        ++at;
    }
    return breaks;
}

// --- The windows --------------------------------------------------------------------------

enum class Mode { CurrentFinish, AllGroups, Selected };

// The settings window with a file open and the board started on it, as the operator leaves
// them: rows × columns on the board, the poll period, the page limit.
struct Windows {
    SettingsWindow settings;
    BoardWindow board;

    Windows(const EventFile& file, Mode mode, QSize boardSize, const char* lastPageStart) {
        settings.setBoard(&board);
        if (!settings.openResultsFile(file.path))
            qFatal("cannot open %s", qPrintable(file.path));
        settings.rowsEdit->setText(QStringLiteral("40"));
        settings.columnsEdit->setText(QStringLiteral("3"));
        settings.pageUpToEdit->setText(QString::fromLatin1(lastPageStart));
        settings.pollSecondsEdit->setText(QStringLiteral("15"));
        settings.leftEdit->setText(QStringLiteral("0"));
        settings.topEdit->setText(QStringLiteral("0"));
        settings.widthEdit->setText(QString::number(boardSize.width()));
        settings.heightEdit->setText(QString::number(boardSize.height()));
        settings.seeThroughBox->setChecked(true);
        switch (mode) {
        case Mode::CurrentFinish:
            settings.currentFinishButton->setChecked(true);
            break;
        case Mode::AllGroups:
            settings.allGroupsButton->setChecked(true);
            break;
        case Mode::Selected:
            settings.tickedGroupsButton->setChecked(true);
            break;
        }
        settings.startBoard();
        settings.pollTimer->stop();
        QCoreApplication::processEvents();
    }

    // One tick of the operator's timer after a full poll period: reload, then the step.
    void tick() {
        settings.pollTimer->setInterval(16000);
        settings.pollTick();
        settings.pollTimer->stop();
    }

    void reload() { settings.loadResultsFile(false); }
};

// Every round makes its windows afresh, and lets them go at its end. Where a buffer lands in
// memory moves a reload on this kind of machine by as much as a quarter, and it stays where it
// landed for as long as its window lives: windows kept for all rounds would give each
// benchmark one draw of that luck, and the median of fresh rounds evens it out. Two
// untimed warm-up steps first size every buffer, so no round times the first allocations.
template <typename Make, typename Step>
std::unique_ptr<Windows> freshWindows(Make make, Step warmUp) {
    std::unique_ptr<Windows> made = make();
    warmUp(*made);
    warmUp(*made);
    return made;
}

void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// --- Loads and ticks ----------------------------------------------------------------------

std::string floorName(int n) {
    return "Floor/read+count/" + sizeName(n);
}
std::string firstLoadName(int n) {
    return "Load/first/" + sizeName(n);
}
std::string reloadName(int n) {
    return "Load/reload/" + sizeName(n);
}
std::string currentFinishName(int n) {
    return "Tick/current finish/" + sizeName(n);
}
std::string groupChangeName(int n) {
    return "Tick/group change/" + sizeName(n);
}
std::string nextPageName(int n) {
    return "Tick/next page/" + sizeName(n);
}
std::string groupsReloadName(int groups) {
    return "Load/reload, " + sizeName(groups) + " groups/100k";
}

// Set when the command line asks for its own repetitions or time per round (to profile one
// benchmark for longer, say), which then take the place of the table's.
bool roundsFromCommandLine = false;

benchmark::internal::Benchmark* rounds(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true);
    return roundsFromCommandLine ? b : b->Repetitions(Rounds)->MinTime(SecondsPerRound);
}

void registerLoads(int n) {
    rounds(benchmark::RegisterBenchmark(floorName(n).c_str(), [n](benchmark::State& state) {
        const EventFile& file = eventFile(n);
        // A buffer of its own each round, as the windows have (see freshWindows).
        QByteArray buffer;
        readAndCountBreaks(file.path, buffer);
        for (auto _ : state)
            benchmark::DoNotOptimize(readAndCountBreaks(file.path, buffer));
        state.SetBytesProcessed(state.iterations() * file.bytes);
    }));

    rounds(benchmark::RegisterBenchmark(firstLoadName(n).c_str(), [n](benchmark::State& state) {
        const EventFile& file = eventFile(n);
        for (auto _ : state) {
            // A first load meets a fresh window: every group is inserted, every row filled.
            state.PauseTiming();
            auto settings = std::make_unique<SettingsWindow>();
            settings->resultsPath = file.path;
            state.ResumeTiming();
            settings->loadResultsFile(true);
            state.PauseTiming();
            settings.reset();
            state.ResumeTiming();
        }
    }));

    rounds(benchmark::RegisterBenchmark(reloadName(n).c_str(), [n](benchmark::State& state) {
        const auto fresh = freshWindows(
            [n] {
                return std::make_unique<Windows>(eventFile(n), Mode::CurrentFinish, QSize(640, 480),
                                                 "20");
            },
            [](Windows& w) { w.reload(); });
        for (auto _ : state)
            fresh->reload();
    }));
}

std::string publishName(int n) {
    return "Publish/one change/" + sizeName(n);
}

// What publishing adds to a change of the board: the picture read from the board window,
// composed, and board.json replaced in a folder on disk, as after each tick that changed it.
void registerPublishing(int n) {
    rounds(benchmark::RegisterBenchmark(publishName(n).c_str(), [n](benchmark::State& state) {
        const auto fresh = freshWindows(
            [n] {
                return std::make_unique<Windows>(eventFile(n), Mode::CurrentFinish, FrameBoard,
                                                 "20");
            },
            [](Windows& w) { w.tick(); });
        QTemporaryDir folder(workDir().filePath(QStringLiteral("site-XXXXXX")));
        BoardPublisher publisher(fresh->board);
        if (!publisher.start(folder.path()))
            qFatal("cannot publish: %s", qPrintable(publisher.errorString()));
        for (auto _ : state)
            if (!publisher.publishNow())
                qFatal("cannot publish: %s", qPrintable(publisher.errorString()));
    }));
}

void registerTicks(int n) {
    rounds(benchmark::RegisterBenchmark(currentFinishName(n).c_str(), [n](benchmark::State& state) {
        const auto fresh = freshWindows(
            [n] {
                return std::make_unique<Windows>(eventFile(n), Mode::CurrentFinish, FrameBoard,
                                                 "20");
            },
            [](Windows& w) { w.tick(); });
        for (auto _ : state)
            fresh->tick();
    }));

    rounds(benchmark::RegisterBenchmark(groupChangeName(n).c_str(), [n](benchmark::State& state) {
        // Pages may begin only at line 1, so every tick moves on: past the 90 ticked relay
        // groups that have no lines, round to the one ticked group that has, whose lines are
        // collected and sorted anew.
        const auto fresh = freshWindows(
            [n] {
                auto made =
                    std::make_unique<Windows>(eventFile(n), Mode::Selected, FrameBoard, "1");
                GroupListModel& groups = made->settings.groupModel;
                for (const QString& name : ResultsGenerator::emptyGroupNames(90))
                    groups.setChecked(groups.indexOfName(name), true);
                groups.setChecked(groups.indexOfName(ResultsGenerator::groupNames(100).front()),
                                  true);
                return made;
            },
            [](Windows& w) { w.tick(); });
        for (auto _ : state)
            fresh->tick();
    }));

    rounds(benchmark::RegisterBenchmark(nextPageName(n).c_str(), [n](benchmark::State& state) {
        // Back on page 1 before each tick (the label is where the cycle reads it), so every
        // tick fills page 2 of the same group.
        QString firstPage;
        auto tickFromFirstPage = [&firstPage](Windows& w) {
            if (firstPage.isNull()) {
                w.tick();
                firstPage = w.board.countLabel->text();
            }
            w.board.countLabel->setText(firstPage);
            w.tick();
        };
        const auto fresh = freshWindows(
            [n] {
                return std::make_unique<Windows>(eventFile(n), Mode::AllGroups, FrameBoard,
                                                 "1000000");
            },
            tickFromFirstPage);
        for (auto _ : state)
            tickFromFirstPage(*fresh);
    }));
}

void registerGroupCounts() {
    for (const int groups : {5000, 20000}) {
        const std::string name = groupsReloadName(groups);
        rounds(benchmark::RegisterBenchmark(name.c_str(), [groups, name](benchmark::State& state) {
            const auto fresh = freshWindows(
                [groups] {
                    return std::make_unique<Windows>(eventFile(TableSize, groups, 0),
                                                     Mode::CurrentFinish, QSize(640, 480), "20");
                },
                [](Windows& w) { w.reload(); });
            for (auto _ : state)
                fresh->reload();
        }));
    }
}

// --- Frames -------------------------------------------------------------------------------

const std::string BareFrame = "Frame/bare QPainter/3840x2160";
const std::string ListFrame = "Frame/list paint/3840x2160";
const std::string WholeFrame = "Frame/whole after a change/3840x2160";

std::unique_ptr<Windows> frameWindows() {
    return freshWindows(
        [] {
            return std::make_unique<Windows>(eventFile(FrameSize), Mode::CurrentFinish, FrameBoard,
                                             "20");
        },
        [](Windows& w) {
            w.tick();
            settle();
        });
}

void registerFrames() {
    rounds(benchmark::RegisterBenchmark(BareFrame.c_str(), [](benchmark::State& state) {
        // The same rectangles and strings with nothing around them: the window's colour, the
        // header and its captions, every row's fills and texts, one font and pen throughout.
        const auto fresh = frameWindows();
        BoardWindow& board = fresh->board;
        const QPoint list = board.rowList->pos();
        std::vector<DrawOp> ops;
        for (int i = 0; i < board.rowList->visibleCount(); ++i)
            for (DrawOp op : board.itemOps(i)) {
                op.rect = {op.rect.left + list.x(), op.rect.top + list.y(),
                           op.rect.right + list.x(), op.rect.bottom + list.y()};
                op.x += list.x();
                op.y += list.y();
                ops.push_back(op);
            }
        const QRect header = board.headerBand->geometry();
        const QRect count = board.countLabel->geometry().translated(header.topLeft());
        const QString headerText = board.headerBand->text();
        const QString countText = board.countLabel->text();
        QImage image(board.size(), QImage::Format_RGB32);
        const QFont font = board.boardFont();
        const int ascent = QFontMetrics(font).ascent();
        for (auto _ : state) {
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(board.fontColour());
            painter.fillRect(image.rect(), board.windowColour());
            painter.fillRect(header, board.headerColour());
            painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, headerText);
            painter.drawText(count, Qt::AlignRight | Qt::AlignVCenter, countText);
            for (const DrawOp& op : ops) {
                painter.fillRect(QRect(QPoint(op.rect.left, op.rect.top),
                                       QPoint(op.rect.right - 1, op.rect.bottom - 1)),
                                 QColor::fromRgb(QRgb(0xFF000000u | op.colour)));
                if (op.kind == DrawOp::Kind::Text)
                    painter.drawText(QPoint(op.x, op.y + ascent), op.text);
            }
        }
        state.counters["items"] = double(board.rowList->visibleCount());
    }));

    rounds(benchmark::RegisterBenchmark(ListFrame.c_str(), [](benchmark::State& state) {
        const auto fresh = frameWindows();
        for (auto _ : state)
            fresh->board.rowList->repaint();
    }));

    rounds(benchmark::RegisterBenchmark(WholeFrame.c_str(), [](benchmark::State& state) {
        // Each frame follows a change of what the board shows, as after a tick: the window
        // fits its see-through shape to the new rows and paints what changed.
        const auto fresh = frameWindows();
        BoardWindow& board = fresh->board;
        const BoardView first = board.view();
        BoardView second = first;
        if (!second.items.isEmpty())
            second.items.move(0, second.items.size() - 1);
        int frame = 0;
        for (auto _ : state) {
            board.showView(++frame % 2 ? second : first);
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(&board, &request);
        }
    }));
}

// --- Memory -------------------------------------------------------------------------------

const char* const MemoryProbeFlag = "--memory-probe=";

qint64 statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').front().toLongLong();
    return -1;
}

// Forgets the peak so far, so that the next peak is that of what follows.
bool resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Runs in a process of its own, so that nothing measured before counts: the program idle with
// its board started, then the file opened and four ticks (two of the current finish, two of
// group pages), then the peak of one more reload. Prints the three figures in KiB.
int runMemoryProbe(const QString& path) {
    SettingsWindow settings;
    BoardWindow board;
    settings.setBoard(&board);
    settings.rowsEdit->setText(QStringLiteral("40"));
    settings.columnsEdit->setText(QStringLiteral("3"));
    settings.leftEdit->setText(QStringLiteral("0"));
    settings.topEdit->setText(QStringLiteral("0"));
    settings.widthEdit->setText(QStringLiteral("1920"));
    settings.heightEdit->setText(QStringLiteral("1080"));
    settings.seeThroughBox->setChecked(true);
    settings.startBoard();
    settings.pollTimer->stop();
    settle();
    const qint64 idle = statusKiB("VmRSS:");

    if (!settings.openResultsFile(path))
        return 1;
    for (int t = 0; t < 4; ++t) {
        if (t == 2)
            settings.allGroupsButton->setChecked(true);
        settings.pollTimer->setInterval(16000);
        settings.pollTick();
        settings.pollTimer->stop();
        settle();
    }
    const qint64 after = statusKiB("VmRSS:");

    qint64 peak = -1;
    if (resetPeak()) {
        settings.loadResultsFile(false);
        peak = statusKiB("VmHWM:");
    }
    std::printf("%lld %lld %lld\n", (long long)idle, (long long)after, (long long)peak);
    return 0;
}

struct MemoryFigures {
    qint64 fileBytes = 0;
    double afterTicks = 0; // bytes above the idle program
    double peak = -1;
};

std::optional<MemoryFigures> measureMemory(const EventFile& file) {
    QProcess probe;
    probe.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(MemoryProbeFlag) + file.path});
    if (!probe.waitForFinished(600000) || probe.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> kib = probe.readAllStandardOutput().trimmed().split(' ');
    if (kib.size() != 3)
        return std::nullopt;
    MemoryFigures figures;
    figures.fileBytes = file.bytes;
    figures.afterTicks = double(kib[1].toLongLong() - kib[0].toLongLong()) * 1024;
    if (kib[2].toLongLong() >= 0)
        figures.peak = double(kib[2].toLongLong() - kib[0].toLongLong()) * 1024;
    return figures;
}

// --- The table ----------------------------------------------------------------------------

std::string ratioText(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, ratio >= 10 ? "%.1f×" : "%.2f×", ratio);
    return text;
}

std::string megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

void printTable(const RatioReporter& r, const std::optional<MemoryFigures>& memory) {
    auto t = [&](const std::string& name) { return r.seconds(name); };
    auto cell = [&](const std::string& name) {
        const std::optional<double> s = t(name);
        return s ? HumanTime(*s) : std::string("–");
    };
    std::printf("\n## Figures (CPU time, median of %d rounds)\n\n", Rounds);
    std::printf("| result lines | floor | first load | reload | tick: current finish "
                "| tick: group change | tick: next page |\n|---|---|---|---|---|---|---|\n");
    for (const int n : Sizes)
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", sizeName(n).c_str(),
                    cell(floorName(n)).c_str(), cell(firstLoadName(n)).c_str(),
                    cell(reloadName(n)).c_str(), cell(currentFinishName(n)).c_str(),
                    cell(groupChangeName(n)).c_str(), cell(nextPageName(n)).c_str());

    std::printf("\n## Ratios\n\n| measure | figures | ratio | target |\n|---|---|---|---|\n");
    auto row = [&](const std::string& measure, const std::string& top, const std::string& bottom,
                   const char* target) {
        const std::optional<double> a = t(top);
        const std::optional<double> b = t(bottom);
        if (!a || !b)
            return;
        std::printf("| %s | %s / %s | %s | %s |\n", measure.c_str(), HumanTime(*a).c_str(),
                    HumanTime(*b).c_str(), ratioText(*a / *b).c_str(), target);
    };
    const std::string at = sizeName(TableSize);
    const std::string twice = sizeName(2 * TableSize);
    row("reload / floor at " + at + " lines", reloadName(TableSize), floorName(TableSize), "≤ 10×");
    row("reload growth " + twice + " / " + at + " lines", reloadName(2 * TableSize),
        reloadName(TableSize), "≤ 2.2×");
    row("floor growth " + twice + " / " + at + " lines (for comparison)", floorName(2 * TableSize),
        floorName(TableSize), "");
    row("tick / floor at " + at + ": current finish", currentFinishName(TableSize),
        floorName(TableSize), "≤ 12×");
    row("tick / floor at " + at + ": group change", groupChangeName(TableSize),
        floorName(TableSize), "≤ 12×");
    row("tick / floor at " + at + ": next page", nextPageName(TableSize), floorName(TableSize),
        "≤ 12×");
    if (memory) {
        std::printf("| resident memory above the idle program, %s-line file (%s), after 4 ticks "
                    "| %s | %s | ≤ 3× |\n",
                    at.c_str(), megabytes(double(memory->fileBytes)).c_str(),
                    megabytes(memory->afterTicks).c_str(),
                    ratioText(memory->afterTicks / double(memory->fileBytes)).c_str());
        if (memory->peak >= 0)
            std::printf("| peak above the idle program during a reload | %s | %s | ≤ 4× |\n",
                        megabytes(memory->peak).c_str(),
                        ratioText(memory->peak / double(memory->fileBytes)).c_str());
    }
    row("one board frame at 3840×2160 (40 rows × 3 columns), list paint / bare QPainter", ListFrame,
        BareFrame, "≤ 1.2×");
    row("the board's whole frame after a content change (see-through shape included) / bare",
        WholeFrame, BareFrame, "≤ 1.5×");
    row("publishing one change / tick at 1k: current finish (40 × 3 rows)", publishName(1000),
        currentFinishName(1000), "≤ 0.5×");
    row("a reload with 20,000 distinct groups / with 5,000 (" + at + " lines)",
        groupsReloadName(20000), groupsReloadName(5000), "≤ 4.5×");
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Group names collate as the board would order them for a Russian operator.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QApplication app(argc, argv);

    if (argc == 2 && std::strncmp(argv[1], MemoryProbeFlag, std::strlen(MemoryProbeFlag)) == 0)
        return runMemoryProbe(QString::fromLocal8Bit(argv[1] + std::strlen(MemoryProbeFlag)));

    for (int i = 1; i < argc; ++i)
        if (std::strstr(argv[i], "--benchmark_repetitions") == argv[i] ||
            std::strstr(argv[i], "--benchmark_min_time") == argv[i])
            roundsFromCommandLine = true;
    for (const int n : Sizes) {
        registerLoads(n);
        registerTicks(n);
    }
    registerGroupCounts();
    registerFrames();
    registerPublishing(1000);

    // The rounds of all benchmarks are run in a random order, so that what else the machine
    // is doing meanwhile falls on each alike rather than on whichever ran at the time.
    std::vector<char*> args(argv, argv + argc);
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::strstr(a, "--benchmark_enable_random_interleaving") == a;
        }))
        args.insert(args.begin() + 1, interleaving);
    argc = int(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::optional<MemoryFigures> memory = measureMemory(eventFile(TableSize));
    const bool console = consoleOutputWanted(argc, argv);
    RatioReporter reporter(isatty(STDOUT_FILENO) ? RatioReporter::OO_ColorTabular
                                                 : RatioReporter::OO_Tabular);
    if (console)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (console)
        printTable(reporter, memory);
    std::fflush(stdout);
    return 0;
}
