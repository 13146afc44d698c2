// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardWindow.h"
#include "settings/ui/AddressDialog.h"
#include "settings/ui/SettingsWindow.h"
#include "settings/ui/SetupFiles.h"
#include "support/FreePorts.h"
#include "support/ResultsServer.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct AddressWindow {
    SettingsWindow settings;
    BoardWindow board;
    QStringList messages;
    AddressWindow() {
        settings.setBoard(&board);
        settings.messageBox = [this](const QString& text) { messages.append(text); };
    }
};

const QByteArray Event = "0\tМ21\n0\tЖ21\n101\tМ21\t0001\t1\tСмирнов Алексей\tЛыжник\t10:01\n";

// An address with a password is opened from the address dialog; the password shows nowhere,
// and a setup keeps the address without it, and says so.
TEST(ResultsAddressWindow, APasswordInTheAddressIsNeverShownNorSaved) {
    ResultsServer server;
    const QString file = server.path(QStringLiteral("results.vkd"));
    ASSERT_TRUE(WriteFile(file, Event));
    server.setAnswers({{"/results.vkd", QJsonObject{{"file", file}}}});
    QString address = server.url(QStringLiteral("/results.vkd"));
    const QString plain = address;
    address.replace(QStringLiteral("http://"), QStringLiteral("http://judge:s3cret@"));

    AddressWindow w;
    w.settings.addressDialog = [&] { return std::optional<QString>(address); };
    w.settings.addressButton->click();
    w.settings.waitForRead();
    EXPECT_EQ(w.settings.session.groupModel.count(), 2);
    EXPECT_TRUE(w.settings.addressButton->isHidden());
    EXPECT_TRUE(w.settings.openButton->isHidden());
    const QString masked = QStringLiteral("http://***@") + plain.mid(7);
    EXPECT_EQ(w.settings.fileStrip->text(), QStringLiteral("  ") + masked);
    const QString tip = w.settings.fileStatusMark->toolTip();
    EXPECT_TRUE(tip.contains(masked)) << qPrintable(tip);
    EXPECT_TRUE(tip.contains(u"новые данные")) << qPrintable(tip);

    const QString setup = server.path(QStringLiteral("зал.ini"));
    ASSERT_TRUE(w.settings.setupFiles->save(setup));
    QFile saved(setup);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_FALSE(text.contains("s3cret"));
    EXPECT_TRUE(text.contains(plain.toUtf8())) << text.constData();
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_TRUE(w.messages[0].contains(u"без имени и пароля"));
    for (const QString& message : w.messages)
        EXPECT_FALSE(message.contains(u"s3cret"));

    // The setup opens the address again, as it was saved: not taken for a path.
    AddressWindow loaded;
    ASSERT_TRUE(loaded.settings.setupFiles->load(setup));
    loaded.settings.waitForRead();
    EXPECT_EQ(loaded.settings.session.source(), plain);
    EXPECT_EQ(loaded.settings.session.groupModel.count(), 2);
}

TEST(ResultsAddressWindow, AnAddressThatCannotBeOpenedIsNamedMaskedWithTheReason) {
    AddressWindow w;
    const QString address =
        QStringLiteral("http://judge:s3cret@127.0.0.1:%1/results.xml").arg(FreePorts(1).front());
    EXPECT_FALSE(w.settings.openResultsFile(address));
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_TRUE(w.messages[0].startsWith(u"Не удалось открыть адрес результатов\nhttp://***@"))
        << qPrintable(w.messages[0]);
    EXPECT_TRUE(w.messages[0].contains(u"не принимает соединений")) << qPrintable(w.messages[0]);
    EXPECT_FALSE(w.messages[0].contains(u"s3cret"));
    EXPECT_FALSE(w.settings.openButton->isHidden());
}

// The dialog takes only an address the board can read, and makes MeOS's from host and port.
TEST(ResultsAddressWindow, TheAddressDialogTakesOnlyAReadableAddress) {
    struct Case {
        int kind;
        const char* typed;
        const char* problemHas; // empty: accepted
        const char* address;
    } cases[] = {
        {0, "http://timing.local/results.xml", "", "http://timing.local/results.xml"},
        {0, "  https://venue.org/r.vkd ", "", "https://venue.org/r.vkd"},
        {0, "", "Введите адрес", ""},
        {0, "/home/board/results.vkd", "http://", ""},
        {0, "ftp://timing/results.xml", "http://", ""},
        {0, "http://", "не веб-адрес", ""},
        {1, "192.168.1.10", "", "http://192.168.1.10:2010/meos"},
        {1, "  ", "компьютера с MeOS", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AddressDialog dialog;
        dialog.kindBox->setCurrentIndex(c.kind);
        (c.kind == 1 ? dialog.hostEdit : dialog.addressEdit)->setText(QString::fromUtf8(c.typed));
        dialog.portEdit->setValue(2010);
        dialog.accept();
        const QString problem = dialog.problem();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, *c.problemHas == 0);
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problemHas))) << qPrintable(problem);
        if (*c.problemHas == 0) {
            EXPECT_EQ(dialog.address(), QString::fromUtf8(c.address));
        }
    }
}

} // namespace

namespace {

// An address typed into the open dialog where a file's name goes is taken as the address.
TEST(ResultsAddressWindow, AnAddressTypedIntoTheOpenDialogIsTaken) {
    SettingsWindow settings;
    QString seen;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            dialog->reject();
            return;
        }
        seen = QStringLiteral("edit");
        edit->setText(QStringLiteral(" http://timing.local:2009/meos "));
        // A dialog that did not take the address is closed rather than left waiting.
        QTimer::singleShot(2000, dialog, [dialog] { dialog->reject(); });
        QTest::keyClick(edit, Qt::Key_Return);
    });
    const std::optional<QString> chosen = settings.openDialog();
    EXPECT_EQ(seen, u"edit") << "the dialog has no file name edit to type into";
    EXPECT_EQ(chosen, std::optional<QString>(QStringLiteral("http://timing.local:2009/meos")));
}

} // namespace
