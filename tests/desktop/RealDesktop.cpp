// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealDesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>

#ifndef ZARVIK_BOARD_PROGRAM
#error "ZARVIK_BOARD_PROGRAM must name the program under test"
#endif

namespace {

constexpr int ToolMs = 10000;
constexpr int PollMs = 80;
const QString ScreenSize = QStringLiteral("1280x720x24");
// A root window property naming the test that owns the display.
const QString DesktopMark = QStringLiteral("_BOARD_DESKTOP_TEST");
// What the clipboard holds while a copy is awaited; no edit of the program holds it.
const QString NothingCopied = QStringLiteral("\u2400 nothing copied yet \u2400");

// A process that lives as long as the test: it is ended with the test process however that
// ends, even when the test is killed for taking too long, so no server outlives its test.
std::unique_ptr<QProcess> newLongLivedProcess() {
    auto process = std::make_unique<QProcess>();
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    return process;
}

QString hexId(WindowId window) {
    return QStringLiteral("0x") + QString::number(window, 16);
}

QList<WindowId> idsIn(const QByteArray& text) {
    QList<WindowId> ids;
    for (const QByteArray& line : text.split('\n')) {
        bool ok = false;
        const WindowId id = line.trimmed().toULongLong(&ok);
        if (ok)
            ids.append(id);
    }
    return ids;
}

// xdotool matches names as extended regular expressions; the caption's own brackets and dots
// must match themselves.
QString exactNamePattern(const QString& name) {
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString pattern = QStringLiteral("^");
    for (const QChar c : name) {
        if (special.contains(c))
            pattern += u'\\';
        pattern += c;
    }
    return pattern + u'$';
}

std::optional<int> numberAfter(const QString& text, const QString& label) {
    const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral("\\s*(-?\\d+)"));
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

QString fileNameFor(const ::testing::TestInfo& test) {
    QString name =
        QString::fromUtf8(test.test_suite_name()) + u'.' + QString::fromUtf8(test.name());
    return name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
}

} // namespace

bool TestsTheWindowsProgram() {
    return qEnvironmentVariableIsSet("ZARVIK_BOARD_WINDOWS") &&
           qEnvironmentVariableIsSet("ZARVIK_BOARD_WINE_RUN");
}

ProgramCommand ProgramUnderTest(const QStringList& arguments) {
    if (!TestsTheWindowsProgram())
        return {QStringLiteral(ZARVIK_BOARD_PROGRAM), arguments};
    return {qEnvironmentVariable("ZARVIK_BOARD_WINE_RUN"),
            QStringList{qEnvironmentVariable("ZARVIK_BOARD_WINDOWS")} + arguments};
}

const QColor RealDesktop::Desktop(0x00, 0xa0, 0x00);

void RealDesktop::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    for (const char* sub : {"home", "config", "cache", "data", "runtime"})
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QString::fromLatin1(sub)));
    // Qt refuses a runtime directory that others may read.
    ASSERT_TRUE(QFile::setPermissions(tempPath(QStringLiteral("runtime")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_NO_FATAL_FAILURE(startDesktop());
}

void RealDesktop::TearDown() {
    if (HasFailure())
        saveFailureShots();
    stop(m_program);
    stop(m_secondProgram);
    stop(m_otherWindow);
    stop(m_clipboardHolder);
    stop(m_windowManager);
    stop(m_server);
}

QString RealDesktop::tempPath(const QString& name) const {
    return m_dir.filePath(name);
}

QProcessEnvironment RealDesktop::desktopEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing of the caller's session may leak in: its display, style, platform or locale.
    for (const char* name : {"QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
                             "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "WAYLAND_DISPLAY",
                             "XAUTHORITY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS", "LC_ALL",
                             "LANGUAGE", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    // The Windows program draws through Wine's windows, which Wine puts on the X display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               TestsTheWindowsProgram() ? QStringLiteral("windows") : QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), tempPath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tempPath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), tempPath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), tempPath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tempPath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return env;
}

std::unique_ptr<QProcess> RealDesktop::startBackground(const QString& program,
                                                       const QStringList& arguments,
                                                       const QString& logName) const {
    auto process = newLongLivedProcess();
    QProcessEnvironment env = desktopEnvironment();
    // A Windows program that ends before it shows anything says why only through Wine's error
    // channel: kept in the program's own log, never on the output a test compares.
    if (TestsTheWindowsProgram() && logName.startsWith(QStringLiteral("program")))
        env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all,err+all"));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(m_dir.path());
    process->setStandardOutputFile(tempPath(logName), QIODevice::Append);
    process->setStandardErrorFile(tempPath(logName), QIODevice::Append);
    process->start(program, arguments);
    return process;
}

// Two monitors' worth of frame buffer; the driver's outputs are sized by xrandr once it runs.
const QByteArray TwoMonitorConfig = R"(Section "ServerFlags"
    Option "DontVTSwitch" "true"
    Option "AutoAddDevices" "false"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 32768
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "1280x720" 74.25 1280 1390 1430 1650 720 725 730 750
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 2560 720
    EndSubSection
EndSection
)";

void RealDesktop::startTwoMonitorServer() {
    const QString xorg = QStandardPaths::findExecutable(QStringLiteral("Xorg"));
    if (xorg.isEmpty() ||
        !QFile::exists(QStringLiteral("/usr/lib/xorg/modules/drivers/dummy_drv.so")))
        GTEST_SKIP() << "no Xorg with the dummy driver (xserver-xorg-video-dummy)";
    // Xorg takes a configuration and a log outside its own folders only from root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "Xorg with a configuration of the test's own runs only for root";
    const QString config = tempPath(QStringLiteral("xorg.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(TwoMonitorConfig) > 0);
    file.close();
    m_server = newLongLivedProcess();
    m_server->setStandardErrorFile(tempPath(QStringLiteral("xorg.stderr")), QIODevice::Append);
    // Sharing the console and never switching it: a test run on a machine with a screen
    // must leave that screen alone.
    m_server->start(xorg,
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-config"),
                     config, QStringLiteral("-logfile"), tempPath(QStringLiteral("xorg.log")),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset"),
                     QStringLiteral("-sharevts"), QStringLiteral("-novtswitch"),
                     QStringLiteral("-keeptty")});
    ASSERT_TRUE(m_server->waitForStarted(ToolMs)) << "Xorg does not start";
    readDisplayNumber();
}

void RealDesktop::setUpTwoMonitors() {
    const QString mode = QStringLiteral("1280x720");
    const QList<QStringList> steps = {
        {QStringLiteral("--output"), QStringLiteral("DUMMY0"), QStringLiteral("--mode"), mode,
         QStringLiteral("--pos"), QStringLiteral("0x0"), QStringLiteral("--primary")},
        {QStringLiteral("--addmode"), QStringLiteral("DUMMY1"), mode},
        {QStringLiteral("--output"), QStringLiteral("DUMMY1"), QStringLiteral("--mode"), mode,
         QStringLiteral("--pos"), QStringLiteral("1280x0")}};
    for (const QStringList& step : steps) {
        const ToolRun run = runTool(QStringLiteral("xrandr"), step);
        ASSERT_EQ(run.exitCode, 0)
            << "xrandr " << step.join(u' ').toStdString() << ": " << run.out.toStdString();
    }
    const ToolRun monitors = runTool(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
    ASSERT_TRUE(monitors.out.contains("Monitors: 2")) << monitors.out.toStdString();
}

void RealDesktop::unplugSecondMonitor() {
    const ToolRun run =
        runTool(QStringLiteral("xrandr"),
                {QStringLiteral("--output"), QStringLiteral("DUMMY1"), QStringLiteral("--off"),
                 QStringLiteral("--fb"), QStringLiteral("1280x720")});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
}

void RealDesktop::startServer() {
    if (m_twoMonitors)
        return startTwoMonitorServer();
    // The server picks a free display itself and writes its number to the descriptor, so
    // tests running side by side never meet on one display.
    m_server = newLongLivedProcess();
    m_server->setStandardErrorFile(tempPath(QStringLiteral("xvfb.log")), QIODevice::Append);
    m_server->start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), ScreenSize, QStringLiteral("-nolisten"),
                     QStringLiteral("tcp")});
    ASSERT_TRUE(m_server->waitForStarted(ToolMs)) << "Xvfb does not start";
    readDisplayNumber();
}

void RealDesktop::readDisplayNumber() {
    QByteArray number;
    waitUntil([&] {
        m_server->waitForReadyRead(PollMs);
        number += m_server->readAllStandardOutput();
        return number.contains('\n') || m_server->state() != QProcess::Running;
    });
    ASSERT_TRUE(number.contains('\n'))
        << "the X server named no display; see the logs in " << m_dir.path().toStdString();
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

bool RealDesktop::serverAnswers() const {
    return runTool(QStringLiteral("xprop"),
                   {QStringLiteral("-root"), QStringLiteral("-len"), QStringLiteral("0")})
               .exitCode == 0;
}

bool RealDesktop::windowManagerRuns() {
    m_windowManager = startBackground(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")},
                                      QStringLiteral("openbox.log"));
    if (!m_windowManager->waitForStarted(ToolMs))
        return false;
    bool ended = false;
    const bool managing = waitUntil([&] {
        // Waiting on the process is what lets it notice that openbox gave up.
        ended = m_windowManager->waitForFinished(PollMs);
        return ended ||
               runTool(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                   .out.contains("window id");
    });
    return managing && !ended;
}

void RealDesktop::startDesktop() {
    // Under a heavy load a fresh server has been seen to turn its first clients away, and a
    // display just given up by another test's server can still be in the way; a fresh server
    // is then tried, a few times at most.
    constexpr int Attempts = 3;
    constexpr int AnswerMs = 5000;
    QString trouble;
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        if (!trouble.isEmpty()) {
            std::cout << "Display " << m_display.toStdString() << ": " << trouble.toStdString()
                      << "; starting another server\n";
            stop(m_windowManager);
            stop(m_server);
        }
        ASSERT_NO_FATAL_FAILURE(startServer());
        if (IsSkipped())
            return;
        if (!waitUntil([this] { return serverAnswers(); }, AnswerMs)) {
            trouble = QStringLiteral("the server does not answer");
            continue;
        }
        if (m_twoMonitors) {
            ASSERT_NO_FATAL_FAILURE(setUpTwoMonitors());
        }
        if (!windowManagerRuns()) {
            trouble = QStringLiteral("openbox does not take over");
            continue;
        }
        // Painted once openbox runs: it clears the root window as it starts.
        runTool(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), Desktop.name()});
        // Marked as this test's, so that a failure report can tell whether it stayed ours.
        runTool(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("-f"), DesktopMark, QStringLiteral("8u"),
                 QStringLiteral("-set"), DesktopMark, m_dir.path()});
        if (!displayIsOurs()) {
            trouble = QStringLiteral("the display does not keep this test's mark");
            continue;
        }
        trouble.clear();
        break;
    }
    ASSERT_TRUE(trouble.isEmpty())
        << "display " << m_display.toStdString() << ": " << trouble.toStdString()
        << "; see the logs in " << m_dir.path().toStdString();
    const QImage shot = screenshot();
    ASSERT_FALSE(shot.isNull()) << "the screen cannot be photographed";
    ASSERT_EQ(colourAt(shot, QPoint(0, 0)), Desktop) << "the desktop colour is not set";
}

void RealDesktop::startProgram(const QStringList& arguments) {
    const ProgramCommand command = ProgramUnderTest(arguments);
    m_program = startBackground(command.program, command.arguments, QStringLiteral("program.log"));
    ASSERT_TRUE(m_program->waitForStarted(ToolMs))
        << "the program does not start: " << ZARVIK_BOARD_PROGRAM;
}

bool RealDesktop::programEnded() const {
    return !m_program || m_program->state() == QProcess::NotRunning ||
           m_program->waitForFinished(0);
}

void RealDesktop::startSecondProgram(const QStringList& arguments) {
    const ProgramCommand command = ProgramUnderTest(arguments);
    m_secondProgram =
        startBackground(command.program, command.arguments, QStringLiteral("program2.log"));
    ASSERT_TRUE(m_secondProgram->waitForStarted(ToolMs))
        << "the second program does not start: " << ZARVIK_BOARD_PROGRAM;
}

void RealDesktop::startOtherWindow(const QString& title, const QRect& place, const QColor& colour) {
    // xmessage is the smallest X program at hand: a window of a given size, place and colour.
    m_otherWindow = startBackground(QStringLiteral("xmessage"),
                                    {QStringLiteral("-title"), title, QStringLiteral("-bg"),
                                     colour.name(), QStringLiteral("-geometry"),
                                     QStringLiteral("%1x%2+%3+%4")
                                         .arg(place.width())
                                         .arg(place.height())
                                         .arg(place.x())
                                         .arg(place.y()),
                                     title},
                                    QStringLiteral("other-window.log"));
    ASSERT_TRUE(m_otherWindow->waitForStarted(ToolMs)) << "xmessage does not start";
}

void RealDesktop::raiseWindow(WindowId window) {
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), QString::number(window)});
}

void RealDesktop::altDrag(QPoint from, QPoint to, int button) {
    const QString b = QString::number(button);
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
             QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("mousedown"), b,
             QStringLiteral("mousemove"), QString::number((from.x() + to.x()) / 2),
             QString::number((from.y() + to.y()) / 2), QStringLiteral("mousemove"),
             QString::number(to.x()), QString::number(to.y()), QStringLiteral("mouseup"), b,
             QStringLiteral("keyup"), QStringLiteral("alt")});
}

qint64 RealDesktop::programPid() const {
    return m_program ? m_program->processId() : 0;
}

RealDesktop::ToolRun RealDesktop::runTool(const QString& program,
                                          const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(desktopEnvironment());
    process.setWorkingDirectory(m_dir.path());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(ToolMs))
        return run;
    process.closeWriteChannel();
    run.finished = process.waitForFinished(ToolMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(ToolMs);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    return run;
}

QList<WindowId> RealDesktop::windowsNamed(const QString& exactName) const {
    return idsIn(runTool(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--name"), exactNamePattern(exactName)})
                     .out);
}

QList<WindowId> RealDesktop::programWindows() const {
    if (programPid() <= 0)
        return {};
    return idsIn(runTool(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(programPid())})
                     .out);
}

std::optional<WindowId> RealDesktop::activeWindow() const {
    const ToolRun run = runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    const QList<WindowId> ids = idsIn(run.out);
    if (run.exitCode != 0 || ids.size() != 1)
        return std::nullopt;
    return ids.first();
}

bool RealDesktop::stackedAbove(WindowId upper, WindowId lower) const {
    // The window manager's list runs from the bottom of the stack to the top.
    const ToolRun run =
        runTool(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    QList<WindowId> stack;
    for (const QRegularExpressionMatch& match : hex.globalMatch(QString::fromUtf8(run.out)))
        stack.append(match.captured().toULongLong(nullptr, 16));
    const qsizetype upperAt = stack.indexOf(upper);
    const qsizetype lowerAt = stack.indexOf(lower);
    return run.exitCode == 0 && upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

bool RealDesktop::displayIsOurs() const {
    const ToolRun run = runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), DesktopMark});
    return run.exitCode == 0 && QString::fromUtf8(run.out).contains(u'"' + m_dir.path() + u'"');
}

QString RealDesktop::windowTitle(std::optional<WindowId> window) const {
    if (!window)
        return QStringLiteral("(no window)");
    const ToolRun run = runTool(QStringLiteral("xdotool"),
                                {QStringLiteral("getwindowname"), QString::number(*window)});
    return hexId(*window) + QStringLiteral(" \"") + QString::fromUtf8(run.out).trimmed() + u'"';
}

std::optional<QRect> RealDesktop::clientRect(WindowId window) const {
    const ToolRun run = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hexId(window)});
    if (run.exitCode != 0)
        return std::nullopt;
    const QString text = QString::fromUtf8(run.out);
    const std::optional<int> x = numberAfter(text, QStringLiteral("Absolute upper-left X:"));
    const std::optional<int> y = numberAfter(text, QStringLiteral("Absolute upper-left Y:"));
    const std::optional<int> w = numberAfter(text, QStringLiteral("Width:"));
    const std::optional<int> h = numberAfter(text, QStringLiteral("Height:"));
    if (!x || !y || !w || !h)
        return std::nullopt;
    return QRect(*x, *y, *w, *h);
}

std::optional<FrameExtents> RealDesktop::frameExtents(WindowId window) const {
    const ToolRun run = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), hexId(window),
                                                          QStringLiteral("_NET_FRAME_EXTENTS")});
    static const QRegularExpression re(
        QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    const QRegularExpressionMatch match = re.match(QString::fromUtf8(run.out));
    if (run.exitCode != 0 || !match.hasMatch())
        return std::nullopt;
    return FrameExtents{match.captured(1).toInt(), match.captured(2).toInt(),
                        match.captured(3).toInt(), match.captured(4).toInt()};
}

std::optional<QSize> RealDesktop::outerSize(WindowId window) const {
    const std::optional<QRect> client = clientRect(window);
    const std::optional<FrameExtents> frame = frameExtents(window);
    if (!client || !frame)
        return std::nullopt;
    return QSize(client->width() + frame->left + frame->right,
                 client->height() + frame->top + frame->bottom);
}

void RealDesktop::click(WindowId window, QPoint clientPoint) {
    const std::optional<QRect> client = clientRect(window);
    ASSERT_TRUE(client) << "window " << hexId(window).toStdString() << " is gone";
    clickAt(client->topLeft() + clientPoint);
}

void RealDesktop::clickAt(QPoint screenPoint) {
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(screenPoint.x()),
             QString::number(screenPoint.y())});
    runTool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
}

void RealDesktop::typeText(const QString& text) {
    runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                        QStringLiteral("40"), QStringLiteral("--"), text});
}

void RealDesktop::pressKeys(const QString& keys) {
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
    arguments += keys.split(u' ', Qt::SkipEmptyParts);
    runTool(QStringLiteral("xdotool"), arguments);
}

QString RealDesktop::clipboardText() const {
    const ToolRun run =
        runTool(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    return run.exitCode == 0 ? QString::fromUtf8(run.out) : QString();
}

QString RealDesktop::readFocusedEdit() {
    // The clipboard first holds a marker, so that the copy is known to have arrived when the
    // marker is gone, whatever the edit holds.
    stop(m_clipboardHolder);
    m_clipboardHolder = newLongLivedProcess();
    m_clipboardHolder->setProcessEnvironment(desktopEnvironment());
    m_clipboardHolder->setStandardOutputFile(QProcess::nullDevice());
    m_clipboardHolder->setStandardErrorFile(QProcess::nullDevice());
    m_clipboardHolder->start(QStringLiteral("xclip"),
                             {QStringLiteral("-i"), QStringLiteral("-quiet"),
                              QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!m_clipboardHolder->waitForStarted(ToolMs))
        return QString();
    // No event loop runs here: the marker is pushed out before the channel closes.
    m_clipboardHolder->write(NothingCopied.toUtf8());
    m_clipboardHolder->waitForBytesWritten(ToolMs);
    m_clipboardHolder->closeWriteChannel();
    if (!waitUntil([this] { return clipboardText() == NothingCopied; }))
        return QString();

    pressKeys(QStringLiteral("ctrl+a ctrl+c"));
    QString text = NothingCopied;
    waitUntil([&] {
        text = clipboardText();
        return text != NothingCopied;
    });
    stop(m_clipboardHolder);
    return text == NothingCopied ? QString() : text;
}

QImage RealDesktop::screenshot() {
    const ToolRun run =
        runTool(QStringLiteral("import"),
                {QStringLiteral("-silent"), QStringLiteral("-window"), QStringLiteral("root"),
                 QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("png:-")});
    QImage shot = QImage::fromData(run.out, "PNG").convertToFormat(QImage::Format_RGB32);
    if (!shot.isNull())
        m_lastShot = shot;
    return shot;
}

QColor RealDesktop::colourAt(const QImage& shot, QPoint screenPoint) {
    if (!shot.rect().contains(screenPoint))
        return QColor();
    return shot.pixelColor(screenPoint);
}

bool RealDesktop::waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (condition())
            return true;
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(PollMs);
    }
}

bool RealDesktop::holdsThroughout(const std::function<bool()>& condition, int periodMs) {
    QElapsedTimer clock;
    clock.start();
    do {
        if (!condition())
            return false;
        QThread::msleep(PollMs);
    } while (clock.elapsed() < periodMs);
    return condition();
}

QString RealDesktop::shotPath(const QString& label) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString dir = qEnvironmentVariable("BOARD_DESKTOP_SHOTS");
    if (dir.isEmpty())
        dir = m_dir.path();
    QDir().mkpath(dir);
    const QString base = test ? fileNameFor(*test) : QStringLiteral("desktop");
    return QDir(dir).filePath(base + u'-' + label + QStringLiteral(".png"));
}

void RealDesktop::keepForReport(const QImage& shot, const QString& label) {
    // The test's directory holds the program's log and files; it is kept for looking.
    m_dir.setAutoRemove(false);
    const QString path = shotPath(label);
    if (!shot.isNull() && shot.save(path))
        std::cout << "Screen " << label.toStdString() << ": " << path.toStdString() << '\n';
}

void RealDesktop::saveFailureShots() {
    m_dir.setAutoRemove(false);
    std::cout << "Test directory (program log, files): " << m_dir.path().toStdString() << '\n';
    if (m_program &&
        (m_program->state() == QProcess::NotRunning || m_program->waitForFinished(0))) {
        std::cout << "The program has ended: "
                  << (m_program->exitStatus() == QProcess::CrashExit
                          ? std::string("killed or crashed")
                          : "exit code " + std::to_string(m_program->exitCode()))
                  << '\n';
    }
    // CI keeps only the output: the end of each program log goes there.
    for (const char* log : {"program.log", "program2.log"})
        printLogTail(QString::fromLatin1(log));
    keepForReport(m_lastShot, QStringLiteral("last-taken"));
    if (m_display.isEmpty())
        return;
    if (!displayIsOurs())
        std::cout << "The display " << m_display.toStdString()
                  << " no longer answers as this test's own\n";
    keepForReport(screenshot(), QStringLiteral("at-end"));
}

void RealDesktop::printLogTail(const QString& name) const {
    QFile file(tempPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return;
    constexpr qint64 TailBytes = 4096;
    const qint64 size = file.size();
    if (size > TailBytes)
        file.seek(size - TailBytes);
    const QByteArray tail = file.read(TailBytes);
    std::cout << "The end of " << name.toStdString() << " (" << size << " bytes):\n"
              << tail.toStdString() << (tail.endsWith('\n') ? "" : "\n");
}

void RealDesktop::stop(std::unique_ptr<QProcess>& process) {
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process.reset();
}
