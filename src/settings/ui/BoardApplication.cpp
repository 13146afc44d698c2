#include "BoardApplication.h"

#include "TForm1.h"
#include "board/ui/TForm2.h"

#include <QMessageBox>

#include <exception>

bool RunShowingExceptions(const std::function<bool()>& work,
                          const std::function<void(const QString&)>& show) {
    try {
        return work();
    } catch (const std::exception& e) {
        show(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        show(QString());
    }
    return false;
}

BoardApplication::BoardApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool BoardApplication::notify(QObject* receiver, QEvent* event) {
    return RunShowingExceptions([&] { return QApplication::notify(receiver, event); },
                                &BoardApplication::showException);
}

void BoardApplication::showException(const QString& message) {
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), message);
}

int RunProgram(int argc, char** argv) {
    BoardApplication app(argc, argv);
    BoardApplication::setApplicationDisplayName(QStringLiteral("Zarvik results board"));
    RunShowingExceptions(
        [] {
            TForm1 form1;
            TForm2 form2;
            form1.setBoard(&form2);
            form1.show();
            BoardApplication::exec();
            return true;
        },
        &BoardApplication::showException);
    return 0;
}
