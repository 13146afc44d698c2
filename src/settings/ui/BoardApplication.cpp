#include "BoardApplication.h"

#include "TForm1.h"
#include "board/ui/TForm2.h"

#include <QMessageBox>

#include <exception>

BoardApplication::BoardApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool BoardApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showException(QString());
    }
    return false;
}

void BoardApplication::showException(const QString& message) {
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), message);
}

int RunProgram(int argc, char** argv) {
    BoardApplication app(argc, argv);
    BoardApplication::setApplicationDisplayName(QStringLiteral("Zarvik results board"));
    try {
        TForm1 form1;
        TForm2 form2;
        form1.setBoard(&form2);
        form1.show();
        BoardApplication::exec();
    } catch (const std::exception& e) {
        BoardApplication::showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        BoardApplication::showException(QString());
    }
    return 0;
}
