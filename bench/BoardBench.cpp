// SPDX-License-Identifier: GPL-3.0-or-later
// The board at event scale, driven through its two windows the way the operator's timer drives
// them: loads, ticks and frames, each set against the least any reader or painter must do,
// and the memory a loaded file costs. Ends with a markdown table of the figures and ratios.

#include "RatioReporter.h"
#include "ResultsGenerator.h"
#include "XmlParsers.h"

#include "board/ui/BoardList.h"
#include "board/ui/BoardWindow.h"
#include "fetch/AddressRead.h"
#include "results/IofResultList.h"
#include "results/ReadStability.h"
#include "results/ReceivedEvent.h"
#include "results/ResultsFileReader.h"
#include "results/ResultsLoader.h"
#include "settings/ui/SettingsWindow.h"
#include "web/BoardPictureReader.h"
#include "web/BoardPublisher.h"
#include "web/BoardUpdate.h"
#include "web/BoardUpdateSource.h"
#include "web/BoardWebServer.h"
#include "web/BoardWebView.h"
#include "web/ResultsReceiver.h"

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
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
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
    if (n % 1000000 == 0)
        return std::to_string(n / 1000000) + "M";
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

// Two versions of an event file that differ in one digit in the middle, so that a poll must
// load the whole file again: put in place in turn under the name the windows read, by a rename
// of a hard link, so that both stay in the page cache as the one file does.
struct ChangingFile {
    QString path;
    QString versions[2];
    int next = 0;

    explicit ChangingFile(const EventFile& file) {
        QFile in(file.path);
        if (!in.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(file.path));
        QByteArray bytes = in.readAll();
        qsizetype digit = bytes.size() / 2;
        while (digit < bytes.size() && (bytes[digit] < '0' || bytes[digit] > '8'))
            ++digit;
        if (digit == bytes.size())
            qFatal("no digit to change in %s", qPrintable(file.path));
        path = file.path + QStringLiteral(".changing");
        for (int v = 0; v < 2; ++v) {
            versions[v] = path + QString::number(v);
            QFile out(versions[v]);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(versions[v]));
            ++bytes[digit];
        }
        flip();
    }
    ~ChangingFile() {
        for (const QString& v : versions)
            QFile::remove(v);
        QFile::remove(path);
    }
    void flip() {
        const QByteArray link = QFile::encodeName(path + QStringLiteral(".link"));
        ::unlink(link.constData());
        if (::link(QFile::encodeName(versions[next]).constData(), link.constData()) != 0 ||
            ::rename(link.constData(), QFile::encodeName(path).constData()) != 0)
            qFatal("cannot put %s in place", qPrintable(versions[next]));
        next = 1 - next;
    }
};

// A copy of an event file that a writer extends between polls by one to ten lines of the same
// event (new finishers and corrections); when the lines run out it starts again from the copy.
struct GrowingFile {
    QString path;
    QByteArray start;
    std::vector<QByteArray> lines;
    size_t nextLine = 0;
    int nextCount = 0;

    explicit GrowingFile(int resultLines) {
        start = ResultsGenerator().file({resultLines, 100, 90});
        const QByteArray longer = ResultsGenerator().file({resultLines + 20000, 100, 90});
        if (!longer.startsWith(start))
            qFatal("the longer event does not begin with the shorter one");
        for (const QByteArray& line : longer.sliced(start.size()).split('\n'))
            if (!line.isEmpty())
                lines.push_back(line + '\n');
        path = workDir().filePath(QStringLiteral("growing-%1.vkd").arg(resultLines));
        restart();
    }
    ~GrowingFile() { QFile::remove(path); }
    void restart() {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(start) != start.size())
            qFatal("cannot write %s", qPrintable(path));
        nextLine = 0;
    }
    // Appends the next one to ten lines; false when there are not enough left.
    bool append() {
        const int count = 1 + nextCount;
        nextCount = (nextCount + 1) % 10;
        if (nextLine + size_t(count) > lines.size())
            return false;
        QByteArray more;
        for (int i = 0; i < count; ++i)
            more += lines[nextLine++];
        QFile out(path);
        if (!out.open(QIODevice::Append) || out.write(more) != more.size())
            qFatal("cannot append to %s", qPrintable(path));
        return true;
    }
};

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
        settings.waitForRead();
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
        settings.waitForRead();
        settings.pollTimer->stop();
    }

    void reload() {
        settings.loadResultsFile(false);
        settings.waitForRead();
    }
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
std::string openingName(int n) {
    return "Open/until the window has it/" + sizeName(n);
}
std::string reloadName(int n) {
    return "Load/reload after a change/" + sizeName(n);
}
std::string unchangedPollName(int n) {
    return "Poll/unchanged/" + sizeName(n);
}
std::string appendedPollName(int n) {
    return "Poll/1-10 lines appended/" + sizeName(n);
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

// CPU time of the calling thread.
benchmark::internal::Benchmark* roundsOnThisThread(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true);
    return roundsFromCommandLine ? b : b->Repetitions(Rounds)->MinTime(SecondsPerRound);
}

// CPU time of the whole process: the window's polls read the file on a thread of their own,
// and that read is part of what a poll costs. (The frames stay on the painting thread: Qt may
// hand parts of an image's work to threads of its own, which the bare painting does not meet
// alike.)
benchmark::internal::Benchmark* rounds(benchmark::internal::Benchmark* b) {
    return roundsOnThisThread(b)->MeasureProcessCPUTime();
}

// --- Results addresses ---------------------------------------------------------------------

std::string filePollName(int n) {
    return "Poll/unchanged file, read and load/" + sizeName(n);
}
std::string addressPollName(int n) {
    return "Poll/unchanged address (304), read and load/" + sizeName(n);
}

// The tests' own web server serving one file, with validators, for as long as the run lasts.
// Its time is its own process's: what a poll costs the board is the board's CPU time alone.
class AddressServer {
public:
    explicit AddressServer(const QString& file) {
        QFile answers(m_dir.filePath(QStringLiteral("answers.json")));
        if (!answers.open(QIODevice::WriteOnly))
            qFatal("cannot write the server's answers");
        answers.write("{\"/results\": {\"file\": \"" + file.toUtf8() + "\"}}");
        answers.close();
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral(RESULTS_SERVER), answers.fileName(),
                         m_dir.filePath(QStringLiteral("log.txt"))});
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(10000))
            qFatal("the web server did not start");
        m_url = QStringLiteral("http://127.0.0.1:%1/results")
                    .arg(QString::fromLatin1(m_process.readLine().trimmed()));
    }
    ~AddressServer() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    const QString& url() const { return m_url; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_url;
};

// A poll of an unchanged source as the window makes it, read and load: a file compared with the
// board's bytes, and an address asked whether it changed. Both run on a thread without an event
// loop, as the window's reader reads: a socket on the window's own thread would also tell that
// thread's loop of each wait, which no poll of the window does.
void registerAddressPolls(int n) {
    using Read = std::function<ResultsFileRead(QByteArray&, const ReadConfirmation&)>;
    auto poll = [](benchmark::State& state, const Read& read) {
        std::thread([&] {
            ResultsLoader loader;
            ReadStability memory;
            auto once = [&] {
                QByteArray bytes = loader.takeReadBuffer();
                ResultsFileRead r = read(bytes, loader.readConfirmation(memory));
                return LoadPolledRead(loader, std::move(r), std::move(bytes), 0, memory)
                    .report.fileRead;
            };
            if (!once() || !once() || loader.lastPath() != ResultsLoader::Path::Unchanged)
                state.SkipWithError("the source is not read unchanged");
            for (auto _ : state)
                benchmark::DoNotOptimize(once());
        }).join();
    };
    rounds(
        benchmark::RegisterBenchmark(filePollName(n).c_str(), [n, poll](benchmark::State& state) {
            const QString path = eventFile(n).path;
            poll(state, [&](QByteArray& bytes, const ReadConfirmation& confirmation) {
                return ReadConfirmedResultsBytes(path, bytes, confirmation);
            });
        }));
    rounds(benchmark::RegisterBenchmark(
        addressPollName(n).c_str(), [n, poll](benchmark::State& state) {
            const AddressServer server(eventFile(n).path);
            poll(state, [&](QByteArray& bytes, const ReadConfirmation& confirmation) {
                return FetchResultsAddress(server.url(), bytes, confirmation);
            });
        }));
}

void registerLoads(int n) {
    // What moving the read off the window's thread costs: the same poll's read of the same
    // unchanged file (the board showing its bytes) into a reused buffer, on the calling thread
    // and through the reader's thread, waited for.
    rounds(benchmark::RegisterBenchmark(
        ("Read/on the caller's thread/" + sizeName(n)).c_str(), [n](benchmark::State& state) {
            const EventFile& file = eventFile(n);
            QByteArray buffer;
            ReadResultsBytes(file.path, buffer);
            ReadConfirmation showing;
            showing.shown = buffer;
            for (auto _ : state)
                benchmark::DoNotOptimize(ReadConfirmedResultsBytes(file.path, buffer, showing).ok);
        }));
    rounds(benchmark::RegisterBenchmark(
        ("Read/through the reader's thread/" + sizeName(n)).c_str(), [n](benchmark::State& state) {
            const EventFile& file = eventFile(n);
            ResultsFileReader reader;
            QByteArray buffer;
            ReadResultsBytes(file.path, buffer);
            ReadConfirmation showing;
            showing.shown = buffer;
            for (auto _ : state) {
                const std::optional<quint64> ticket =
                    reader.start(file.path, std::move(buffer), showing);
                std::optional<ResultsFileReader::Outcome> back =
                    ticket ? reader.waitFor(*ticket, 60'000) : std::nullopt;
                if (!back || !back->read.ok)
                    state.SkipWithError("the read did not come back");
                else
                    buffer = std::move(back->bytes);
            }
        }));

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
            settings->session.follow(file.path);
            state.ResumeTiming();
            settings->loadResultsFile(true);
            settings->waitForRead();
            state.PauseTiming();
            settings.reset();
            state.ResumeTiming();
        }
    }));

    // What the operator waits for when opening a file (the open dialog, the command line): the
    // window with the file's groups and grid. Wall time beside the CPU time it takes: the gap
    // is time spent waiting for nothing but a clock.
    // Rounds as long in wall time as the others are in CPU time: a wait costs no CPU.
    if (n == 10000 || n == TableSize)
        rounds(benchmark::RegisterBenchmark(openingName(n).c_str(), [n](benchmark::State& state) {
            const EventFile& file = eventFile(n);
            for (auto _ : state) {
                state.PauseTiming();
                auto settings = std::make_unique<SettingsWindow>();
                state.ResumeTiming();
                if (!settings->openResultsFile(file.path))
                    state.SkipWithError("the file did not open");
                state.PauseTiming();
                settings.reset();
                state.ResumeTiming();
            }
        }))->UseRealTime();

    rounds(benchmark::RegisterBenchmark(reloadName(n).c_str(), [n](benchmark::State& state) {
        ChangingFile changing(eventFile(n));
        EventFile file = eventFile(n);
        file.path = changing.path;
        const auto fresh = freshWindows(
            [&file] {
                return std::make_unique<Windows>(file, Mode::CurrentFinish, QSize(640, 480), "20");
            },
            [&changing](Windows& w) {
                changing.flip();
                w.reload();
            });
        for (auto _ : state) {
            state.PauseTiming();
            changing.flip();
            state.ResumeTiming();
            fresh->reload();
        }
    }));

    rounds(benchmark::RegisterBenchmark(unchangedPollName(n).c_str(), [n](benchmark::State& state) {
        const auto fresh = freshWindows(
            [n] {
                return std::make_unique<Windows>(eventFile(n), Mode::CurrentFinish, QSize(640, 480),
                                                 "20");
            },
            [](Windows& w) { w.reload(); });
        for (auto _ : state)
            fresh->reload();
    }));

    rounds(benchmark::RegisterBenchmark(appendedPollName(n).c_str(), [n](benchmark::State& state) {
        GrowingFile growing(n);
        EventFile file;
        file.path = growing.path;
        auto appendAndReload = [&growing](Windows& w) {
            if (!growing.append()) {
                growing.restart();
                w.reload();
                growing.append();
            }
            w.reload();
        };
        const auto fresh = freshWindows(
            [&file] {
                return std::make_unique<Windows>(file, Mode::CurrentFinish, QSize(640, 480), "20");
            },
            appendAndReload);
        for (auto _ : state) {
            state.PauseTiming();
            if (!growing.append()) {
                growing.restart();
                fresh->reload();
                growing.append();
            }
            state.ResumeTiming();
            fresh->reload();
        }
    }));
}

// --- Appends to a large file, the loader alone -----------------------------------------------

// The loader's part of a poll after 1, 2, … 10 lines were appended, given what follows the
// board's bytes as a poll's read hands it over: the file's own read grows with the file, the
// loader's work should grow only with the lines that came. 1M lines (about 100 MB) is beyond
// what the board reads (MaxResultsFileBytes): the loader is given the bytes as a read would be,
// past that check.
std::string loaderAppendName(int n) {
    return "Load/1-10 lines appended, the loader alone/" + sizeName(n);
}
std::string loaderLongRunName(int n) {
    return "Load/1-10 lines appended, the loader alone, a long run/" + sizeName(n);
}
constexpr int LargeAppendSize = 1000000;
// Lines appended before the file is loaded whole again: a whole load is followed by what
// some of its work costs once more (the first count of the lines that hold a field's widest
// text, which 1M lines pays for ten times as dearly), spread over the appends until the next.
constexpr int LoaderAppendedLines = 300000;

struct AppendedLines {
    QByteArray start;
    // The bytes of each poll's new lines: 1, 2, … 10 lines, over and over.
    std::vector<QByteArray> polls;
    size_t lines = 0;
};

const AppendedLines& appendedLines(int n) {
    static std::map<int, AppendedLines> made;
    AppendedLines& a = made[n];
    if (!a.polls.empty())
        return a;
    const QByteArray longer = ResultsGenerator().file({n + LoaderAppendedLines, 100, 90});
    a.start = ResultsGenerator().file({n, 100, 90});
    if (!longer.startsWith(a.start))
        qFatal("the longer event does not begin with the shorter one");
    std::vector<QByteArray> lines;
    for (const QByteArray& line : longer.sliced(a.start.size()).split('\n'))
        if (!line.isEmpty())
            lines.push_back(line + '\n');
    for (size_t next = 0, count = 1; next + count <= lines.size(); count = count % 10 + 1) {
        QByteArray poll;
        for (size_t i = 0; i < count; ++i)
            poll += lines[next++];
        a.polls.push_back(poll);
        a.lines += count;
    }
    return a;
}

// What a poll's read hands over after the loader's bytes: the new bytes alone.
LoadReport loadAfterShown(ResultsLoader& loader, const QByteArray& more) {
    ResultsFileRead read;
    read.ok = true;
    read.afterShown = true;
    // The confirmation shares the board's bytes: let go before the load, as the read's is.
    read.shownVersion = loader.readConfirmation(ReadStability()).shownVersion;
    return loader.loadRead(read, more, 0, nullptr, nullptr);
}

void loadWhole(ResultsLoader& loader, const QByteArray& bytes) {
    ResultsFileRead read;
    read.ok = true;
    if (!loader.loadRead(read, bytes, 0, nullptr, nullptr).fileRead)
        qFatal("the event was not loaded");
}

// A loader with the event loaded whole, and the poll it is at.
struct AppendingLoader {
    const AppendedLines& lines;
    ResultsLoader loader;
    size_t next = 0;

    explicit AppendingLoader(const AppendedLines& l) : lines(l) { start(); }
    // A whole load, and the first poll after it, which copies the file's bytes once into a
    // block with room for more (the read's buffer is as large as the file): that costs what a
    // whole load costs, once, and is not timed.
    void start() {
        loadWhole(loader, lines.start);
        loadAfterShown(loader, lines.polls[0]);
        next = 1;
    }
    // One poll; without a state, untimed.
    void poll(benchmark::State* state) {
        if (next == lines.polls.size()) {
            if (state)
                state->PauseTiming();
            start();
            if (state)
                state->ResumeTiming();
        }
        loadAfterShown(loader, lines.polls[next++]);
        if (state && loader.lastPath() == ResultsLoader::Path::Whole)
            state->counters["whole loads"] += 1;
    }
};

void registerLoaderAppends(int n) {
    auto itemsOf = [](benchmark::State& state, const AppendedLines& lines) {
        state.SetItemsProcessed(state.iterations() * qint64(lines.lines) /
                                qint64(lines.polls.size()));
    };
    // A loader fresh from a whole load each round: the first polls after it pay for what the
    // load left to them (the first count of the lines that hold a field's widest text).
    rounds(benchmark::RegisterBenchmark(loaderAppendName(n).c_str(),
                                        [n, itemsOf](benchmark::State& state) {
                                            AppendingLoader appending(appendedLines(n));
                                            for (auto _ : state)
                                                appending.poll(&state);
                                            itemsOf(state, appending.lines);
                                        }));
    // One loader for every round, as a board that has been following the file for a while:
    // the first 3,000 polls after its whole load are not timed.
    rounds(benchmark::RegisterBenchmark(
        loaderLongRunName(n).c_str(), [n, itemsOf](benchmark::State& state) {
            static std::map<int, std::unique_ptr<AppendingLoader>> kept;
            std::unique_ptr<AppendingLoader>& appending = kept[n];
            if (!appending) {
                appending = std::make_unique<AppendingLoader>(appendedLines(n));
                for (int i = 0; i < 3000; ++i)
                    appending->poll(nullptr);
            }
            for (auto _ : state)
                appending->poll(&state);
            itemsOf(state, appending->lines);
        }));
}

std::string publishName(int n) {
    return "Publish/one change/" + sizeName(n);
}
std::string streamName(int n) {
    return "Stream/one change/" + sizeName(n);
}
std::string publishAndStreamName(int n) {
    return "Publish+Stream/one change/" + sizeName(n);
}

// The change a new finisher makes to the current finish: a new line on top, everyone else one
// place further on, the last one gone. Each round's finisher is a new one, as at an event, so
// no round meets a board it met before.
class FinisherChanges {
public:
    explicit FinisherChanges(BoardWindow& board) : m_board(board), m_view(board.view()) {
        if (m_view.items.size() < 2)
            qFatal("the board shows too few rows");
    }
    void next() {
        QStringList fields = m_view.items.first().split(QLatin1Char('\t'));
        fields.last() = QStringLiteral("Финишёр %1").arg(++m_finishers);
        m_view.items.removeLast();
        m_view.items.prepend(fields.join(QLatin1Char('\t')));
        m_board.showView(m_view);
    }

private:
    BoardWindow& m_board;
    BoardView m_view;
    int m_finishers = 0;
};

// The board published into a folder of its own; the benchmark stops where it cannot publish.
class PublishedFolder {
public:
    explicit PublishedFolder(BoardWindow& board)
        : m_folder(workDir().filePath(QStringLiteral("site-XXXXXX"))), m_publisher(board) {
        if (!m_publisher.start(m_folder.path()))
            fail();
    }
    void publishNow() {
        if (!m_publisher.publishNow())
            fail();
    }

private:
    [[noreturn]] void fail() const {
        qFatal("cannot publish: %s", qPrintable(m_publisher.errorString()));
    }

    QTemporaryDir m_folder;
    BoardPublisher m_publisher;
};

// What the live view's stream does at a change: the whole update for pages that join, and the
// change for the pages that hold the one before.
class StreamFollower {
public:
    explicit StreamFollower(BoardWindow& board)
        : m_updates(BoardUpdateSource::of(board)), m_last(m_updates.current()) {}
    void follow() {
        BoardUpdate update = m_updates.current();
        benchmark::DoNotOptimize(update.whole());
        benchmark::DoNotOptimize(ComposeBoardDelta(m_last, update));
        m_last = std::move(update);
    }

private:
    BoardUpdateSource& m_updates;
    BoardUpdate m_last;
};

// What publishing adds to a change of the board: the picture read from the board window,
// composed, and board.json replaced in a folder on disk, as after each tick that changed it.
// What the live view's stream pays for the same change: the picture read and composed, the
// whole update for pages that join and the change for the pages that hold the one before.
// Times `step` after each new finisher's change; the change itself is shown untimed.
template <typename Step>
void timeEachChange(benchmark::State& state, FinisherChanges& changes, Step step) {
    for (auto _ : state) {
        state.PauseTiming();
        changes.next();
        state.ResumeTiming();
        step();
    }
}

void registerPublishing(int n) {
    auto windows = [n] {
        return freshWindows(
            [n] {
                return std::make_unique<Windows>(eventFile(n), Mode::CurrentFinish, FrameBoard,
                                                 "20");
            },
            [](Windows& w) { w.tick(); });
    };
    rounds(benchmark::RegisterBenchmark(publishName(n).c_str(), [windows](benchmark::State& state) {
        const auto fresh = windows();
        PublishedFolder published(fresh->board);
        FinisherChanges changes(fresh->board);
        timeEachChange(state, changes, [&] { published.publishNow(); });
    }));
    rounds(benchmark::RegisterBenchmark(streamName(n).c_str(), [windows](benchmark::State& state) {
        const auto fresh = windows();
        FinisherChanges changes(fresh->board);
        StreamFollower stream(fresh->board);
        timeEachChange(state, changes, [&] { stream.follow(); });
    }));
    // Both at once, as when the board is served and published: one change composed once.
    rounds(benchmark::RegisterBenchmark(publishAndStreamName(n).c_str(),
                                        [windows](benchmark::State& state) {
                                            const auto fresh = windows();
                                            PublishedFolder published(fresh->board);
                                            FinisherChanges changes(fresh->board);
                                            StreamFollower stream(fresh->board);
                                            timeEachChange(state, changes, [&] {
                                                published.publishNow();
                                                stream.follow();
                                            });
                                        }));
}

std::string servedName(int pages) {
    return "Serve/new finisher, " + std::to_string(pages) + " pages/1k";
}

// Pages that follow the board's stream, on a thread of their own so that the board's thread
// pays only for serving them: each counts the updates it gets, and wakes the board's thread.
class StreamPages {
public:
    StreamPages(quint16 port, int pages) {
        m_home.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_home,
            [this, port, pages] {
                for (int i = 0; i < pages; ++i) {
                    auto* socket =
                        new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, &m_home);
                    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                                     [this](const QByteArray&) {
                                         ++m_received;
                                         QMetaObject::invokeMethod(
                                             qApp, [] {}, Qt::QueuedConnection);
                                     });
                    socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/stream").arg(port)));
                }
            },
            Qt::BlockingQueuedConnection);
    }
    ~StreamPages() {
        QMetaObject::invokeMethod(
            &m_home,
            [this] {
                qDeleteAll(m_home.children());
                m_home.moveToThread(qApp->thread());
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    // Serves the board's thread until the pages got `updates` in all.
    void waitFor(int updates) {
        while (m_received.load() < updates)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    int received() const { return m_received.load(); }

private:
    // The pages' sockets are its children, made and let go on the pages' thread.
    QObject m_home;
    QThread m_thread;
    std::atomic<int> m_received{0};
};

void registerServing() {
    for (const int pages : {0, 50}) {
        roundsOnThisThread(benchmark::RegisterBenchmark(
            servedName(pages).c_str(), [pages](benchmark::State& state) {
                const auto fresh = freshWindows(
                    [] {
                        return std::make_unique<Windows>(eventFile(1000), Mode::CurrentFinish,
                                                         FrameBoard, "20");
                    },
                    [](Windows& w) { w.tick(); });
                BoardWebView view(fresh->board);
                BoardWebServer::Limits limits;
                limits.perAddress = 64;
                view.server().setLimits(limits);
                if (!view.start(QHostAddress::LocalHost, 0))
                    qFatal("cannot serve the board");
                StreamPages followers(view.server().port(), pages);
                while (view.server().streamClientCount() < pages)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                FinisherChanges changes(fresh->board);
                int expected = followers.received();
                for (auto _ : state) {
                    changes.next();
                    QCoreApplication::processEvents();
                    expected += pages;
                    followers.waitFor(expected);
                }
            }));
    }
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
                GroupListModel& groups = made->settings.session.groupModel;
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
        // Back on page 1 before each tick (the session's last view is where the cycle reads
        // it), so every tick fills page 2 of the same group.
        std::optional<BoardView> firstPage;
        auto tickFromFirstPage = [&firstPage](Windows& w) {
            if (!firstPage) {
                w.tick();
                firstPage = w.settings.session.view();
            }
            w.settings.session.showView(*firstPage);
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

// --- Results received from a timing program -----------------------------------------------

const std::string ReceiveMessage = "Receive/one SportOrg message of 10 results into 2k competitors";
const std::string ReceiveOneResult = "Receive/one SportOrg message of 1 result into 2k competitors";
const std::string ReceivedTick = "Tick/current finish/received event of 2k competitors";
const std::string ReceivedChangedTick =
    "Tick/current finish/received event of 2k competitors, after a message";

// A SportOrg message: persons `first`… of an event of 20 groups, each with a result that
// `round` changes, so that every message changes what the file holds.
QByteArray SportOrgMessage(int first, int count, int round) {
    QByteArray json = R"({"persons":[)";
    for (int i = first; i < first + count; ++i) {
        if (i > first)
            json += ',';
        json += QStringLiteral(
                    R"({"id":"p%1","ref_id":"p%1","bib":%2,"group_name":"Группа %3",)"
                    R"("name":"Участник %1 Фамилия","organization":"Клуб %4","card_number":0,)"
                    R"("out_of_competition":false,"start":%5,"year":1990,"result_ms":%6,)"
                    R"("result_status":"OK","splits":[{"code":"31","time":300},)"
                    R"({"code":"32","time":410},{"code":"FIN","time":20}]})")
                    .arg(i)
                    .arg(100 + i)
                    .arg(i % 20)
                    .arg(i % 150)
                    .arg(36000 + 30 * i)
                    .arg(180000 + 97 * ((i * 7919 + round * 104729) % 2000))
                    .toUtf8();
    }
    return json + "]}";
}

struct ReceivedFiles {
    ResultsReceiver::Feed feed;
    EventFile file;
};

ReceivedFiles& receivedEvent() {
    static ReceivedFiles made = [] {
        ReceivedFiles r;
        r.feed.path = workDir().filePath(QStringLiteral("received.vkd"));
        r.feed.event.takeSportOrg(SportOrgMessage(0, 2000, 0));
        ResultsReceiver::writeFiles(r.feed, ResultsReceiver::Limits().unpackedBytes);
        r.file.path = r.feed.path;
        r.file.bytes = r.feed.event.lines().size();
        return r;
    }();
    return made;
}

// What the receiver does with a message: takes it into the event, then keeps the event and
// writes the board's file.
bool TakeAndWrite(ReceivedFiles& r, const QByteArray& message) {
    return r.feed.event.takeSportOrg(message).taken &&
           !ResultsReceiver::writeFiles(r.feed, ResultsReceiver::Limits().unpackedBytes);
}

void registerReceiving() {
    rounds(benchmark::RegisterBenchmark(ReceiveMessage.c_str(), [](benchmark::State& state) {
        ReceivedFiles& r = receivedEvent();
        std::vector<QByteArray> messages;
        for (int k = 0; k < 16; ++k)
            messages.push_back(SportOrgMessage((k * 137) % 1990, 10, k + 1));
        size_t next = 0;
        for (auto _ : state)
            if (!TakeAndWrite(r, messages[next++ % messages.size()]))
                state.SkipWithError("the message was not taken");
    }));
    rounds(benchmark::RegisterBenchmark(ReceiveOneResult.c_str(), [](benchmark::State& state) {
        // As SportOrg sends at each card read out: one person, one group's lines written again.
        ReceivedFiles& r = receivedEvent();
        std::vector<QByteArray> messages;
        for (int k = 0; k < 16; ++k)
            messages.push_back(SportOrgMessage((k * 137) % 2000, 1, k + 1));
        size_t next = 0;
        for (auto _ : state)
            if (!TakeAndWrite(r, messages[next++ % messages.size()]))
                state.SkipWithError("the message was not taken");
    }));
    rounds(benchmark::RegisterBenchmark(ReceivedChangedTick.c_str(), [](benchmark::State& state) {
        // The tick a board following the event makes after each message: the file it reads has
        // changed. Two versions of it, a message apart, take turns; their writing is not timed.
        ReceivedFiles& r = receivedEvent();
        QByteArray versions[2];
        for (int k = 0; k < 2; ++k) {
            r.feed.event.takeSportOrg(SportOrgMessage(500 + 10 * k, 10, 100 + k));
            versions[k] = r.feed.event.lines();
        }
        const auto fresh = freshWindows(
            [&r] {
                return std::make_unique<Windows>(r.file, Mode::CurrentFinish, FrameBoard, "20");
            },
            [](Windows& w) { w.tick(); });
        int next = 0;
        for (auto _ : state) {
            state.PauseTiming();
            ReplaceFileAtomically(workDir().path(), QStringLiteral("received.vkd"),
                                  versions[next++ % 2]);
            state.ResumeTiming();
            fresh->tick();
        }
    }));
    rounds(benchmark::RegisterBenchmark(ReceivedTick.c_str(), [](benchmark::State& state) {
        const auto fresh = freshWindows(
            [] {
                return std::make_unique<Windows>(receivedEvent().file, Mode::CurrentFinish,
                                                 FrameBoard, "20");
            },
            [](Windows& w) { w.tick(); });
        for (auto _ : state)
            fresh->tick();
    }));
}

// --- One long field -------------------------------------------------------------------------

const std::string LongFieldTick = "Tick+paint/one 3 MB name/current finish/1k";
const std::string LongFieldPageTick = "Tick+paint/one 3 MB name/next page/1k";
const std::string LongFieldTickAlone = "Tick/one 3 MB name/current finish/1k";
const std::string NormalTickAndPaint = "Tick+paint/normal fields/current finish/1k";
constexpr int LongFieldLines = 1000;

// The 1k event with the name of its last finisher (shown at once in current finish and on its
// group's page) grown to 3 MB, as a writer gone wrong might leave it.
const EventFile& longFieldFile() {
    static const EventFile file = [] {
        QByteArray bytes = ResultsGenerator().file({LongFieldLines, 100, 90});
        const qsizetype lineStart = bytes.lastIndexOf('\n', bytes.size() - 2) + 1;
        QList<QByteArray> fields = bytes.mid(lineStart).split('\t');
        constexpr int NameField = 4;
        if (fields.size() <= NameField)
            qFatal("the generated line has no name");
        QByteArray name;
        for (int i = 0; i < 1500000; ++i)
            name += "Ж";
        fields[NameField] = name;
        bytes = bytes.left(lineStart) + fields.join('\t');
        EventFile made;
        made.path = workDir().filePath(QStringLiteral("event-long-field.vkd"));
        QFile out(made.path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(made.path));
        made.bytes = bytes.size();
        return made;
    }();
    return file;
}

// The tick and then the board's whole frame, as the window shows it after the tick.
void tickAndPaint(Windows& w) {
    w.tick();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&w.board, &request);
}

void registerLongField() {
    rounds(benchmark::RegisterBenchmark(LongFieldTick.c_str(), [](benchmark::State& state) {
        const auto fresh = freshWindows(
            [] {
                return std::make_unique<Windows>(longFieldFile(), Mode::CurrentFinish, FrameBoard,
                                                 "20");
            },
            tickAndPaint);
        for (auto _ : state)
            tickAndPaint(*fresh);
    }));
    // The same on the event as generated: the paint of a full 3840×2160 board costs many
    // ticks by itself, so this is what the long name's tick and paint compare with.
    rounds(benchmark::RegisterBenchmark(NormalTickAndPaint.c_str(), [](benchmark::State& state) {
        const auto fresh = freshWindows(
            [] {
                return std::make_unique<Windows>(eventFile(LongFieldLines), Mode::CurrentFinish,
                                                 FrameBoard, "20");
            },
            tickAndPaint);
        for (auto _ : state)
            tickAndPaint(*fresh);
    }));
    // The tick without the paint: how the cost above divides between the two.
    rounds(benchmark::RegisterBenchmark(LongFieldTickAlone.c_str(), [](benchmark::State& state) {
        const auto fresh = freshWindows(
            [] {
                return std::make_unique<Windows>(longFieldFile(), Mode::CurrentFinish, FrameBoard,
                                                 "20");
            },
            [](Windows& w) { w.tick(); });
        for (auto _ : state)
            fresh->tick();
    }));
    rounds(benchmark::RegisterBenchmark(LongFieldPageTick.c_str(), [](benchmark::State& state) {
        // Every page of every group in turn, the long name's among them.
        const auto fresh = freshWindows(
            [] {
                return std::make_unique<Windows>(longFieldFile(), Mode::AllGroups, FrameBoard,
                                                 "1000000");
            },
            tickAndPaint);
        for (auto _ : state)
            tickAndPaint(*fresh);
    }));
}

// --- Result lists (IOF XML) ------------------------------------------------------------------

constexpr int ListCompetitors = 20000;
constexpr int ListClasses = 40;
constexpr int ListSplits = 20;

constexpr int EveryClass = -2;

// A big event's result list as a timing program exports it: 20,000 competitors in 40 classes,
// 20 splits each. `changedClass` (or -1, or EveryClass) has its last competitor's time changed,
// as the next export of a live race changes one class (or all of them, where a change of
// leader rewrote every time behind).
QByteArray ResultListBytes(int changedClass) {
    QByteArray xml;
    xml.reserve(64 * 1024 * 1024);
    xml +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ResultList xmlns=\"http://www.orienteering."
        "org/datastandard/3.0\" iofVersion=\"3.0\" status=\"Complete\" createTime=\"2026-02-14T"
        "12:00:0" +
        QByteArray::number(changedClass + 1) + "+03:00\">\n";
    const int perClass = ListCompetitors / ListClasses;
    for (int c = 0; c < ListClasses; ++c) {
        xml += "  <ClassResult>\n    <Class>\n      <Id>" + QByteArray::number(c) +
               "</Id>\n      <Name>Класс " + QByteArray::number(c) + "</Name>\n    </Class>\n";
        for (int p = 0; p < perClass; ++p) {
            const QByteArray n = QByteArray::number(c * perClass + p + 1);
            const bool changed = c == changedClass || changedClass == EveryClass;
            const int time = 1800 + (p * 37) % 3600 + (changed && p == perClass - 1);
            xml += "    <PersonResult>\n      <Person>\n        <Id>" + n +
                   "</Id>\n        <Name>\n          <Family>Участникова</Family>\n          "
                   "<Given>Анна " +
                   n +
                   "</Given>\n        </Name>\n      </Person>\n"
                   "      <Organisation>\n        <Id>" +
                   QByteArray::number(p % 300) + "</Id>\n        <Name>Клуб ориентирования " +
                   QByteArray::number(p % 300) +
                   "</Name>\n      </Organisation>\n      <Result>\n        <BibNumber>" + n +
                   "</BibNumber>\n        <StartTime>2026-02-14T11:00:00+03:00</StartTime>\n"
                   "        <FinishTime>2026-02-14T1" +
                   QByteArray::number(1 + time / 3600) + ":" +
                   QByteArray::number(10 + time / 60 % 50) + ":" +
                   QByteArray::number(10 + time % 50) + "+03:00</FinishTime>\n        <Time>" +
                   QByteArray::number(time) + "</Time>\n        <Status>OK</Status>\n";
            for (int s = 1; s <= ListSplits; ++s)
                xml += "        <SplitTime>\n          <ControlCode>" + QByteArray::number(30 + s) +
                       "</ControlCode>\n          <Time>" +
                       QByteArray::number(time * s / (ListSplits + 1)) +
                       "</Time>\n        </SplitTime>\n";
            xml += "      </Result>\n    </PersonResult>\n";
        }
        xml += "  </ClassResult>\n";
    }
    return xml + "</ResultList>\n";
}

// The list as exported three times: the first, then one class changed, then every class
// changed. `path` is where the board reads it, and a poll finds another version there after
// `nextExport`.
struct ResultListFiles {
    QString path;
    QString versions[3];
    QByteArray first;
    qint64 bytes = 0;
    int shown = 0;

    // Puts the first version at the path, or where it stands, `changed` (1 or 2), by a rename
    // of a fresh link, as an exporter replaces its file, without writing 56 MB.
    void nextExport(int changed = 1) {
        shown = shown == 0 ? changed : 0;
        const QByteArray link = QFile::encodeName(path + QStringLiteral(".next"));
        ::unlink(link.constData());
        if (::link(QFile::encodeName(versions[shown]).constData(), link.constData()) != 0 ||
            ::rename(link.constData(), QFile::encodeName(path).constData()) != 0)
            qFatal("cannot replace %s", qPrintable(path));
    }
};

ResultListFiles& resultListFiles() {
    static std::optional<ResultListFiles> files;
    if (!files) {
        files.emplace();
        for (int v = 0; v < 3; ++v) {
            const QByteArray bytes = ResultListBytes(v == 0 ? -1 : v == 1 ? 7 : EveryClass);
            if (v == 0)
                files->first = bytes;
            files->versions[v] = workDir().filePath(QStringLiteral("list-%1.xml").arg(v));
            QFile out(files->versions[v]);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(files->versions[v]));
            files->bytes = bytes.size();
        }
        files->path = workDir().filePath(QStringLiteral("list.xml"));
        files->nextExport();
    }
    return *files;
}

const std::string ListFloor = "List/floor/20k";
const std::string ListFirstLoad = "List/first load/20k";
const std::string ListReloadUnchanged = "List/reload, same list/20k";
const std::string ListReloadOneClass = "List/reload, one class changed/20k";
const std::string ListTick = "List/tick: current finish, one class changed/20k";
const std::string ListReloadEveryClass = "List/reload, every class changed/20k";
const std::string ListWholeByToolkit = "List/convert whole: the toolkit's reader/20k";
const std::string ListWhole = "List/convert whole/20k";
const std::pair<std::string, long long (*)(QByteArrayView)> ListParsers[] = {
    {"List/parser alone: the toolkit's QXmlStreamReader/20k", CountTagsWithToolkit},
    {"List/parser alone: libxml2 (SAX2, pushed)/20k", CountTagsWithLibxml},
    {"List/parser alone: libxml2 (SAX2, from memory)/20k", CountTagsWithLibxmlFromMemory},
    {"List/parser alone: pugixml/20k", CountTagsWithPugixml},
    {"List/parser alone: expat/20k", CountTagsWithExpat},
};

void registerResultLists() {
    rounds(benchmark::RegisterBenchmark(ListFloor.c_str(), [](benchmark::State& state) {
        ResultListFiles& files = resultListFiles();
        QByteArray buffer;
        readAndCountBreaks(files.path, buffer);
        for (auto _ : state)
            benchmark::DoNotOptimize(readAndCountBreaks(files.path, buffer));
        state.SetBytesProcessed(state.iterations() * files.bytes);
    }));
    // Every class parsed: the opening of the list, and what a list costs at every poll where
    // its classes cannot be found apart. Three rounds: each takes seconds.
    benchmark::RegisterBenchmark(ListFirstLoad.c_str(),
                                 [](benchmark::State& state) {
                                     ResultListFiles& files = resultListFiles();
                                     for (auto _ : state) {
                                         state.PauseTiming();
                                         auto settings = std::make_unique<SettingsWindow>();
                                         settings->session.follow(files.path);
                                         state.ResumeTiming();
                                         settings->loadResultsFile(true);
                                         settings->waitForRead();
                                         state.PauseTiming();
                                         settings.reset();
                                         state.ResumeTiming();
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->ReportAggregatesOnly(true)
        ->Repetitions(3)
        ->Iterations(1)
        // The list is converted on the reader's thread.
        ->MeasureProcessCPUTime();
    auto windowsOnTheList = [] {
        ResultListFiles& files = resultListFiles();
        return std::make_unique<Windows>(EventFile{files.path, files.bytes}, Mode::CurrentFinish,
                                         FrameBoard, "20");
    };
    rounds(benchmark::RegisterBenchmark(
        ListReloadUnchanged.c_str(), [windowsOnTheList](benchmark::State& state) {
            const auto fresh = freshWindows(windowsOnTheList, [](Windows& w) { w.reload(); });
            for (auto _ : state)
                fresh->reload();
        }));
    rounds(benchmark::RegisterBenchmark(
        ListReloadOneClass.c_str(), [windowsOnTheList](benchmark::State& state) {
            ResultListFiles& files = resultListFiles();
            const auto fresh = freshWindows(windowsOnTheList, [&files](Windows& w) {
                files.nextExport();
                w.reload();
            });
            for (auto _ : state) {
                state.PauseTiming();
                files.nextExport();
                state.ResumeTiming();
                fresh->reload();
            }
        }));
    rounds(benchmark::RegisterBenchmark(
        ListReloadEveryClass.c_str(), [windowsOnTheList](benchmark::State& state) {
            ResultListFiles& files = resultListFiles();
            const auto fresh = freshWindows(windowsOnTheList, [&files](Windows& w) {
                files.nextExport(2);
                w.reload();
            });
            for (auto _ : state) {
                state.PauseTiming();
                files.nextExport(2);
                state.ResumeTiming();
                fresh->reload();
            }
        }));
    // The list's bytes converted whole, as before and now, and each parser Debian ships on the
    // same bytes, walking them alone.
    const std::pair<const std::string*, ResultListLines (*)(QByteArrayView)> wholes[] = {
        {&ListWholeByToolkit, ParseWholeResultListByToolkit},
        {&ListWhole, ParseWholeResultList},
    };
    for (const auto& [name, convert] : wholes) {
        benchmark::RegisterBenchmark(name->c_str(),
                                     [convert = convert](benchmark::State& state) {
                                         const QByteArray& xml = resultListFiles().first;
                                         for (auto _ : state)
                                             benchmark::DoNotOptimize(convert(xml).outcome);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->ReportAggregatesOnly(true)
            ->Repetitions(3)
            ->Iterations(1);
    }
    for (const auto& [name, count] : ListParsers) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [count = count](benchmark::State& state) {
                                         const QByteArray& xml = resultListFiles().first;
                                         for (auto _ : state)
                                             if (count(xml) < 0)
                                                 state.SkipWithError("not well-formed");
                                     })
            ->Unit(benchmark::kMillisecond)
            ->ReportAggregatesOnly(true)
            ->Repetitions(3)
            ->Iterations(1);
    }
    rounds(
        benchmark::RegisterBenchmark(ListTick.c_str(), [windowsOnTheList](benchmark::State& state) {
            ResultListFiles& files = resultListFiles();
            const auto fresh = freshWindows(windowsOnTheList, [&files](Windows& w) {
                files.nextExport();
                w.tick();
            });
            for (auto _ : state) {
                state.PauseTiming();
                files.nextExport();
                state.ResumeTiming();
                fresh->tick();
            }
        }));
}

// Lists of 16 MB of markup a hostile exporter may write, each converted whole against a plain
// list of the same size: nested elements each declaring a prefix, and many attributes, beyond
// the bounds (refused) and up to them (read).
constexpr qsizetype HostileListBytes = 16 * 1024 * 1024;
const QByteArray HostileListHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ResultList "
                                   "xmlns=\"http://www.orienteering.org/datastandard/3.0\"";

QByteArray PlainList16() {
    QByteArray xml = HostileListHead + "><ClassResult><Class><Name>М21</Name></Class>\n";
    for (int p = 0; xml.size() < HostileListBytes; ++p) {
        const QByteArray n = QByteArray::number(p);
        xml += "<PersonResult><Person><Id>" + n + "</Id><Name><Family>Участникова</Family><Given>" +
               n + "</Given></Name></Person><Result><Time>" + QByteArray::number(1800 + p % 3600) +
               "</Time><Status>OK</Status><SplitTime><ControlCode>31</ControlCode><Time>60</Time>"
               "</SplitTime></Result></PersonResult>\n";
    }
    return xml + "</ClassResult></ResultList>\n";
}

// `levels` nested elements, each declaring a prefix of its own, again and again.
QByteArray NestedPrefixList16(int levels) {
    QByteArray xml = HostileListHead + ">";
    const qsizetype half = HostileListBytes / 2;
    while (xml.size() < half) {
        for (int i = 0; i < levels && xml.size() < half; ++i)
            xml += "<p" + QByteArray::number(i) + ":E xmlns:p" + QByteArray::number(i) +
                   "=\"urn:x" + QByteArray::number(i) + "\">";
        for (int i = levels - 1; i >= 0; --i)
            xml += "</p" + QByteArray::number(i) + ":E>";
    }
    return xml + "</ResultList>\n";
}

// Elements of `attributes` attributes each; the root alone where `onTheRoot`.
QByteArray ManyAttributeList16(int attributes, bool onTheRoot) {
    QByteArray xml = HostileListHead;
    if (onTheRoot) {
        for (int i = 0; xml.size() < HostileListBytes; ++i)
            xml += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
        return xml + "></ResultList>\n";
    }
    xml += ">";
    while (xml.size() < HostileListBytes) {
        xml += "<E";
        for (int i = 0; i < attributes; ++i)
            xml += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
        xml += "/>\n";
    }
    return xml + "</ResultList>\n";
}

const std::string ListPlain16 = "List/convert: plain list/16 MB";
const std::string ListNestedBeyond = "List/convert: nested prefixes, beyond the bounds/16 MB";
const std::string ListNestedWithin = "List/convert: nested prefixes, up to the bounds/16 MB";
const std::string ListRootAttributes = "List/convert: attributes on the root/16 MB";
const std::string ListAttributesWithin = "List/convert: 64 attributes an element/16 MB";

void registerHostileLists() {
    const std::pair<const std::string*, std::function<QByteArray()>> lists[] = {
        {&ListPlain16, PlainList16},
        {&ListNestedBeyond, [] { return NestedPrefixList16(100'000); }},
        {&ListNestedWithin, [] { return NestedPrefixList16(31); }},
        {&ListRootAttributes, [] { return ManyAttributeList16(0, true); }},
        {&ListAttributesWithin, [] { return ManyAttributeList16(64, false); }},
    };
    for (const auto& [name, make] : lists) {
        rounds(benchmark::RegisterBenchmark(name->c_str(), [make = make](benchmark::State& state) {
            const QByteArray xml = make();
            for (auto _ : state)
                benchmark::DoNotOptimize(ConvertResultList(xml).outcome);
            state.SetBytesProcessed(state.iterations() * xml.size());
        }))->Unit(benchmark::kMillisecond);
    }
}

void registerGroupCounts() {
    for (const int groups : {5000, 20000}) {
        const std::string name = groupsReloadName(groups);
        rounds(benchmark::RegisterBenchmark(name.c_str(), [groups, name](benchmark::State& state) {
            ChangingFile changing(eventFile(TableSize, groups, 0));
            EventFile file = eventFile(TableSize, groups, 0);
            file.path = changing.path;
            const auto fresh = freshWindows(
                [&file] {
                    return std::make_unique<Windows>(file, Mode::CurrentFinish, QSize(640, 480),
                                                     "20");
                },
                [&changing](Windows& w) {
                    changing.flip();
                    w.reload();
                });
            for (auto _ : state) {
                state.PauseTiming();
                changing.flip();
                state.ResumeTiming();
                fresh->reload();
            }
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
    roundsOnThisThread(benchmark::RegisterBenchmark(BareFrame.c_str(), [](benchmark::State& state) {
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

    roundsOnThisThread(benchmark::RegisterBenchmark(ListFrame.c_str(), [](benchmark::State& state) {
        const auto fresh = frameWindows();
        for (auto _ : state)
            fresh->board.rowList->repaint();
    }));

    roundsOnThisThread(
        benchmark::RegisterBenchmark(WholeFrame.c_str(), [](benchmark::State& state) {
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

    // A copy of its own, which the peak's reload finds changed in the middle, so that it loads
    // the whole file again.
    const QString copy = path + QStringLiteral(".probe");
    QFile::remove(copy);
    if (!QFile::copy(path, copy) || !settings.openResultsFile(copy))
        return 1;
    settings.waitForRead();
    for (int t = 0; t < 4; ++t) {
        if (t == 2)
            settings.allGroupsButton->setChecked(true);
        settings.pollTimer->setInterval(16000);
        settings.pollTick();
        settings.waitForRead();
        settings.pollTimer->stop();
        settle();
    }
    const qint64 after = statusKiB("VmRSS:");

    qint64 peak = -1;
    QFile changed(copy);
    if (!changed.open(QIODevice::ReadWrite))
        return 1;
    QByteArray bytes = changed.readAll();
    qsizetype digit = bytes.size() / 2;
    while (digit < bytes.size() && (bytes[digit] < '0' || bytes[digit] > '8'))
        ++digit;
    if (digit < bytes.size() && changed.seek(digit))
        changed.write(QByteArray(1, char(bytes[digit] + 1)));
    changed.close();
    bytes.clear();
    bytes.squeeze();
    if (resetPeak()) {
        settings.loadResultsFile(false);
        settings.waitForRead();
        peak = statusKiB("VmHWM:");
    }
    std::printf("%lld %lld %lld\n", (long long)idle, (long long)after, (long long)peak);
    QFile::remove(copy);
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

// --- The web stream ----------------------------------------------------------------------

// What a page is sent at a tick that changes one row of a full board (40 rows × 3 columns of
// the current finish at 3840×2160): the whole picture, and the change from the one before.
struct StreamBytes {
    qsizetype whole = 0;
    qsizetype change = 0;
    // At a new finisher: every other row one place on (the median of a few finishers).
    qsizetype finisherWhole = 0;
    qsizetype finisherChange = 0;
};

StreamBytes measureStream() {
    Windows w(eventFile(10000), Mode::CurrentFinish, FrameBoard, "20");
    w.tick();
    const BoardUpdate before = MakeBoardUpdate(ReadBoardPicture(w.board));
    BoardView view = w.board.view();
    if (view.items.size() < 6)
        qFatal("the board shows too few rows");
    // A corrected name in one row, the others as they were.
    QStringList fields = view.items[5].split(QLatin1Char('\t'));
    fields.last() += QStringLiteral(" (исправлено)");
    view.items[5] = fields.join(QLatin1Char('\t'));
    w.board.showView(view);
    const BoardPicture picture = ReadBoardPicture(w.board);
    StreamBytes bytes{ComposeBoardUpdate(picture).size(),
                      ComposeBoardDelta(before, MakeBoardUpdate(picture)).size()};

    // New finishers, as the live view follows them (its rows kept from one update to the next).
    FinisherChanges changes(w.board);
    RowJsonCache kept;
    BoardUpdate last = MakeBoardUpdate(ReadBoardPicture(w.board), kept);
    std::vector<std::pair<qsizetype, qsizetype>> sent;
    for (int finisher = 0; finisher < 9; ++finisher) {
        changes.next();
        BoardUpdate update = MakeBoardUpdate(ReadBoardPicture(w.board), kept);
        sent.emplace_back(ComposeBoardDelta(last, update).size(), update.whole().size());
        last = std::move(update);
    }
    std::sort(sent.begin(), sent.end());
    bytes.finisherChange = sent[sent.size() / 2].first;
    bytes.finisherWhole = sent[sent.size() / 2].second;
    return bytes;
}

void printTable(const RatioReporter& r, const std::optional<MemoryFigures>& memory,
                const StreamBytes& stream) {
    auto t = [&](const std::string& name) { return r.seconds(name); };
    auto cell = [&](const std::string& name) {
        const std::optional<double> s = t(name);
        return s ? HumanTime(*s) : std::string("–");
    };
    std::printf("\n## Figures (CPU time, median of %d rounds)\n\n", Rounds);
    std::printf("| result lines | floor | poll: unchanged | poll: 1–10 lines appended | first "
                "load | reload after a change | tick: current finish | tick: group change | tick: "
                "next page |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const int n : Sizes)
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", sizeName(n).c_str(),
                    cell(floorName(n)).c_str(), cell(unchangedPollName(n)).c_str(),
                    cell(appendedPollName(n)).c_str(), cell(firstLoadName(n)).c_str(),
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
    row("poll of an unchanged file / floor at " + at + " lines", unchangedPollName(TableSize),
        floorName(TableSize), "≤ 1.5×");
    row("poll after 1–10 appended lines / floor at " + at + " lines", appendedPollName(TableSize),
        floorName(TableSize), "≤ 2×");
    row("appended poll growth " + twice + " / " + at + " lines", appendedPollName(2 * TableSize),
        appendedPollName(TableSize), "≤ 2.2×");
    row("the loader's part of an appended poll, growth 1M / " + at +
            " lines, per appended line (1–10 lines a poll at both), a loader kept for a long run",
        loaderLongRunName(LargeAppendSize), loaderLongRunName(TableSize), "≤ 1.2×");
    row("the same, each round's loader fresh from a whole load", loaderAppendName(LargeAppendSize),
        loaderAppendName(TableSize), "");
    row("reload after a change in the middle / floor at " + at + " lines", reloadName(TableSize),
        floorName(TableSize), "≤ 10×");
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
    for (const std::string* hostile :
         {&ListNestedBeyond, &ListNestedWithin, &ListRootAttributes, &ListAttributesWithin})
        row(hostile->substr(14) + " / a plain list of the same size", *hostile, ListPlain16,
            "≤ 3×");
    row("one board frame at 3840×2160 (40 rows × 3 columns), list paint / bare QPainter", ListFrame,
        BareFrame, "≤ 1.2×");
    row("the board's whole frame after a content change (see-through shape included) / bare",
        WholeFrame, BareFrame, "≤ 1.5×");
    for (const int n : {10000, TableSize}) {
        const std::optional<double> wall = r.wallSeconds(openingName(n));
        const std::optional<double> cpu = t(openingName(n));
        if (wall && cpu)
            std::printf("| opening a file of %s lines until the window has it, wall time / CPU "
                        "time | %s / %s | %+.1f ms | ≤ +20 ms |\n",
                        sizeName(n).c_str(), HumanTime(*wall).c_str(), HumanTime(*cpu).c_str(),
                        (*wall - *cpu) * 1e3);
    }
    row("publishing one change / tick at 1k: current finish (40 × 3 rows)", publishName(1000),
        currentFinishName(1000), "≤ 0.5×");
    row("the web stream's update for one change / tick at 1k: current finish (40 × 3 rows)",
        streamName(1000), currentFinishName(1000), "");
    row("publishing and the web stream together, one change / tick at 1k: current finish",
        publishAndStreamName(1000), currentFinishName(1000), "");
    row("the board's thread at a new finisher (40 × 3, current finish), served to 50 pages / "
        "to none",
        servedName(50), servedName(0), "≤ 1.15×");
    row("tick + paint with one 3 MB name / tick with normal fields at 1k: current finish",
        LongFieldTick, currentFinishName(LongFieldLines), "≤ 2×");
    row("tick + paint with one 3 MB name / tick + paint with normal fields at 1k: current finish",
        LongFieldTick, NormalTickAndPaint, "");
    row("tick (no paint) with one 3 MB name / tick with normal fields at 1k: current finish",
        LongFieldTickAlone, currentFinishName(LongFieldLines), "");
    row("tick + paint with one 3 MB name / tick with normal fields at 1k: next page",
        LongFieldPageTick, nextPageName(LongFieldLines), "≤ 2×");
    for (const int n : {1000, 10000, TableSize})
        row("poll of an unchanged address (304) / of the unchanged file, " + sizeName(n) +
                " lines, read and load",
            addressPollName(n), filePollName(n), "≤ 1.5×");
    row("taking one SportOrg message of 10 results into a 2k event, files written / tick "
        "(current finish) on that event",
        ReceiveMessage, ReceivedTick, "");
    row("the same / tick (current finish) that reads the file such a message changed",
        ReceiveMessage, ReceivedChangedTick, "≤ 1×");
    row("one message of 1 result (one card read out), files written / the same tick",
        ReceiveOneResult, ReceivedChangedTick, "");
    row("a reload with 20,000 distinct groups / with 5,000 (" + at + " lines)",
        groupsReloadName(20000), groupsReloadName(5000), "≤ 4.5×");
    std::printf("| web stream: bytes a page is sent at a tick that changes one row of 40 × 3, "
                "the change / the whole picture | %lld B / %lld B | %.1f %% | ≤ 10 %% |\n",
                (long long)stream.change, (long long)stream.whole,
                100.0 * double(stream.change) / double(std::max<qsizetype>(stream.whole, 1)));
    std::printf("| web stream: bytes a page is sent at a new finisher in the current finish "
                "(every other row of 40 × 3 one place on), the change / the whole picture | "
                "%lld B / %lld B | %.1f %% | ≤ 10 %% |\n",
                (long long)stream.finisherChange, (long long)stream.finisherWhole,
                100.0 * double(stream.finisherChange) /
                    double(std::max<qsizetype>(stream.finisherWhole, 1)));

    if (!t(ListFloor))
        return;
    std::printf("\n## Result lists (IOF XML, 20,000 competitors with %d splits, %s)\n\n",
                ListSplits, megabytes(double(resultListFiles().bytes)).c_str());
    std::printf("| measure | figures | ratio | target |\n|---|---|---|---|\n");
    row("reload after an export that changed one class / floor", ListReloadOneClass, ListFloor,
        "≤ 2×");
    row("tick (current finish) after such an export / floor", ListTick, ListFloor, "≤ 20×");
    row("reload after an export that changed every class / floor", ListReloadEveryClass, ListFloor,
        "≤ 8×");
    row("reload of the same list again / floor", ListReloadUnchanged, ListFloor, "");
    row("first load, every class parsed / floor", ListFirstLoad, ListFloor, "≤ 8×");
    row("the list converted whole / floor", ListWhole, ListFloor, "");
    row("the list converted whole by the toolkit's reader alone (as before) / floor",
        ListWholeByToolkit, ListFloor, "");
    for (const auto& [name, count] : ListParsers)
        row(name.substr(name.find(": ") + 2, name.rfind('/') - name.find(": ") - 2) +
                ", walking the list alone / floor",
            name, ListFloor, "");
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
    // --write-event=LINES:PATH writes the generated event of that many result lines, for the
    // memory run of the real program (bench/memory-run).
    constexpr const char* WriteEventFlag = "--write-event=";
    if (argc == 2 && std::strncmp(argv[1], WriteEventFlag, std::strlen(WriteEventFlag)) == 0) {
        const QString asked = QString::fromLocal8Bit(argv[1] + std::strlen(WriteEventFlag));
        const qsizetype colon = asked.indexOf(QLatin1Char(':'));
        bool ok = false;
        const int lines = asked.left(colon).toInt(&ok);
        if (colon < 0 || !ok || lines < 0 || lines > 10000000)
            return 2;
        const QByteArray bytes = ResultsGenerator().file({lines, 100, 90});
        QFile out(asked.mid(colon + 1));
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() ? 0 : 1;
    }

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
    registerResultLists();
    registerHostileLists();
    registerPublishing(1000);
    registerServing();
    registerLongField();
    for (const int n : {1000, 10000, TableSize})
        registerAddressPolls(n);
    registerReceiving();
    for (const int n : {TableSize, LargeAppendSize})
        registerLoaderAppends(n);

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
    const StreamBytes stream = measureStream();
    const bool console = consoleOutputWanted(argc, argv);
    RatioReporter reporter(isatty(STDOUT_FILENO) ? RatioReporter::OO_ColorTabular
                                                 : RatioReporter::OO_Tabular);
    if (console)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (console)
        printTable(reporter, memory, stream);
    std::fflush(stdout);
    return 0;
}
