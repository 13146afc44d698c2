// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

using WindowId = quint64;

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QColor& colour, std::ostream* os) {
    *os << colour.name().toStdString();
}
inline void PrintTo(const QSize& size, std::ostream* os) {
    *os << size.width() << 'x' << size.height();
}
inline void PrintTo(const QPoint& point, std::ostream* os) {
    *os << '(' << point.x() << ", " << point.y() << ')';
}
inline void PrintTo(const QRect& rect, std::ostream* os) {
    *os << rect.width() << 'x' << rect.height() << '+' << rect.x() << '+' << rect.y();
}

// What the window manager draws around a client window.
// How the program under test starts: the build's own, or the Windows program that the
// environment names (ZARVIK_BOARD_WINDOWS) run through the script that runs it under Wine
// (ZARVIK_BOARD_WINE_RUN), so that the same tests drive both.
struct ProgramCommand {
    QString program;
    QStringList arguments;
};
ProgramCommand ProgramUnderTest(const QStringList& arguments);
bool TestsTheWindowsProgram();

struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// One X desktop per test: a virtual X server of its own, the openbox window manager on it, a
// plain desktop colour, and the program under test started as the user would start it. The
// test talks to it only as a person would (pointer, keys, clipboard) and judges what the
// screen and the window manager show.
class RealDesktop : public ::testing::Test {
protected:
    // The colour the desktop is painted in; every see-through part of a window shows it.
    static const QColor Desktop;
    // Upper bound for anything the program or the window manager is waited for.
    static constexpr int WaitMs = 15000;

    void SetUp() override;
    void TearDown() override;

    // Called before SetUp: the desktop gets two monitors of 1280x720 side by side (the second,
    // to the right, is not the primary) on Xorg's dummy driver, whose monitors can be switched
    // off as a pulled cable would. The test is skipped where that server cannot be run.
    void useTwoMonitors() { m_twoMonitors = true; }
    // Switches the second monitor off and shrinks the screen to the first, as a desktop does
    // when a monitor's cable is pulled.
    void unplugSecondMonitor();

    // A path in the test's own directory, which is also the program's working directory.
    QString tempPath(const QString& name) const;

    // Starts the program with these arguments; it runs until the test ends.
    void startProgram(const QStringList& arguments = {});
    qint64 programPid() const;
    // Whether the program started last has ended, and its log's end printed for the report.
    bool programEnded() const;
    void printProgramLog() const { printLogTail(QStringLiteral("program.log")); }
    // Starts one more copy of the program beside the first, as a second board of the same
    // machine; it too runs until the test ends.
    void startSecondProgram(const QStringList& arguments);

    // Windows that are mapped and viewable.
    QList<WindowId> windowsNamed(const QString& exactName) const;
    QList<WindowId> programWindows() const;
    std::optional<WindowId> activeWindow() const;
    // Whether the window manager stacks `upper` above `lower`, whether or not they overlap.
    bool stackedAbove(WindowId upper, WindowId lower) const;
    // The title the window manager shows, for failure messages.
    QString windowTitle(std::optional<WindowId> window) const;
    // The client area in screen coordinates, as the X server has it.
    std::optional<QRect> clientRect(WindowId window) const;
    std::optional<FrameExtents> frameExtents(WindowId window) const;
    // The client area with the window manager's frame around it.
    std::optional<QSize> outerSize(WindowId window) const;

    // Another program's window on the same desktop (a video player, a browser, say), filling
    // `place` in `colour`; it runs until the test ends. Its window is found by `title`.
    void startOtherWindow(const QString& title, const QRect& place, const QColor& colour);
    // Activates and raises a window, as a click on it in the task bar does.
    void raiseWindow(WindowId window);
    // Drags with Alt held from one screen point to another with a mouse button (1 left,
    // 3 right): openbox moves a window with the left button and resizes it with the right.
    void altDrag(QPoint from, QPoint to, int button);

    // Pointer and keyboard. Points are in the window's client coordinates.
    void click(WindowId window, QPoint clientPoint);
    void clickAt(QPoint screenPoint);
    void typeText(const QString& text);
    void pressKeys(const QString& keys);
    // What the focused edit holds, read by selecting all and copying it to the clipboard.
    QString readFocusedEdit();

    // The whole screen as it is now; the last one taken is kept for the failure report.
    QImage screenshot();
    // Saves a screen a failed check judged, under a label, and says where.
    void keepForReport(const QImage& shot, const QString& label);
    static QColor colourAt(const QImage& shot, QPoint screenPoint);

    // Polls `condition` until it holds or `timeoutMs` has passed, and says whether it held.
    // Callers assert on the state afterwards; this only gives the program time to get there.
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = WaitMs);
    // Whether `condition` holds at every poll for `periodMs`: how a "never" is observed.
    static bool holdsThroughout(const std::function<bool()>& condition, int periodMs);
    // What a program started on this desktop gets: its display, and nothing of the caller's.
    QProcessEnvironment desktopEnvironment() const;

private:
    struct ToolRun {
        bool finished = false;
        int exitCode = -1;
        QByteArray out;
    };
    ToolRun runTool(const QString& program, const QStringList& arguments) const;
    void printLogTail(const QString& name) const;
    std::unique_ptr<QProcess> startBackground(const QString& program, const QStringList& arguments,
                                              const QString& logName) const;
    void startServer();
    void startTwoMonitorServer();
    void readDisplayNumber();
    void setUpTwoMonitors();
    bool serverAnswers() const;
    bool windowManagerRuns();
    void startDesktop();
    bool displayIsOurs() const;
    QString clipboardText() const;
    void saveFailureShots();
    QString shotPath(const QString& label);
    static void stop(std::unique_ptr<QProcess>& process);

    QTemporaryDir m_dir;
    bool m_twoMonitors = false;
    QString m_display;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    std::unique_ptr<QProcess> m_program;
    std::unique_ptr<QProcess> m_secondProgram;
    std::unique_ptr<QProcess> m_otherWindow;
    std::unique_ptr<QProcess> m_clipboardHolder;
    QImage m_lastShot;
};
