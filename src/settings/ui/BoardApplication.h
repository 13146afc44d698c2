#pragma once

#include <QApplication>
#include <QMessageBox>

#include <functional>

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

// Program start: both windows, the message loop, and a catch-all around them. Returns 0.
int RunProgram(int argc, char** argv);
