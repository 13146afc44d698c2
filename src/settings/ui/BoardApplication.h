// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QMessageBox>

#include <functional>
#include <memory>

class QCommandLineParser;
class BoardWindow;
class SettingsWindow;

// Runs `work`; an exception that escapes it is handed to `show` as its message (empty for an
// exception that carries none) and does not travel further. Returns what `work` returned, or
// false after an exception.
bool RunShowingExceptions(const std::function<bool()>& work,
                          const std::function<void(const QString&)>& show);

// The application object. An exception that escapes a handler is shown in a standard error
// dialog and the program goes on, instead of ending the whole board mid-event.
class BoardApplication : public QApplication {
    Q_OBJECT
public:
    BoardApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    static void showException(const QString& message);
};

// A modal message in the program's name, its text shown as plain text.
void ShowPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text);

// Loads the toolkit's Russian texts for its own dialogs; false when they are not installed.
bool InstallToolkitTranslation(QCoreApplication& app);

// What a part of the program beyond the two windows adds: its command-line options, what it
// sets up once both windows exist (kept until the message loop ends), and what it does once
// the start's own setup has been applied, just before the message loop.
struct ProgramExtension {
    std::function<void(QCommandLineParser&)> addOptions;
    std::function<std::shared_ptr<void>(const QCommandLineParser&, SettingsWindow& settings,
                                        BoardWindow& board)>
        attach;
    std::function<void()> started;
};

// Program start: both windows, the message loop, and a catch-all around them. Returns 0.
int RunProgram(int argc, char** argv, const ProgramExtension& extension = {});
