// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScenarioPlayer.h"

#include "board/ui/BoardList.h"
#include "board/ui/BoardWindow.h"
#include "settings/ui/SettingsWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString quote(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString shown(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    out.replace(QLatin1String("\t"), QLatin1String("\\t"));
    out.replace(QLatin1String("\r"), QLatin1String("\\r"));
    out.replace(QLatin1String("\n"), QLatin1String("\\n"));
    out.replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString shownList(const QStringList& lines) {
    QStringList out;
    for (const QString& l : lines)
        out.append(shown(l));
    return QLatin1Char('[') + out.join(QLatin1String(", ")) + QLatin1Char(']');
}

QString colourText(const QColor& c) {
    return c.name(QColor::HexRgb).toUpper();
}

std::optional<QColor> parseColour(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!re.match(text).hasMatch())
        return std::nullopt;
    return QColor(text);
}

bool writeFile(const QString& path, const QByteArray& bytes, bool append) {
    QFile file(path);
    if (!file.open(append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate)))
        return false;
    return file.write(bytes) == bytes.size();
}

QString mismatch(const QString& what, const QString& expected, const QString& found) {
    return QStringLiteral("%1: expected %2, found %3").arg(what, expected, found);
}

} // namespace

ScenarioPlayer::ScenarioPlayer(QString resultsPath) : m_path(std::move(resultsPath)) {}

ScenarioPlayer::~ScenarioPlayer() {
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    if (m_settings)
        m_settings->pollTimer->stop();
    m_settings.reset();
    m_board.reset();
}

void ScenarioPlayer::ensureWindows() {
    if (m_settings)
        return;
    m_settings = std::make_unique<SettingsWindow>();
    m_board = std::make_unique<BoardWindow>();
    m_settings->setBoard(m_board.get());
    m_settings->openDialog = [this]() { return m_openAnswer; };
    if (m_fixedMetrics)
        m_board->setMeasurerOverride(
            [](QStringView text) { return static_cast<int>(text.size()) * 10; });
    m_settings->show();
}

std::optional<QString> ScenarioPlayer::run(const ScenarioCommand& c) {
    const QStringList& w = c.words;
    const QString& name = w[0];
    auto argCount = [&](int n) -> std::optional<QString> {
        if (w.size() != n)
            return QStringLiteral("%1 takes %2 argument(s)").arg(name).arg(n - 1);
        return std::nullopt;
    };

    if (name == QLatin1String("write") || name == QLatin1String("append")) {
        const bool raw = w.size() == 2 && w[1] == QLatin1String("raw");
        QByteArray bytes;
        for (const QString& line : c.block) {
            bytes += line.toUtf8();
            if (!raw)
                bytes += '\n';
        }
        if (!writeFile(m_path, bytes, name == QLatin1String("append")))
            return QStringLiteral("cannot write the results file");
        return std::nullopt;
    }
    if (name == QLatin1String("delete-file")) {
        QFile::remove(m_path);
        return std::nullopt;
    }
    if (name == QLatin1String("lock-file")) {
        if (m_lockFd < 0) {
            m_lockFd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT, 0644);
            if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX) != 0)
                return QStringLiteral("cannot lock the results file");
        }
        return std::nullopt;
    }
    if (name == QLatin1String("unlock-file")) {
        if (m_lockFd >= 0) {
            ::close(m_lockFd);
            m_lockFd = -1;
        }
        return std::nullopt;
    }

    ensureWindows();
    SettingsWindow& settings = *m_settings;

    if (name == QLatin1String("open") || name == QLatin1String("open-cancel")) {
        m_openAnswer =
            name == QLatin1String("open") ? std::optional<QString>(m_path) : std::nullopt;
        settings.chooseResultsFile();
        settings.waitForRead();
        // The poll the window asks of its event loop to confirm the first look, played out.
        QCoreApplication::processEvents();
        settings.waitForRead();
        return std::nullopt;
    }
    if (name == QLatin1String("set")) {
        if (auto e = argCount(3))
            return e;
        QWidget* target = settings.findChild<QWidget*>(w[1]);
        if (auto* edit = qobject_cast<QLineEdit*>(target))
            edit->setText(w[2]);
        else if (auto* box = qobject_cast<QComboBox*>(target))
            box->setEditText(w[2]);
        else
            return QStringLiteral("no edit or combo box named ") + w[1];
        return std::nullopt;
    }
    if (name == QLatin1String("monitor")) {
        if (auto e = argCount(2))
            return e;
        bool ok = false;
        const int i = w[1].toInt(&ok);
        if (!ok || i < 0 || i >= settings.monitorBox->count())
            return QStringLiteral("no monitor item ") + w[1];
        if (settings.monitorBox->currentIndex() == i)
            settings.placeOnMonitor();
        else
            settings.monitorBox->setCurrentIndex(i);
        return std::nullopt;
    }
    if (name == QLatin1String("click")) {
        if (auto e = argCount(2))
            return e;
        return click(w[1]);
    }
    if (name == QLatin1String("tick-group")) {
        if (w.size() != 3 || (w[2] != QLatin1String("on") && w[2] != QLatin1String("off")))
            return QStringLiteral("tick-group \"NAME\" on|off");
        for (int i = 0; i < settings.session.groupModel.count(); ++i) {
            if (settings.session.groupModel.name(i) == w[1]) {
                settings.session.groupModel.setChecked(i, w[2] == QLatin1String("on"));
                return std::nullopt;
            }
        }
        return QStringLiteral("no group named ") + shown(w[1]);
    }
    if (name == QLatin1String("select-group")) {
        if (auto e = argCount(2))
            return e;
        if (w[1] == QLatin1String("none") && !c.wasQuoted(1)) {
            settings.session.groupModel.setCurrentIndex(-1);
            return std::nullopt;
        }
        for (int i = 0; i < settings.session.groupModel.count(); ++i) {
            if (settings.session.groupModel.name(i) == w[1]) {
                settings.session.groupModel.setCurrentIndex(i);
                return std::nullopt;
            }
        }
        return QStringLiteral("no group named ") + shown(w[1]);
    }
    if (name == QLatin1String("grid-row")) {
        if (auto e = argCount(2))
            return e;
        bool ok = false;
        const int row = w[1].toInt(&ok);
        if (!ok || row < 1 || row >= settings.session.gridModel.gridRowCount())
            return QStringLiteral("no grid row ") + w[1];
        settings.setCurrentGridRow(row);
        settings.editFieldRow();
        return std::nullopt;
    }
    if (name == QLatin1String("font")) {
        if (w.size() == 2 && w[1] == QLatin1String("cancel")) {
            settings.fontDialog = [](const QFont&, const QColor&) {
                return std::optional<SettingsWindow::FontChoice>();
            };
        } else if (w.size() == 3) {
            bool ok = false;
            const int size = w[2].toInt(&ok);
            if (!ok || size <= 0)
                return QStringLiteral("font size must be a positive number");
            const QString family = w[1];
            settings.fontDialog = [family, size](const QFont& current, const QColor& colour) {
                QFont font = current;
                font.setFamilies({family});
                font.setPointSize(size);
                return std::optional<SettingsWindow::FontChoice>(
                    SettingsWindow::FontChoice{font, colour});
            };
        } else {
            return QStringLiteral("font \"FAMILY\" SIZE | font cancel");
        }
        settings.chooseBoardFont();
        return std::nullopt;
    }
    if (name == QLatin1String("row-colour") || name == QLatin1String("header-colour")) {
        if (auto e = argCount(2))
            return e;
        std::optional<QColor> answer;
        if (w[1] != QLatin1String("cancel")) {
            answer = parseColour(w[1]);
            if (!answer)
                return QStringLiteral("a colour is #RRGGBB");
        }
        settings.colourDialog = [answer](const QColor&) { return answer; };
        if (name == QLatin1String("row-colour"))
            settings.chooseRowColour();
        else
            settings.chooseHeaderColour();
        return std::nullopt;
    }
    if (name == QLatin1String("tick") || name == QLatin1String("ticks")) {
        int n = 1;
        if (name == QLatin1String("ticks")) {
            bool ok = false;
            n = w.size() == 2 ? w[1].toInt(&ok) : 0;
            if (!ok || n < 0)
                return QStringLiteral("ticks N");
        }
        for (int i = 0; i < n; ++i) {
            settings.pollTick();
            // The runner is the event loop here: each tick is played out whole, read and all.
            settings.waitForRead();
        }
        return std::nullopt;
    }
    if (name == QLatin1String("snapshot")) {
        if (auto e = argCount(2))
            return e;
        if (!m_board->grab().toImage().save(w[1]))
            return QStringLiteral("cannot write ") + w[1];
        return std::nullopt;
    }
    if (name == QLatin1String("snapshot-screen")) {
        // For looking at the program on a real display: let the windows settle, with the
        // board's timer held so that no tick runs meanwhile.
        if (auto e = argCount(2))
            return e;
        const bool running = settings.pollTimer->isActive();
        settings.pollTimer->stop();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 700)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QScreen* screen = QGuiApplication::primaryScreen();
        const bool saved = screen && screen->grabWindow(0).save(w[1]);
        if (running)
            settings.pollTimer->start();
        return saved ? std::nullopt
                     : std::optional<QString>(QStringLiteral("cannot write ") + w[1]);
    }
    if (name == QLatin1String("expect")) {
        if (w.size() < 2)
            return QStringLiteral("expect what?");
        return c.hasBlock ? expectBlock(c) : expect(c);
    }
    return QStringLiteral("unknown command ") + name;
}

std::optional<QString> ScenarioPlayer::click(const QString& name) {
    SettingsWindow& settings = *m_settings;
    if (name == QLatin1String("OkBtn"))
        settings.startBoard();
    else if (name == QLatin1String("SetBtn"))
        settings.showAllSettings();
    else if (name == QLatin1String("SpeedButton1"))
        settings.applyFieldSettings();
    else if (name == QLatin1String("TrCB"))
        settings.seeThroughBox->setChecked(!settings.seeThroughBox->isChecked());
    else if (auto* rb = settings.findChild<QRadioButton*>(name))
        rb->setChecked(true);
    else
        return QStringLiteral("nothing to click named ") + name;
    return std::nullopt;
}

std::optional<QString> ScenarioPlayer::expect(const ScenarioCommand& c) {
    SettingsWindow& settings = *m_settings;
    BoardWindow& board = *m_board;
    const QStringList& w = c.words;
    const QString& what = w[1];

    if (what == QLatin1String("Form2.Bounds")) {
        if (w.size() != 6)
            return QStringLiteral("expect Form2.Bounds L T W H");
        const QRect g = board.geometry();
        const QString found =
            QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
        const QString expected = QStringList(w.mid(2)).join(u' ');
        return found == expected ? std::nullopt : std::optional(mismatch(what, expected, found));
    }
    if (what == QLatin1String("FSG.Cells")) {
        if (w.size() != 7)
            return QStringLiteral("expect FSG.Cells R \"C1\" \"C2\" \"C3\" \"C4\"");
        bool ok = false;
        const int row = w[2].toInt(&ok);
        if (!ok)
            return QStringLiteral("a row number");
        QStringList found;
        for (int col = 1; col <= 4; ++col)
            found.append(settings.session.gridModel.cell(col, row));
        const QStringList expected = w.mid(3);
        return found == expected
                   ? std::nullopt
                   : std::optional(mismatch(what, shownList(expected), shownList(found)));
    }
    if (w.size() != 3)
        return QStringLiteral("expect NAME VALUE");
    const QString& value = w[2];

    if (what.endsWith(QLatin1String(".Color"))) {
        QColor found;
        if (what == QLatin1String("Form2.Color"))
            found = board.windowColour();
        else if (what == QLatin1String("LB.Color"))
            found = board.listColour();
        else if (what == QLatin1String("Panel1.Color"))
            found = board.headerColour();
        else
            return QStringLiteral("no colour named ") + what;
        return colourText(found) == value.toUpper()
                   ? std::nullopt
                   : std::optional(mismatch(what, value, colourText(found)));
    }

    if (c.wasQuoted(2)) {
        QString found;
        bool known = true;
        if (what == QLatin1String("Form1.Caption"))
            found = settings.windowTitle();
        else if (what == QLatin1String("FilePanel"))
            found = settings.fileStrip->text();
        else if (what == QLatin1String("Panel1"))
            found = board.headerBand->text();
        else if (what == QLatin1String("Label1"))
            found = board.countLabel->text();
        else if (what == QLatin1String("Form1.Label1"))
            found = settings.rowsLabel->text();
        else if (auto* edit = settings.findChild<QLineEdit*>(what))
            found = edit->text();
        else if (auto* box = settings.findChild<QComboBox*>(what))
            found = box->currentText();
        else
            known = false;
        if (!known)
            return QStringLiteral("no text named ") + what;
        return found == value ? std::nullopt
                              : std::optional(mismatch(what, shown(value), shown(found)));
    }

    if (value == QLatin1String("yes") || value == QLatin1String("no")) {
        const bool expected = value == QLatin1String("yes");
        std::optional<bool> found;
        if (what == QLatin1String("Timer1.Enabled"))
            found = settings.pollTimer->isActive();
        else if (what == QLatin1String("Form2.Visible"))
            found = board.isVisible();
        else if (what.endsWith(QLatin1String(".Visible"))) {
            if (auto* widget = settings.findChild<QWidget*>(what.chopped(8)))
                found = !widget->isHidden();
        } else if (auto* box = settings.findChild<QAbstractButton*>(what)) {
            found = box->isChecked();
        }
        if (!found)
            return QStringLiteral("no flag named ") + what;
        return *found == expected
                   ? std::nullopt
                   : std::optional(mismatch(what, value,
                                            *found ? QStringLiteral("yes") : QStringLiteral("no")));
    }

    bool isNumber = false;
    const int expected = value.toInt(&isNumber);
    if (!isNumber)
        return QStringLiteral("cannot read the expected value ") + value;
    const QHash<QString, std::function<int()>> numbers = {
        {QStringLiteral("LB.ItemHeight"), [&] { return board.view().itemHeight; }},
        {QStringLiteral("LB.Columns"), [&] { return board.view().columns; }},
        {QStringLiteral("LB.Count"), [&] { return static_cast<int>(board.view().items.size()); }},
        {QStringLiteral("Timer1.Interval"), [&] { return settings.pollTimer->interval(); }},
        {QStringLiteral("RowLineCount"), [&] { return settings.session.rowLineCount; }},
        {QStringLiteral("FSG.RowCount"), [&] { return settings.session.gridModel.gridRowCount(); }},
        {QStringLiteral("FSG.Row"), [&] { return settings.currentGridRow(); }},
        {QStringLiteral("Panel1.Height"), [&] { return board.headerBand->height(); }},
        {QStringLiteral("Panel1.Margins.Top"), [&] { return board.panelMarginTop(); }},
        {QStringLiteral("Panel1.Margins.Bottom"), [&] { return board.panelMarginBottom(); }},
        {QStringLiteral("Form1.Width"), [&] { return settings.outerSize().width(); }},
        {QStringLiteral("Form1.Height"), [&] { return settings.outerSize().height(); }},
        {QStringLiteral("Panel1.Font.Size"), [&] { return board.boardFont().pointSize(); }},
    };
    const auto it = numbers.constFind(what);
    if (it == numbers.cend())
        return QStringLiteral("no number named ") + what;
    const int found = (*it)();
    return found == expected ? std::nullopt
                             : std::optional(mismatch(what, value, QString::number(found)));
}

std::optional<QString> ScenarioPlayer::expectBlock(const ScenarioCommand& c) {
    SettingsWindow& settings = *m_settings;
    BoardWindow& board = *m_board;
    const QString& what = c.words[1];
    QStringList found;
    if (what == QLatin1String("LB.Items")) {
        found = board.view().items;
    } else if (what == QLatin1String("ResultLines")) {
        found = settings.session.results().lines();
    } else if (what == QLatin1String("ShownLines")) {
        found = settings.session.shownLines.lines();
    } else if (what == QLatin1String("MonCB.Items")) {
        for (int i = 0; i < settings.monitorBox->count(); ++i)
            found.append(settings.monitorBox->itemText(i));
    } else if (what == QLatin1String("GroupList")) {
        for (int i = 0; i < settings.session.groupModel.count(); ++i) {
            QString line = (settings.session.groupModel.isChecked(i) ? QStringLiteral("[x] ")
                                                                     : QStringLiteral("[ ] ")) +
                           settings.session.groupModel.name(i);
            if (i == settings.session.groupModel.currentIndex())
                line += QStringLiteral(" <");
            found.append(line);
        }
    } else if (what == QLatin1String("FSG")) {
        for (int r = 0; r < settings.session.gridModel.gridRowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < FieldGridModel::ColumnCount; ++col)
                cells.append(settings.session.gridModel.cell(col, r));
            found.append(cells.join(u'|'));
        }
    } else if (what == QLatin1String("draw")) {
        if (!m_fixedMetrics)
            return QStringLiteral("expect draw needs \"metrics fixed\"");
        bool ok = false;
        const int index = c.words.size() == 3 ? c.words[2].toInt(&ok) : -1;
        if (!ok || index < 0 || index >= board.view().items.size())
            return QStringLiteral("no item ") + (c.words.size() == 3 ? c.words[2] : QString());
        for (const DrawOp& op : board.itemOps(index)) {
            const PixelRect& r = op.rect;
            if (op.kind == DrawOp::Kind::Fill)
                found.append(QStringLiteral("fill %1 %2 %3 %4 %5")
                                 .arg(r.left)
                                 .arg(r.top)
                                 .arg(r.right)
                                 .arg(r.bottom)
                                 .arg(colourText(QColor::fromRgb(op.colour))));
            else
                found.append(QStringLiteral("text %1 %2 %3 %4 %5 %6 ")
                                 .arg(r.left)
                                 .arg(r.top)
                                 .arg(r.right)
                                 .arg(r.bottom)
                                 .arg(op.x)
                                 .arg(op.y) +
                             quote(op.text));
        }
    } else {
        return QStringLiteral("no list named ") + what;
    }
    if (found == c.block)
        return std::nullopt;
    for (qsizetype i = 0; i < std::max(found.size(), c.block.size()); ++i) {
        const QString e = i < c.block.size() ? shown(c.block[i]) : QStringLiteral("(nothing)");
        const QString f = i < found.size() ? shown(found[i]) : QStringLiteral("(nothing)");
        if (e != f)
            return mismatch(QStringLiteral("%1 line %2").arg(what).arg(i + 1), e, f);
    }
    return mismatch(what, shownList(c.block), shownList(found));
}
