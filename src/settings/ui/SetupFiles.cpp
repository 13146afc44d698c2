// SPDX-License-Identifier: GPL-3.0-or-later
#include "SetupFiles.h"

#include "BoardFontDialog.h"
#include "SettingsWindow.h"
#include "results/ResultsAddress.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>

#include <algorithm>

namespace {

// What tells two names of one source apart from two sources: a file by its absolute path, an
// address as written, without its user and password.
QString SourceKey(const QString& source) {
    return IsResultsAddress(source) ? AddressWithoutCredentials(source)
                                    : QFileInfo(source).absoluteFilePath();
}

const QString SetupFilter = QStringLiteral("Настройка табло (*.ini)");
// A message longer than a screen helps no one; the rest is counted.
constexpr int MaxListedSkips = 25;

// Each note on a line of its own: a line break, a NUL or another control character inside a
// note (from a value in the file, or a path) is shown as a sign, never obeyed.
QString ListOf(const QStringList& lines) {
    QStringList shown;
    for (const QString& line : lines.mid(0, MaxListedSkips))
        shown.append(VisibleControls(line));
    if (lines.size() > MaxListedSkips)
        shown.append(QStringLiteral("… и ещё %1").arg(lines.size() - MaxListedSkips));
    return QStringLiteral("• ") + shown.join(QStringLiteral("\n• "));
}

std::optional<QString> RunFileDialog(QWidget* parent, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilter(SetupFilter);
    dialog.setDefaultSuffix(QStringLiteral("ini"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

bool FileHasBeenRead(const SettingsWindow& window) {
    const FileReadStatus::State state = window.readStatus().state();
    return state == FileReadStatus::State::Reading || state == FileReadStatus::State::Changing;
}

} // namespace

SetupFiles::SetupFiles(SettingsWindow& window) : QObject(&window), m_window(window) {
    saveDialog = [this] { return RunFileDialog(&m_window, QFileDialog::AcceptSave); };
    loadDialog = [this] { return RunFileDialog(&m_window, QFileDialog::AcceptOpen); };

    saveAction = new QAction(QStringLiteral("Сохранить настройку…"), this);
    saveAction->setObjectName(QStringLiteral("SaveSetupAction"));
    saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    loadAction = new QAction(QStringLiteral("Загрузить настройку…"), this);
    loadAction->setObjectName(QStringLiteral("LoadSetupAction"));
    loadAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(saveAction, &QAction::triggered, this, &SetupFiles::chooseAndSave);
    connect(loadAction, &QAction::triggered, this, &SetupFiles::chooseAndLoad);
    // Actions of the widgets rather than a menu of our own: whatever else adds its actions to
    // the same widgets shows in the same menus.
    for (QWidget* widget :
         {static_cast<QWidget*>(&m_window), static_cast<QWidget*>(m_window.fileStrip)}) {
        widget->addActions({loadAction, saveAction});
        widget->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
}

void SetupFiles::chooseAndSave() {
    if (const std::optional<QString> path = saveDialog ? saveDialog() : std::nullopt)
        save(*path);
}

void SetupFiles::chooseAndLoad() {
    if (const std::optional<QString> path = loadDialog ? loadDialog() : std::nullopt)
        load(*path);
}

BoardSetup SetupFiles::collect() const {
    const SettingsWindow& w = m_window;
    BoardSetup setup;
    // A password is never written to a file in the clear: an address is kept without it.
    setup.resultsPath = w.session.source().isEmpty() ? QString()
                        : IsResultsAddress(w.session.source())
                            ? AddressWithoutCredentials(w.session.source())
                            : QFileInfo(w.session.source()).absoluteFilePath();
    setup.mode = w.groupMode();
    QStringList ticked;
    for (int i = 0; i < w.session.groupModel.count(); ++i)
        if (w.session.groupModel.isChecked(i))
            ticked.append(w.session.groupModel.name(i));
    // Ticks still waiting for their groups are the operator's too.
    ticked += m_pendingTicks;
    setup.tickedGroups = ticked;

    setup.pollSeconds = w.pollSecondsEdit->text();
    setup.rows = w.rowsEdit->text();
    setup.pageUpTo = w.pageUpToEdit->text();
    setup.columns = w.columnsEdit->text();

    std::vector<std::optional<BoardSetup::GridRow>> grid;
    for (int r = 1; r < w.session.gridModel.gridRowCount(); ++r)
        grid.push_back(BoardSetup::GridRow{w.session.gridModel.cell(GridColumn::Show, r),
                                           w.session.gridModel.cell(GridColumn::Width, r),
                                           w.session.gridModel.cell(GridColumn::Alignment, r),
                                           w.session.gridModel.cell(GridColumn::Wrap, r)});
    setup.grid = std::move(grid);

    // The face that really draws, by its own name: a list of fallbacks means nothing on
    // another machine.
    const QFont font = ResolvedFont(w.boardFont);
    setup.fontFamily = font.family();
    setup.fontStyle = font.styleName();
    setup.fontPointSize = font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
    setup.fontWeight = int(font.weight());
    setup.fontItalic = font.italic();
    setup.fontColour = w.boardFontColour.name();
    setup.rowColour = w.rowColour.name();
    setup.headerColour = w.headerColour.name();
    setup.seeThrough = w.seeThroughBox->isChecked();

    const QList<QScreen*> screens = QGuiApplication::screens();
    const int m = w.monitorBox->currentIndex();
    if (m >= 0 && m < screens.size()) {
        setup.monitorName = screens[m]->name();
        setup.monitorNumber = m + 1;
    }
    setup.left = w.leftEdit->text();
    setup.top = w.topEdit->text();
    setup.width = w.widthEdit->text();
    setup.height = w.heightEdit->text();
    for (const Extension& extension : m_extensions)
        if (extension.collect)
            extension.collect(setup);
    return setup;
}

QString SetupFiles::openFileOf(const BoardSetup& setup, QStringList& skipped) {
    SettingsWindow& w = m_window;
    const QString path = *setup.resultsPath;
    if (w.openButton->isHidden()) {
        // One run reads one file: a setup for another file brings everything but the file.
        if (SourceKey(w.session.source()) != SourceKey(path))
            skipped.append(QStringLiteral("Файл результатов %1 не открыт: уже открыт %2")
                               .arg(ShownSource(path), ShownSource(w.session.source())));
        return {};
    }
    w.awaitResultsFile(path);
    if (FileHasBeenRead(w))
        return path;
    // The timing PC's server may well start after the board: an address is polled all along, and
    // its first answer shown, whatever the reason it gives none yet.
    if (IsResultsAddress(path)) {
        const QString reason = w.readStatus().reason();
        skipped.append(
            QStringLiteral("Адрес результатов %1 пока не читается (%2); табло покажет "
                           "данные, как только он ответит")
                .arg(ShownSource(path), reason.isEmpty() ? QStringLiteral("нет ответа") : reason));
        return path;
    }
    // A file that is not there yet, or does not answer yet, is shown once it does; any other
    // failure (a file too large, one the board cannot take) needs the operator and is named.
    const ReadFailure failure = w.lastReadFailure();
    if (failure == ReadFailure::Missing || failure == ReadFailure::NotAnswering ||
        w.readStatus().reason().isEmpty())
        skipped.append(QStringLiteral("Файл результатов %1 пока не читается; табло покажет "
                                      "данные, как только он появится")
                           .arg(ShownSource(path)));
    else
        skipped.append(QStringLiteral("Файл результатов %1 не читается: %2")
                           .arg(ShownSource(path), w.readStatus().reason()));
    return path;
}

void SetupFiles::applyGrid(const std::vector<std::optional<BoardSetup::GridRow>>& grid) {
    FieldGridModel& model = m_window.session.gridModel;
    const int rows = int(grid.size()) + 1;
    // A file already read decides how many fields there are; the setup's rows come on top.
    model.setGridRowCount(FileHasBeenRead(m_window) ? std::max(model.gridRowCount(), rows) : rows);
    model.numberRows();
    for (int r = 1; r < rows; ++r) {
        const std::optional<BoardSetup::GridRow>& row = grid[size_t(r - 1)];
        if (!row)
            continue;
        for (int c = 1; c <= 4; ++c)
            model.setCell(c, r, (*row)[size_t(c - 1)]);
        model.markSetByHand(r);
    }
    m_window.editFieldRow();
}

void SetupFiles::tickPendingGroups() {
    GroupListModel& groups = m_window.session.groupModel;
    m_pendingTicks.removeIf([&groups](const QString& name) {
        const int row = groups.indexOfName(name);
        if (row < 0)
            return false;
        groups.setChecked(row, true);
        return true;
    });
}

QStringList SetupFiles::apply(const BoardSetup& setup) {
    SettingsWindow& w = m_window;
    QStringList skipped;

    if (setup.resultsPath && !setup.resultsPath->isEmpty()) {
        openFileOf(setup, skipped);
    }
    if (setup.grid) {
        applyGrid(*setup.grid);
        // The awaited file's first load brings its Settings lines; the setup has the last word.
        if (!FileHasBeenRead(w) && !w.session.source().isEmpty())
            m_owedGrid = setup.grid;
        else
            m_owedGrid.reset();
    }
    if (setup.tickedGroups) {
        for (int i = 0; i < w.session.groupModel.count(); ++i)
            w.session.groupModel.setChecked(i, false);
        m_pendingTicks = *setup.tickedGroups;
        tickPendingGroups();
        for (const QString& name : std::as_const(m_pendingTicks))
            skipped.append(QStringLiteral("Группы «%1» пока нет в файле: она будет отмечена, "
                                          "когда появится")
                               .arg(name));
    }
    if (setup.mode) {
        QRadioButton* button = *setup.mode == GroupMode::CurrentFinish ? w.currentFinishButton
                               : *setup.mode == GroupMode::All         ? w.allGroupsButton
                               : *setup.mode == GroupMode::M           ? w.menGroupsButton
                               : *setup.mode == GroupMode::W           ? w.womenGroupsButton
                                                                       : w.tickedGroupsButton;
        if (button->isChecked())
            w.applyGroupMode();
        else
            button->setChecked(true);
    }

    auto setText = [](QLineEdit* edit, const std::optional<QString>& text) {
        if (text)
            edit->setText(*text);
    };
    setText(w.pollSecondsEdit, setup.pollSeconds);
    setText(w.rowsEdit, setup.rows);
    setText(w.pageUpToEdit, setup.pageUpTo);
    setText(w.columnsEdit, setup.columns);

    QFont font = w.boardFont;
    if (setup.fontFamily) {
        font.setFamilies({*setup.fontFamily});
        font.setFamily(*setup.fontFamily);
    }
    if (setup.fontPointSize)
        font.setPointSize(*setup.fontPointSize);
    if (setup.fontWeight)
        font.setWeight(QFont::Weight(*setup.fontWeight));
    if (setup.fontItalic)
        font.setItalic(*setup.fontItalic);
    if (setup.fontStyle)
        font.setStyleName(*setup.fontStyle);
    w.boardFont = font;
    if (setup.fontColour)
        w.boardFontColour = QColor(*setup.fontColour);
    if (setup.rowColour)
        w.rowColour = QColor(*setup.rowColour);
    if (setup.headerColour)
        w.headerColour = QColor(*setup.headerColour);
    if (setup.seeThrough)
        w.seeThroughBox->setChecked(*setup.seeThrough);

    if (setup.monitorName || setup.monitorNumber) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        int chosen = -1;
        for (int i = 0; i < screens.size() && setup.monitorName; ++i)
            if (screens[i]->name() == *setup.monitorName)
                chosen = i;
        const QString saved = setup.monitorName.value_or(QString());
        if (chosen < 0 && setup.monitorNumber && *setup.monitorNumber <= screens.size()) {
            chosen = *setup.monitorNumber - 1;
            if (setup.monitorName)
                skipped.append(QStringLiteral("Монитора «%1» нет: взят монитор %2 по номеру")
                                   .arg(saved)
                                   .arg(chosen + 1));
        }
        if (chosen < 0) {
            chosen = std::max<int>(0, screens.indexOf(QGuiApplication::primaryScreen()));
            skipped.append(QStringLiteral("Монитора «%1» (номер %2) нет: взят основной монитор")
                               .arg(saved)
                               .arg(setup.monitorNumber.value_or(0)));
        }
        if (chosen < w.monitorBox->count())
            w.monitorBox->setCurrentIndex(chosen);
    }
    // After the monitor, whose choice resets them.
    setText(w.leftEdit, setup.left);
    setText(w.topEdit, setup.top);
    setText(w.widthEdit, setup.width);
    setText(w.heightEdit, setup.height);
    for (const Extension& extension : m_extensions)
        if (extension.apply)
            skipped += extension.apply(setup);
    return skipped;
}

void SetupFiles::loadApplied(const LoadReport& report, bool firstLoad) {
    if (!report.fileRead)
        return;
    if (firstLoad && m_owedGrid) {
        applyGrid(*m_owedGrid);
        m_owedGrid.reset();
    }
    if (!m_pendingTicks.isEmpty())
        tickPendingGroups();
}

bool SetupFiles::save(const QString& path) {
    if (const std::optional<QString> failure = WriteBoardSetup(collect(), path)) {
        if (m_window.messageBox)
            m_window.messageBox(*failure);
        return false;
    }
    if (HasCredentials(m_window.session.source()) && m_window.messageBox)
        m_window.messageBox(QStringLiteral("Настройка сохранена без имени и пароля адреса "
                                           "результатов: пароль не хранится в файле. Адрес в "
                                           "настройке: %1")
                                .arg(AddressWithoutCredentials(m_window.session.source())));
    return true;
}

bool SetupFiles::load(const QString& path) {
    const SetupReading reading = ReadBoardSetup(path);
    QStringList notes = reading.skipped;
    if (reading.readable)
        notes += apply(reading.setup);
    if (!notes.isEmpty() && m_window.messageBox) {
        const QString head = reading.readable
                                 ? QStringLiteral("Настройка загружена из %1, кроме этого:")
                                 : QStringLiteral("Не удалось загрузить настройку %1:");
        m_window.messageBox(head.arg(VisibleControls(QDir::toNativeSeparators(path))) +
                            QStringLiteral("\n\n") + ListOf(notes));
    }
    return reading.readable;
}
