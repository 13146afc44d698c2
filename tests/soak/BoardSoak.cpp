// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window and the board against the live writer: the real reload and tick at a
// short poll while the writer rewrites the file in every style. Judged by what the window
// holds after each poll: no result line the writer had not finished (every line of the writer
// carries a check of its own text), no group the final file lacks, and at the end the same
// lines, groups and grid rows as a fresh load of the final file.
#include "board/ui/BoardWindow.h"
#include "results/ReadStability.h"
#include "results/ResultsLoader.h"
#include "session/ApplyLoad.h"
#include "settings/ui/SettingsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

struct Options {
    QString writer;
    QStringList writerArgs; // style, lock, seed, rate
    double seconds = 30;
    int pollMs = 100;
    // Fails the soak when more polls in a row than this took nothing new; none: only printed.
    std::optional<long> mostStale;
};

quint32 fnv1a(const QByteArray& bytes) {
    quint32 hash = 2166136261u;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// A line the writer finished: its last field is "#" and the hash of the text before it.
bool finished(const QString& line) {
    const qsizetype mark = line.lastIndexOf(QStringLiteral("\t#"));
    if (mark < 0 || line.size() - mark != 10)
        return false;
    bool ok = false;
    const quint32 check = line.mid(mark + 2).toUInt(&ok, 16);
    return ok && check == fnv1a(line.left(mark).toUtf8());
}

QStringList groupNames(const GroupListModel& groups) {
    QStringList names;
    for (int i = 0; i < groups.count(); ++i)
        names.append(groups.name(i));
    return names;
}

bool parse(const QStringList& args, Options& options) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (i + 1 >= args.size())
            return false;
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--writer"))
            options.writer = value;
        else if (arg == QLatin1String("--seconds"))
            options.seconds = value.toDouble(&ok);
        else if (arg == QLatin1String("--poll-ms"))
            options.pollMs = value.toInt(&ok);
        else if (arg == QLatin1String("--most-stale"))
            options.mostStale = value.toLong(&ok);
        // The toolkit takes --style for itself.
        else if (arg == QLatin1String("--write-style"))
            options.writerArgs << QStringLiteral("--style") << value;
        else if (arg == QLatin1String("--lock") || arg == QLatin1String("--seed") ||
                 arg == QLatin1String("--rate") || arg == QLatin1String("--pause"))
            options.writerArgs << arg << value;
        else
            return false;
        if (!ok)
            return false;
    }
    return !options.writer.isEmpty() && options.seconds > 0 && options.pollMs > 0;
}

struct Figures {
    long polls = 0;
    long tornPolls = 0;
    long tornLines = 0;
    long heldPolls = 0;   // the status mark said the file was changing
    long failedPolls = 0; // the status mark said the file could not be read
    long fewerLines = 0;  // polls that showed fewer result lines than the one before
    long emptied = 0;     // polls that emptied a board that showed lines
    qint64 slowestTickMs = 0;
    // While the writer runs: polls in a row after which the board showed the same lines though
    // the file had changed since the poll before, and the longest such run.
    long staleRun = 0;
    long longestStale = 0;
};

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform warns at every shape and mask the board sets; only worse counts.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), options)) {
        std::fprintf(stderr, "Usage: board-soak --writer PATH [--seconds S] [--poll-ms MS] "
                             "[--write-style S] [--lock L] [--seed N] [--rate N] [--pause MS] "
                             "[--most-stale POLLS]\n");
        return 2;
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QString path = dir.filePath(QStringLiteral("live.vkd"));
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(options.writer, QStringList(options.writerArgs)
                                     << QStringLiteral("--seconds")
                                     << QString::number(options.seconds) << path);
    if (!writer.waitForStarted(10'000)) {
        std::fprintf(stderr, "board-soak: the writer did not start\n");
        return 2;
    }
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(path) && waited.elapsed() < 10'000)
        QThread::msleep(5);

    SettingsWindow settings;
    BoardWindow board;
    settings.setBoard(&board);
    settings.openDialog = [&path]() { return std::optional<QString>(path); };
    settings.show();
    settings.chooseResultsFile();
    settings.waitForRead();
    // A poll period of a second and more makes every tick reload, as a running board does.
    settings.pollSecondsEdit->setText(QStringLiteral("1"));
    settings.startBoard();

    QRadioButton* const modes[] = {settings.currentFinishButton, settings.allGroupsButton,
                                   settings.menGroupsButton, settings.womenGroupsButton,
                                   settings.tickedGroupsButton};
    Figures figures;
    QSet<QString> groupsSeen;
    QSet<QString> tornSeen;
    qsizetype shownBefore = 0;
    QStringList linesBefore;
    std::optional<FileStamp> stampBefore;
    bool writing = true;
    auto poll = [&] {
        QElapsedTimer tick;
        tick.start();
        settings.pollTick();
        settings.waitForRead();
        figures.slowestTickMs = std::max(figures.slowestTickMs, tick.elapsed());
        ++figures.polls;
        long torn = 0;
        const QStringList shownLines = settings.session.results().lines();
        for (const QString& line : shownLines) {
            if (!finished(line)) {
                ++torn;
                if (tornSeen.size() < 5)
                    tornSeen.insert(line.left(60));
            }
        }
        figures.tornLines += torn;
        figures.tornPolls += torn > 0;
        for (const QString& name : groupNames(settings.session.groupModel))
            groupsSeen.insert(name);
        switch (settings.readStatus().state()) {
        case FileReadStatus::State::Changing:
            ++figures.heldPolls;
            break;
        case FileReadStatus::State::Failing:
            ++figures.failedPolls;
            break;
        default:
            break;
        }
        const std::optional<FileStamp> stamp = StampOfPath(path);
        if (shownLines != linesBefore)
            figures.staleRun = 0;
        else if (stamp != stampBefore && writing)
            figures.longestStale = std::max(figures.longestStale, ++figures.staleRun);
        stampBefore = stamp;
        linesBefore = shownLines;
        const qsizetype shown = shownLines.size();
        figures.fewerLines += shown < shownBefore;
        figures.emptied += shown == 0 && shownBefore > 0;
        shownBefore = shown;
        // Each group mode takes its turn at the tick.
        if (figures.polls % 40 == 0) {
            modes[(figures.polls / 40) % 5]->setChecked(true);
            settings.applyGroupMode();
        }
        QCoreApplication::processEvents();
    };

    while (writer.state() != QProcess::NotRunning) {
        QThread::msleep(static_cast<unsigned long>(options.pollMs));
        poll();
        writer.waitForFinished(0);
    }
    writing = false;
    const bool writerOk = writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
    // The file stands still now: polls for as long as a held-back read takes to settle, and a
    // few more, let every one of them be taken.
    QElapsedTimer still;
    still.start();
    for (int i = 0; i < 3 || still.elapsed() < ReadStability::SettleMs; ++i) {
        QThread::msleep(static_cast<unsigned long>(options.pollMs));
        poll();
    }

    ResultsLoader freshLoader;
    GroupListModel freshGroups;
    FieldGridModel freshGrid;
    const LoadReport finalRead = freshLoader.load(path, FirstMeasuredField(true, freshGrid));
    ApplyLoad(finalRead, true, freshGroups, freshGrid);
    const QStringList freshLines = freshLoader.results().lines();
    const QStringList finalGroups = groupNames(freshGroups);
    QStringList phantoms;
    for (const QString& name : std::as_const(groupsSeen))
        if (!finalGroups.contains(name))
            phantoms.append(name);
    const bool sameLines = settings.session.results().lines() == freshLines;
    const bool sameGroups = groupNames(settings.session.groupModel) == finalGroups;
    const bool sameRows = settings.session.gridModel.gridRowCount() == freshGrid.gridRowCount();

    std::printf("board-soak %s, %.0f s, poll %d ms: %ld polls, %ld torn polls (%ld lines), "
                "%lld phantom groups, %ld held back, %ld failed, %ld with fewer lines, "
                "%ld emptied, slowest tick %lld ms, longest stretch of polls that took "
                "nothing new %ld; final %lld result lines, %lld groups; end state %s a fresh "
                "load\n",
                qPrintable(options.writerArgs.join(u' ')), options.seconds, options.pollMs,
                figures.polls, figures.tornPolls, figures.tornLines,
                static_cast<long long>(phantoms.size()), figures.heldPolls, figures.failedPolls,
                figures.fewerLines, figures.emptied, static_cast<long long>(figures.slowestTickMs),
                figures.longestStale, static_cast<long long>(freshLines.size()),
                static_cast<long long>(finalGroups.size()),
                sameLines && sameGroups && sameRows ? "equals" : "DIFFERS FROM");
    for (const QString& line : std::as_const(tornSeen))
        std::printf("  torn: %s\n", qPrintable(line));
    for (const QString& name : std::as_const(phantoms))
        std::printf("  phantom group: %s\n", qPrintable(name));
    if (!writerOk)
        std::printf("  the writer failed\n");
    if (!finalRead.fileRead)
        std::printf("  the final file could not be read\n");
    const bool keptUp = !options.mostStale || figures.longestStale <= *options.mostStale;
    if (!keptUp)
        std::printf("  the board fell behind the file for more than %ld polls\n",
                    *options.mostStale);

    const bool held = writerOk && finalRead.fileRead && figures.polls > 0 &&
                      figures.tornPolls == 0 && phantoms.isEmpty() && sameLines && sameGroups &&
                      sameRows && !freshLines.isEmpty() && keptUp;
    settings.pollTimer->stop();
    return held ? 0 : 1;
}
