// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsWindow.h"

#include "AddressDialog.h"
#include "BoardApplication.h"
#include "BoardFontDialog.h"
#include "ButtonIcons.h"
#include "KeyboardAccess.h"
#include "SetupFiles.h"
#include "board/logic/RowLayout.h"
#include "board/ui/BoardFont.h"
#include "board/ui/BoardList.h"
#include "board/ui/BoardWindow.h"
#include "results/IofResultList.h"
#include "results/ResultsAddress.h"
#include "results/ResultsLoader.h"
#include "settings/logic/BoardPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSettings>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The board's font at the size the board draws it: grown to four fifths of the header's panel.
QFont FontForPanel(QFont font, int panelHeight) {
    const int wanted = panelHeight * 4 / 5;
    // Grows only; the size cap keeps a font whose height never grows from looping forever.
    if (font.pointSize() <= 0)
        font.setPointSize(std::max(1, QFontInfo(font).pointSize()));
    while (QFontMetrics(font).height() < wanted && font.pointSize() < 4000)
        font.setPointSize(font.pointSize() + 1);
    return font;
}

// How many zeros of the font a cell of a grid row must be for a text to show whole: the fewest
// whose width is not narrower than the text, and, for a row aligned right, than the text and
// the two margins the board leaves on its left there (`margin` each).
ZerosOfText ZerosIn(const QFontMetrics& metrics, const FieldGridModel& grid, int margin) {
    return [metrics, &grid, margin](int row, QStringView text) {
        const bool right =
            AlignmentOf(grid.cell(GridColumn::Alignment, row)) == FieldAlignment::Right;
        const int width = metrics.horizontalAdvance(text.toString()) + (right ? 2 * margin : 0);
        const int zero = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
        int zeros = width / zero;
        while (zeros < 1000 && metrics.horizontalAdvance(QString(zeros, QLatin1Char('0'))) < width)
            ++zeros;
        return zeros;
    };
}

// What a message calls a display field: a result list's by what it holds.
QString FieldName(int row, bool ofList) {
    static const QString listFields[] = {QStringLiteral("имя"),       QStringLiteral("клуб"),
                                         QStringLiteral("результат"), QStringLiteral("отставание"),
                                         QStringLiteral("номер"),     QStringLiteral("очки")};
    if (ofList && row >= 1 && row <= int(std::size(listFields)))
        return listFields[row - 1];
    if (ofList)
        return QStringLiteral("этап %1").arg(row - int(std::size(listFields)));
    return QStringLiteral("поле %1").arg(row);
}

} // namespace

namespace {

const QString WindowCaption = QStringLiteral("Zarvik results board [251012]");
// The board's own files first; result lists from any timing program, which the board tells
// by their content, whatever their name.
const QString OwnFilesFilter = QStringLiteral("Zarvik results board files (*.vkd)");
const QString ResultListFilter = QStringLiteral("Результаты IOF XML (*.xml)");
const QString AnyFileFilter = QStringLiteral("Все файлы (*)");
// The file type the open dialog was last left at, kept beside the toolkit's own record of its
// last folder (in the toolkit's file, under a group of ours): a folder of result lists opens on
// them again at the next run.
const QString DialogMemoryFile = QStringLiteral("QtProject");
const QString ResultsFilterKey = QStringLiteral("ZarvikBoard/resultsFileType");

QFont designFont() {
    QFont font;
    // Where the design face is missing, a condensed face keeps the designed texts within
    // their designed places.
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(12);
    return font;
}

// The grid's first column holds the field numbers: drawn as a header cell, never highlighted
// with the current row, as a fixed column is.
class FixedColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.column() != 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        QStyleOptionHeader header;
        header.rect = option.rect;
        header.palette = option.palette;
        header.fontMetrics = option.fontMetrics;
        header.state = QStyle::State_Enabled | QStyle::State_Raised;
        header.orientation = Qt::Vertical;
        header.position = QStyleOptionHeader::Middle;
        header.textAlignment = Qt::AlignCenter;
        header.text = index.data(Qt::DisplayRole).toString();
        // The style may leave a clip or a pen behind; the cells after this one need neither.
        painter->save();
        style->drawControl(QStyle::CE_Header, &header, painter, view);
        painter->restore();
    }
};

// The group list's rows are as low as designed, whatever the style would make of them.
class FixedRowHeightDelegate : public QStyledItemDelegate {
public:
    FixedRowHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_height);
    }

private:
    int m_height;
};

template <typename W> W* place(W* widget, const char* name, int x, int y, int w, int h) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QLineEdit* digitsEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QToolButton* flatButton(QWidget* parent, const QIcon& icon) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    return button;
}

QToolButton* textButton(QWidget* parent, const QString& text) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QPixmap StatusDot(const QColor& colour) {
    QPixmap dot(14, 14);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.darker(160), 1));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    return dot;
}

} // namespace

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(WindowCaption);
    // Customised, so that the window manager offers the close button alone: no minimising
    // behind the board, no maximising a window of fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(designFont());
    boardFont = DefaultBoardFont();

    openDialog = [this]() -> std::optional<QString> {
        ResultsFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        const QStringList filters = {OwnFilesFilter, ResultListFilter, AnyFileFilter};
        dialog.setNameFilters(filters);
        // "results" typed where results.vkd exists opens it; with the lists chosen, results.xml.
        auto suffixFor = [&dialog](const QString& filter) {
            dialog.setDefaultSuffix(filter == ResultListFilter ? QStringLiteral("xml")
                                                               : QStringLiteral("vkd"));
        };
        QSettings memory(QSettings::UserScope, DialogMemoryFile);
        const QString remembered = memory.value(ResultsFilterKey).toString();
        const QString filter = filters.contains(remembered) ? remembered : OwnFilesFilter;
        dialog.selectNameFilter(filter);
        suffixFor(filter);
        connect(&dialog, &QFileDialog::filterSelected, &dialog, suffixFor);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        memory.setValue(ResultsFilterKey, dialog.selectedNameFilter());
        if (dialog.typedAddress)
            return dialog.typedAddress;
        if (dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    addressDialog = [this]() -> std::optional<QString> {
        AddressDialog dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.address();
    };
    fontDialog = [this](const QFont& current, const QColor& colour) -> std::optional<FontChoice> {
        BoardFontDialog dialog(current, colour, rowColour, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return FontChoice{dialog.selectedFont(), dialog.selectedColour()};
    };
    messageBox = [this](const QString& text) {
        ShowPlainMessage(this, QMessageBox::Warning, text);
    };
    colourDialog = [this](const QColor& current) -> std::optional<QColor> {
        const QColor colour = QColorDialog::getColor(current, this, m_colourTitle);
        return colour.isValid() ? std::optional<QColor>(colour) : std::nullopt;
    };

    session.controls = [this] {
        BoardSession::Controls controls;
        controls.cycle.rowsText = rowsEdit->text();
        controls.cycle.columnsText = columnsEdit->text();
        controls.cycle.pageUpToText = pageUpToEdit->text();
        controls.cycle.pollSecondsText = pollSecondsEdit->text();
        if (m_board) {
            controls.cycle.panelHeight = m_board->headerBand->height();
            controls.cycle.panelMarginTop = m_board->panelMarginTop();
        }
        controls.mode = groupMode();
        controls.filePanel = fileStrip->text();
        return controls;
    };
    // Widths are counted in the zeros of the board's font at the size the board would draw it.
    session.zerosOfText = [this] {
        return ZerosIn(QFontMetrics(shownBoardFont()), session.gridModel, shownPanelMargin());
    };
    connect(&session, &BoardSession::sourceFollowed, this, &SettingsWindow::showSource);
    connect(&session, &BoardSession::loadApplied, this, &SettingsWindow::takeLoad);
    connect(&session, &BoardSession::readNoted, this, &SettingsWindow::showReadStatus);
    connect(&session, &BoardSession::viewChanged, this,
            [this](const BoardView& view, const QString& filePanel) {
                fileStrip->setText(filePanel);
                if (m_board)
                    m_board->showView(view);
            });

    buildControls();
    connectHandlers();
    prepareControls();
    showReadStatus();
    setupFiles = new SetupFiles(*this);
    // A keyboard move of the grid's current row loads the editors as a click does; connected
    // after creation so the editors keep their first texts until the operator moves.
    connect(fieldGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (current.isValid() && current.row() != previous.row())
                    editFieldRow();
            });
    setUpKeyboardAndNames();

    // Queued: the window manager restacks the windows of a monitor that went only after the
    // change has been told.
    auto keepAbove = [this] { QTimer::singleShot(500, this, &SettingsWindow::keepAboveBoard); };
    connect(qGuiApp, &QGuiApplication::screenAdded, this, keepAbove);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, keepAbove);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, keepAbove);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::buildControls() {
    fileStrip = place(new QLabel(this), "FilePanel", 0, 0, 535, 35);
    fileStrip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Group names come from the file: shown as written, never read as markup.
    fileStrip->setTextFormat(Qt::PlainText);
    fileStatusMark = new QLabel(fileStrip);
    fileStatusMark->setObjectName(QStringLiteral("FileStatus"));
    fileStatusMark->setFixedSize(20, 35);
    fileStatusMark->setAlignment(Qt::AlignCenter);
    startButton = place(flatButton(fileStrip, CheckMarkIcon()), "OkBtn", 400, 0, 45, 35);
    settingsButton = place(flatButton(fileStrip, WrenchIcon()), "SetBtn", 445, 0, 45, 35);
    addressButton =
        place(textButton(fileStrip, QStringLiteral("Адрес…")), "AddressBtn", 420, 0, 70, 35);
    addressButton->setAutoRaise(true);
    openButton = place(flatButton(fileStrip, OpenFolderIcon()), "OpenBtn", 490, 0, 45, 35);
    // The buttons stand at the panel's right end; a hidden one leaves no gap.
    auto* buttons = new QHBoxLayout(fileStrip);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addStretch(1);
    buttons->addWidget(fileStatusMark);
    for (QToolButton* button : {startButton, settingsButton, addressButton, openButton}) {
        if (button != addressButton)
            button->setFixedSize(45, 35);
        buttons->addWidget(button);
    }
    addressButton->setFixedHeight(35);
    startButton->setToolTip(QStringLiteral("Старт"));
    settingsButton->setToolTip(QStringLiteral("Настройка"));
    openButton->setToolTip(QStringLiteral("Открыть"));
    addressButton->setToolTip(
        QStringLiteral("Открыть адрес результатов: веб-адрес или информационный сервер MeOS"));
    settingsButton->hide();
    startButton->hide();

    settingsPanel = place(new QWidget(this), "Panel1", 0, 35, 535, 406);
    outputBox = place(new QGroupBox(QStringLiteral("Настройка вывода"), settingsPanel), "GroupBox1",
                      7, 3, 521, 182);
    currentFinishButton =
        place(new QRadioButton(QStringLiteral("Текущий финиш"), outputBox), "FRb", 16, 16, 129, 33);
    allGroupsButton =
        place(new QRadioButton(QStringLiteral("Все группы"), outputBox), "AllRb", 16, 40, 121, 33);
    menGroupsButton =
        place(new QRadioButton(QStringLiteral("М..."), outputBox), "MRb", 16, 64, 65, 33);
    womenGroupsButton =
        place(new QRadioButton(QStringLiteral("Ж..."), outputBox), "WRb", 16, 88, 65, 33);
    tickedGroupsButton = place(new QRadioButton(QStringLiteral("Выделенные"), outputBox), "ListRB",
                               16, 114, 108, 33);
    currentFinishButton->setChecked(true);

    groupList = place(new QListView(outputBox), "GroupList", 143, 16, 101, 121);
    groupList->setModel(&session.groupModel);
    groupList->setSelectionMode(QAbstractItemView::SingleSelection);
    groupList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    groupList->setUniformItemSizes(true);
    groupList->setItemDelegate(new FixedRowHeightDelegate(15, groupList));

    placementPanel = place(new QFrame(outputBox), "ScrP", 275, 24, 232, 109);
    placementPanel->setAutoFillBackground(true);
    QPalette navy = placementPanel->palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 128));
    navy.setColor(QPalette::WindowText, Qt::white);
    placementPanel->setPalette(navy);
    cornerLabel =
        place(new QLabel(QStringLiteral("Угол"), placementPanel), "Label4", 8, 16, 26, 15);
    widthLabel =
        place(new QLabel(QStringLiteral("Ширина"), placementPanel), "Label5", 128, 8, 45, 15);
    heightLabel =
        place(new QLabel(QStringLiteral("Высота"), placementPanel), "Label6", 129, 37, 40, 15);
    monitorBox = place(new QComboBox(placementPanel), "MonCB", 8, 74, 214, 23);
    monitorBox->setEditable(true);
    monitorBox->setInsertPolicy(QComboBox::NoInsert);
    leftEdit = place(new QLineEdit(placementPanel), "EdL", 40, 8, 37, 23);
    topEdit = place(new QLineEdit(placementPanel), "EdT", 9, 37, 33, 23);
    widthEdit = place(new QLineEdit(placementPanel), "EdR", 180, 5, 41, 23);
    heightEdit = place(new QLineEdit(placementPanel), "EdB", 180, 34, 41, 23);

    pollStrip = place(new QFrame(settingsPanel), "Panel2", 23, 150, 491, 27);
    pollSecondsLabel =
        place(new QLabel(QStringLiteral("Опрос (сек)"), pollStrip), "Label3", 7, 5, 65, 19);
    pollSecondsEdit = place(digitsEdit(pollStrip), "TimInt", 75, 3, 21, 21);
    rowsLabel = place(new QLabel(QStringLiteral("Строк"), pollStrip), "Label1", 109, 5, 33, 19);
    rowsEdit = place(digitsEdit(pollStrip), "NoS", 145, 3, 21, 21);
    pageUpToLabel =
        place(new QLabel(QStringLiteral("Листать до"), pollStrip), "Label2", 179, 5, 59, 19);
    pageUpToEdit = place(digitsEdit(pollStrip), "SD", 241, 3, 28, 21);
    columnsLabel =
        place(new QLabel(QStringLiteral("Колонок"), pollStrip), "Label7", 282, 5, 48, 19);
    columnsEdit = place(digitsEdit(pollStrip), "NmCol", 333, 3, 28, 21);
    pollSecondsEdit->setText(QStringLiteral("15"));
    rowsEdit->setText(QStringLiteral("15"));
    pageUpToEdit->setText(QStringLiteral("60"));
    columnsEdit->setText(QStringLiteral("3"));
    for (QLineEdit* edit : {pollSecondsEdit, rowsEdit, pageUpToEdit, columnsEdit})
        edit->setTextMargins(0, 0, 0, 0);

    fieldGrid = place(new QTableView(settingsPanel), "FSG", 5, 193, 525, 160);
    fieldGrid->setModel(&session.gridModel);
    fieldGrid->verticalHeader()->hide();
    fieldGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fieldGrid->horizontalHeader()->setHighlightSections(false);
    fieldGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fieldGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    fieldGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    fieldGrid->setGridStyle(Qt::SolidLine);
    fieldGrid->setItemDelegateForColumn(0, new FixedColumnDelegate(fieldGrid));
    fieldGrid->setTabKeyNavigation(false);

    looksStrip = place(new QFrame(settingsPanel), "Panel3", 0, 358, 535, 41);
    fontButton = place(textButton(looksStrip, QStringLiteral("Шрифт")), "FontBtn", 3, 3, 73, 35);
    rowColourButton = place(textButton(looksStrip, QStringLiteral("Фон ")), "BgBtn", 82, 3, 73, 35);
    headerColourButton = place(textButton(looksStrip, QStringLiteral("Фон заголовка")), "HeadBgBtn",
                               161, 3, 104, 35);
    seeThroughBox =
        place(new QCheckBox(QStringLiteral("Прозрачность"), looksStrip), "TrCB", 268, 0, 109, 41);
    seeThroughBox->setChecked(true);

    fieldEditor = place(new QFrame(settingsPanel), "Panel4", 400, 193, 128, 159);
    fieldEditor->setFrameShape(QFrame::Panel);
    fieldEditor->setFrameShadow(QFrame::Raised);
    fieldEditor->setAutoFillBackground(true);
    showLabel = place(new QLabel(QStringLiteral("Показ"), fieldEditor), "Label8", 7, 10, 33, 15);
    showBox = place(new QComboBox(fieldEditor), "Col1CB", 7, 31, 48, 23);
    fieldWidthLabel =
        place(new QLabel(QStringLiteral("Ширина"), fieldEditor), "Label9", 70, 10, 45, 15);
    fieldWidthEdit = place(digitsEdit(fieldEditor), "Col2Edt", 72, 30, 41, 23);
    alignmentLabel =
        place(new QLabel(QStringLiteral("Выравнивание"), fieldEditor), "Label10", 7, 55, 81, 15);
    alignmentBox = place(new QComboBox(fieldEditor), "Col3CB", 7, 75, 74, 23);
    // Three pixels below its designed place: the label above it reaches this far in the
    // fallback face, and the button would cover the label's last letter.
    applyFieldButton = place(flatButton(fieldEditor, ApplyIcon()), "SpeedButton1", 87, 71, 36, 30);
    applyFieldButton->setToolTip(QStringLiteral("Применить"));
    wrapLabel = place(new QLabel(QStringLiteral("Перенос по словам"), fieldEditor), "Label11", 7,
                      104, 109, 15);
    wrapBox = place(new QComboBox(fieldEditor), "Col4CB", 7, 125, 114, 23);
    for (QComboBox* box : {showBox, alignmentBox, wrapBox}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    showBox->addItems({FieldWords::Shown, FieldWords::Hidden});
    alignmentBox->addItems(FieldWords::alignments());
    wrapBox->addItems(FieldWords::wraps());
    showBox->setCurrentIndex(0);
    fieldWidthEdit->setText(QStringLiteral("24"));
    alignmentBox->setCurrentIndex(0);
    wrapBox->setCurrentIndex(-1);
    wrapBox->setEditText(WordOf(FieldWrap::None));
    m_editorTexts = {showBox->currentText(), fieldWidthEdit->text(), alignmentBox->currentText(),
                     wrapBox->currentText()};

    fitLabels();
    fileStatusMark->setAccessibleName(QStringLiteral("Чтение файла"));

    pollTimer = &session.pollTimer;
    pollTimer->setObjectName(QStringLiteral("Timer1"));
}

void SettingsWindow::fitLabels() {
    // Labels size themselves to their text, as the designed ones did in the design face, and
    // never below their designed width.
    static constexpr int designedWidths[] = {33, 59, 65, 26, 45, 40, 48, 33, 45, 81, 109};
    const QLabel* labels[] = {rowsLabel,       pageUpToLabel,  pollSecondsLabel, cornerLabel,
                              widthLabel,      heightLabel,    columnsLabel,     showLabel,
                              fieldWidthLabel, alignmentLabel, wrapLabel};
    for (size_t i = 0; i < std::size(labels); ++i) {
        auto* label = const_cast<QLabel*>(labels[i]);
        label->resize(std::max(designedWidths[i], label->sizeHint().width()), label->height());
    }
    layOutPollStrip();
    fitAlignmentBox();
}

void SettingsWindow::fitAlignmentBox() {
    // The alignment box shows its longest word whole ("по центру" is cut at its designed width
    // in the fallback face): it grows to the right, never below its design, and the apply
    // button beside it moves along inside the editors' panel.
    constexpr int designedWidth = 74;
    constexpr int designedButtonX = 87;
    constexpr int designedButtonWidth = 36;
    constexpr int narrowestButton = 26;
    // QLineEdit keeps this much beside its text on each side, and a pixel for the cursor.
    constexpr int lineEditSlack = 2 * 2 + 1;
    int longest = 0;
    for (int i = 0; i < alignmentBox->count(); ++i)
        longest = std::max(
            longest, alignmentBox->fontMetrics().horizontalAdvance(alignmentBox->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(alignmentBox);
    option.editable = true;
    option.frame = true;
    option.rect = QRect(0, 0, designedWidth, alignmentBox->height());
    const int field = alignmentBox->style()
                          ->subControlRect(QStyle::CC_ComboBox, &option,
                                           QStyle::SC_ComboBoxEditField, alignmentBox)
                          .width();
    const int panelRight = fieldEditor->contentsRect().right();
    const int widest = panelRight - narrowestButton - alignmentBox->x() - 1;
    const int width =
        std::clamp(designedWidth + longest + lineEditSlack - field, designedWidth, widest);
    alignmentBox->resize(width, alignmentBox->height());
    const int buttonX = std::max(designedButtonX, alignmentBox->geometry().right() + 2);
    applyFieldButton->setGeometry(buttonX, applyFieldButton->y(),
                                  std::min(designedButtonWidth, panelRight + 1 - buttonX),
                                  applyFieldButton->height());
}

void SettingsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && rowsLabel)
        fitLabels();
}

void SettingsWindow::layOutPollStrip() {
    // The labels are aligned left with their margins and each edit follows its label, so a
    // label that needs more room than designed pushes what follows it to the right instead of
    // being cut off or covered.
    struct Pair {
        QLabel* label;
        int leftMargin;
        QLineEdit* edit;
    };
    constexpr int gapAfterLabel = 3;
    constexpr int gapAfterEdit = 3;
    int x = 0;
    for (const Pair& pair :
         {Pair{pollSecondsLabel, 7, pollSecondsEdit}, Pair{rowsLabel, 10, rowsEdit},
          Pair{pageUpToLabel, 10, pageUpToEdit}, Pair{columnsLabel, 10, columnsEdit}}) {
        pair.label->move(x + pair.leftMargin, pair.label->y());
        pair.edit->move(pair.label->geometry().right() + 1 + gapAfterLabel, pair.edit->y());
        x = pair.edit->geometry().right() + 1 + gapAfterEdit;
    }
    pollStrip->resize(std::max(pollStrip->width(), x), pollStrip->height());
}

void SettingsWindow::connectHandlers() {
    connect(openButton, &QToolButton::clicked, this, &SettingsWindow::chooseResultsFile);
    connect(addressButton, &QToolButton::clicked, this, &SettingsWindow::chooseResultsAddress);
    connect(settingsButton, &QToolButton::clicked, this, &SettingsWindow::showAllSettings);
    connect(startButton, &QToolButton::clicked, this, &SettingsWindow::startBoard);
    for (QRadioButton* rb : {currentFinishButton, allGroupsButton, menGroupsButton,
                             womenGroupsButton, tickedGroupsButton}) {
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                applyGroupMode();
        });
    }
    connect(monitorBox, &QComboBox::currentIndexChanged, this, &SettingsWindow::placeOnMonitor);
    // Picking the item already chosen changes no index but must still reset the offsets.
    connect(monitorBox, &QComboBox::activated, this, &SettingsWindow::placeOnMonitor);
    connect(fieldGrid, &QTableView::clicked, this, &SettingsWindow::editFieldRow);
    connect(fieldGrid, &QTableView::doubleClicked, this, &SettingsWindow::editFieldRow);
    connect(applyFieldButton, &QToolButton::clicked, this, &SettingsWindow::applyFieldSettings);
    connect(fontButton, &QToolButton::clicked, this, &SettingsWindow::chooseBoardFont);
    connect(rowColourButton, &QToolButton::clicked, this, &SettingsWindow::chooseRowColour);
    connect(headerColourButton, &QToolButton::clicked, this, &SettingsWindow::chooseHeaderColour);

    // The group list's current entry lives in its model; the view only mirrors it.
    connect(
        groupList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) { session.groupModel.setCurrentIndex(current.row()); });
    connect(&session.groupModel, &GroupListModel::currentIndexChanged, this, [this](int row) {
        QItemSelectionModel* selection = groupList->selectionModel();
        if (row < 0) {
            selection->clear();
            return;
        }
        const QModelIndex index = session.groupModel.index(row);
        if (selection->currentIndex() != index)
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    });
}

void SettingsWindow::setUpKeyboardAndNames() {
    // The icon buttons are named for what they do, as their tool tips say; an edit or a box by
    // the label beside it, which also becomes its buddy.
    for (QToolButton* button : {startButton, settingsButton, openButton, applyFieldButton})
        button->setAccessibleName(button->toolTip());
    addressButton->setAccessibleName(QStringLiteral("Адрес результатов"));
    const std::pair<QLabel*, QWidget*> labelled[] = {{pollSecondsLabel, pollSecondsEdit},
                                                     {rowsLabel, rowsEdit},
                                                     {pageUpToLabel, pageUpToEdit},
                                                     {columnsLabel, columnsEdit},
                                                     {cornerLabel, leftEdit},
                                                     {widthLabel, widthEdit},
                                                     {heightLabel, heightEdit},
                                                     {showLabel, showBox},
                                                     {fieldWidthLabel, fieldWidthEdit},
                                                     {alignmentLabel, alignmentBox},
                                                     {wrapLabel, wrapBox}};
    for (const auto& [label, control] : labelled) {
        label->setBuddy(control);
        control->setAccessibleName(label->text());
    }
    // The corner is two edits under one label: the offset from the monitor's left and top.
    leftEdit->setAccessibleName(cornerLabel->text() + QStringLiteral(": слева"));
    topEdit->setAccessibleName(cornerLabel->text() + QStringLiteral(": сверху"));
    monitorBox->setAccessibleName(QStringLiteral("Монитор"));
    groupList->setAccessibleName(QStringLiteral("Группы"));
    fieldGrid->setAccessibleName(QStringLiteral("Поля"));
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             currentFinishButton, allGroupsButton, menGroupsButton, womenGroupsButton,
             tickedGroupsButton, fontButton, rowColourButton, headerColourButton, seeThroughBox})
        button->setAccessibleName(button->text().trimmed());

    // Left to right, then down, panel by panel; the folder button before the address button
    // left of it, as opening a file is the first step the window offers. The mode buttons are one
    // stop, the ticked one, and the arrows move between them; the grid is one stop, and the arrows
    // move its row.
    const QList<QWidget*> order = {startButton,
                                   settingsButton,
                                   openButton,
                                   addressButton,
                                   currentFinishButton,
                                   allGroupsButton,
                                   menGroupsButton,
                                   womenGroupsButton,
                                   tickedGroupsButton,
                                   groupList,
                                   leftEdit,
                                   widthEdit,
                                   topEdit,
                                   heightEdit,
                                   monitorBox,
                                   pollSecondsEdit,
                                   rowsEdit,
                                   pageUpToEdit,
                                   columnsEdit,
                                   fieldGrid,
                                   showBox,
                                   fieldWidthEdit,
                                   alignmentBox,
                                   applyFieldButton,
                                   wrapBox,
                                   fontButton,
                                   rowColourButton,
                                   headerColourButton,
                                   seeThroughBox};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    const QList<QRadioButton*> modes = {currentFinishButton, allGroupsButton, menGroupsButton,
                                        womenGroupsButton, tickedGroupsButton};
    // The style does this once a mode button has had the focus; done from the start, and again
    // whenever the mode changes, Tab enters the buttons at the ticked one.
    auto tabToTickedMode = [modes] {
        for (QRadioButton* mode : modes)
            mode->setFocusPolicy(mode->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    for (QRadioButton* mode : modes)
        connect(mode, &QRadioButton::toggled, this, tabToTickedMode);
    tabToTickedMode();

    for (QToolButton* button : findChildren<QToolButton*>())
        PressWithEnter(button);
    // A file-strip button that hides itself when pressed hands the focus to the strip's first
    // button shown, which is the next step: Start after opening, Settings after starting.
    for (QToolButton* pressed : {startButton, settingsButton, openButton, addressButton})
        connect(pressed, &QToolButton::clicked, this, [this, pressed] {
            if (!pressed->isHidden())
                return;
            for (QToolButton* next : {startButton, settingsButton, openButton, addressButton})
                if (!next->isHidden()) {
                    next->setFocus(Qt::TabFocusReason);
                    return;
                }
        });

    RingFocusedViews(this, {groupList, fieldGrid});
    UseFocusMarkStyle(this, this);
}

bool SettingsWindow::focusNextPrevChild(bool next) {
    // While the board runs the window is shrunk over its settings; Tab passes over what is cut
    // off, so the focus never goes where the operator cannot see it.
    QWidget* from = focusWidget() ? focusWidget() : this;
    for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w != from;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (IsVisibleTabStop(w, this)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void SettingsWindow::setBoard(BoardWindow* board) {
    m_board = board;
    session.boardAttached = board != nullptr;
    BoardWindow::Sources sources;
    sources.rowColour = [this] { return rowColour; };
    sources.transparent = [this] { return seeThroughBox->isChecked(); };
    m_board->setSources(std::move(sources));
}

QSize SettingsWindow::outerSize() const {
    return frameGeometry().size();
}

void SettingsWindow::setOuterSize(int width, int height) {
    m_outerSize = QSize(width, height);
    applyOuterSize();
}

void SettingsWindow::applyOuterSize() {
    // Until the window system frames the window its frame is unknown and counts as none; the
    // size is applied again once the frame is known (shown, then placed by the window manager).
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize client(std::max(1, m_outerSize.width() - frame.width()),
                       std::max(1, m_outerSize.height() - frame.height()));
    if (size() != client || minimumSize() != client || maximumSize() != client)
        setFixedSize(client);
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panels aligned to the top follow the window's width, inside their margins.
    const int w = width();
    fileStrip->setGeometry(0, 0, w, fileStrip->height());
    settingsPanel->setGeometry(0, fileStrip->height(), w,
                               std::max(0, height() - fileStrip->height()));
    outputBox->setGeometry(7, outputBox->y(), std::max(0, w - 14), outputBox->height());
    fieldGrid->setGeometry(5, fieldGrid->y(), std::max(0, w - 10), fieldGrid->height());
    looksStrip->setGeometry(0, looksStrip->y(), w, looksStrip->height());
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyOuterSize();
}

void SettingsWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    applyOuterSize();
}

int SettingsWindow::currentGridRow() const {
    const QModelIndex current = fieldGrid->currentIndex();
    return current.isValid() ? current.row() + 1 : 1;
}

void SettingsWindow::setCurrentGridRow(int row) {
    const QModelIndex index = session.gridModel.index(row - 1, 0);
    if (index.isValid())
        fieldGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
}

QRadioButton* SettingsWindow::tickedModeButton() const {
    for (QRadioButton* button :
         {currentFinishButton, allGroupsButton, menGroupsButton, womenGroupsButton})
        if (button->isChecked())
            return button;
    return tickedGroupsButton;
}

GroupMode SettingsWindow::groupMode() const {
    const QRadioButton* ticked = tickedModeButton();
    return ticked == currentFinishButton ? GroupMode::CurrentFinish
           : ticked == allGroupsButton   ? GroupMode::All
           : ticked == menGroupsButton   ? GroupMode::M
           : ticked == womenGroupsButton ? GroupMode::W
                                         : GroupMode::Selected;
}

void SettingsWindow::prepareControls() {
    setOuterSize(535, fileStrip->height() + 38);

    session.forgetReads();

    monitorBox->blockSignals(true);
    monitorBox->clear();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i)
        monitorBox->addItem(QStringLiteral("Монитор ") + QString::number(i + 1));
    monitorBox->setCurrentIndex(monitorBox->count() - 1);
    monitorBox->blockSignals(false);
    placeOnMonitor();

    const int widths[FieldGridModel::ColumnCount] = {50, 70, 70, 70, 70};
    const QString header[FieldGridModel::ColumnCount] = {
        QStringLiteral("Поле"), QStringLiteral("Показ"), QStringLiteral("Ширина"),
        QStringLiteral("Выравн."), QStringLiteral("Перенос")};
    for (int c = 0; c < FieldGridModel::ColumnCount; ++c) {
        session.gridModel.setCell(c, 0, header[c]);
        fieldGrid->setColumnWidth(c, widths[c]);
    }
    session.gridModel.setCell(GridColumn::Number, 1, QStringLiteral("1"));
    setCurrentGridRow(1);

    fieldEditor->setGeometry(fieldEditor->x(), fieldGrid->y() + 1, fieldEditor->width(),
                             fieldGrid->height() - 2);
    fieldEditor->raise();
}

void SettingsWindow::chooseResultsFile() {
    const std::optional<QString> path = openDialog ? openDialog() : std::nullopt;
    if (!path)
        return;
    openChosenFile(*path);
}

void SettingsWindow::chooseResultsAddress() {
    const std::optional<QString> address = addressDialog ? addressDialog() : std::nullopt;
    if (!address)
        return;
    openChosenFile(*address);
}

void SettingsWindow::showSource(const QString& source) {
    const QString shown = ShownSource(source);
    // The strip names the source until the board's cycle names the group on show (a file by its
    // name, an address whole, as its host is what tells it apart); its tooltip names it all along.
    fileStrip->setText(QStringLiteral("  ") +
                       (IsResultsAddress(source) ? shown : QFileInfo(source).fileName()));
    fileStrip->setToolTip(shown);
}

void SettingsWindow::hideOpenButtons() {
    openButton->hide();
    addressButton->hide();
}

void SettingsWindow::openChosenFile(const QString& path) {
    session.follow(path);
    session.load(true);
    goFull();
    hideOpenButtons();
}

bool SettingsWindow::openResultsFile(const QString& path, FileWriter writer) {
    // One run reads one file: once a file is open the open button is gone for good.
    if (openButton->isHidden())
        return false;
    const BoardSession::OpenOutcome outcome = session.open(path, sessionWriter(writer));
    if (outcome.opening == BoardSession::Opening::Refused) {
        if (messageBox)
            messageBox((IsResultsAddress(path)
                            ? QStringLiteral("Не удалось открыть адрес результатов\n%1\n\n%2")
                            : QStringLiteral("Не удалось открыть файл результатов\n%1\n\n%2"))
                           .arg(ShownSource(path), SourceFailureText(path, outcome.report)));
        return false;
    }
    goFull();
    hideOpenButtons();
    return true;
}

void SettingsWindow::awaitResultsFile(const QString& path, FileWriter writer) {
    if (openButton->isHidden())
        return;
    session.await(path, sessionWriter(writer));
    goFull();
    hideOpenButtons();
}

void SettingsWindow::goFull() {
    setOuterSize(550, 480);
    startButton->show();
    keepOnScreen();
}

void SettingsWindow::keepOnScreen() {
    // The window opens small and grows downwards; grown at the bottom of a laptop's screen it
    // would hide the buttons under the screen's edge.
    if (!isVisible())
        return;
    const QScreen* where = screen();
    if (!where)
        return;
    const QRect room = where->availableGeometry();
    const QPoint corner = frameGeometry().topLeft();
    const int x =
        std::max(room.left(), std::min(corner.x(), room.right() + 1 - m_outerSize.width()));
    const int y =
        std::max(room.top(), std::min(corner.y(), room.bottom() + 1 - m_outerSize.height()));
    if (QPoint(x, y) != corner)
        move(x, y);
}

void SettingsWindow::showAllSettings() {
    goFull();
    settingsButton->hide();
}

void SettingsWindow::loadResultsFile(bool firstLoad) {
    session.load(firstLoad);
}

void SettingsWindow::waitForRead() {
    session.waitForRead();
}

int SettingsWindow::shownPanelMargin() const {
    const QRect bounds =
        BoardBounds(leftEdit->text(), topEdit->text(), widthEdit->text(), heightEdit->text(), {});
    return bounds.height() <= 0 ? 0
                                : BoardHeaderGeometry(bounds.height(), rowsEdit->text()).marginTop;
}

QFont SettingsWindow::shownBoardFont() const {
    const QRect bounds =
        BoardBounds(leftEdit->text(), topEdit->text(), widthEdit->text(), heightEdit->text(), {});
    if (bounds.height() <= 0)
        return boardFont;
    return FontForPanel(boardFont,
                        BoardHeaderGeometry(bounds.height(), rowsEdit->text()).panelHeight);
}

std::vector<int> SettingsWindow::fieldsPastColumn() const {
    const QRect bounds =
        BoardBounds(leftEdit->text(), topEdit->text(), widthEdit->text(), heightEdit->text(), {});
    const int columns = BoardColumns(columnsEdit->text());
    if (columns <= 0 || bounds.width() <= 0 || bounds.height() <= 0)
        return {};
    const HeaderGeometry header = BoardHeaderGeometry(bounds.height(), rowsEdit->text());
    const QFontMetrics metrics(shownBoardFont());
    RowLayoutContext context(
        [this](int column, int row) { return session.gridModel.cell(column, row); },
        [&metrics](QStringView text) { return metrics.horizontalAdvance(text.toString()); });
    return FieldsPastRow(context, bounds.width() / columns, header.marginTop,
                         currentFinishButton->isChecked(), session.gridModel.gridRowCount() - 1);
}

void SettingsWindow::fitListLook() {
    // Club first, then time behind and points: the place, name and result stay. Rows the
    // operator or a setup set keep what they were given.
    for (const int row : {2, 4, 6}) {
        if (fieldsPastColumn().empty())
            return;
        if (row < session.gridModel.gridRowCount() && !session.gridModel.isSetByHand(row) &&
            ShownOf(session.gridModel.cell(GridColumn::Show, row)))
            session.gridModel.presetCell(GridColumn::Show, row, FieldWords::Hidden);
    }
    // A name still too wide is narrowed, down to a few characters.
    if (session.gridModel.isSetByHand(1))
        return;
    for (int width = session.gridModel.cell(GridColumn::Width, 1).toInt();
         width > 4 && !fieldsPastColumn().empty();)
        session.gridModel.presetCell(GridColumn::Width, 1, QString::number(--width));
}

void SettingsWindow::fitListToBoard() {
    if (!m_listFields)
        return;
    // The list's widths in the font the board is started with, then its first look fitted.
    const ZerosOfText zerosOf =
        ZerosIn(QFontMetrics(shownBoardFont()), session.gridModel, shownPanelMargin());
    for (size_t f = 0; f < m_listWidestTexts.size(); ++f)
        for (const QString& text : m_listWidestTexts[f])
            session.gridModel.widenWidth(int(f) + 1, zerosOf(int(f) + 1, text));
    if (m_lookToFit)
        fitListLook();
    m_lookToFit = false;
    showRowInEditors(true);
}

void SettingsWindow::takeLoad(const PolledLoad& load, const LoadReport& report, bool firstLoad) {
    if (report.listLook)
        m_listWidestTexts = report.widestTexts;
    // A list's first look is made to fit the board at its first start, when the board's size
    // and font are the ones it will be shown with (a setup gives them after the file).
    if (load.report.fileRead && firstLoad) {
        m_listFields = report.listLook;
        m_lookToFit = m_listFields;
        // A board started before its file came (started unattended, awaiting the first
        // message received) has had its start: the look is fitted now.
        if (m_board && m_board->isVisible())
            fitListToBoard();
    }
    if (setupFiles)
        setupFiles->loadApplied(load.report, firstLoad);
    // The grid shows its current row highlighted from the first load on; editors left with
    // their first texts would write those into it at the next apply.
    if (load.report.fileRead)
        showRowInEditors(true);
}

void SettingsWindow::showReadStatus() {
    QColor colour(0x9e, 0x9e, 0x9e);
    switch (readStatus().state()) {
    case FileReadStatus::State::NoFile:
        break;
    case FileReadStatus::State::Reading:
        colour = QColor(0x2e, 0xa0, 0x43);
        break;
    case FileReadStatus::State::Changing:
        colour = QColor(0xe0, 0xa0, 0x20);
        break;
    case FileReadStatus::State::Failing:
        colour = QColor(0xd3, 0x2f, 0x2f);
        break;
    }
    QString summary = readStatus().summary();
    if (!m_feedMark.text.isEmpty()) {
        // A refused message outweighs a good read: the file is whole, but no longer follows
        // the race.
        if (m_feedMark.refused)
            colour = QColor(0xd3, 0x2f, 0x2f);
        else if (readStatus().state() == FileReadStatus::State::NoFile)
            colour = QColor(0x2e, 0xa0, 0x43);
        summary += QLatin1Char('\n') + m_feedMark.text;
    }
    fileStatusMark->setPixmap(StatusDot(colour));
    fileStatusMark->setAccessibleDescription(summary);
    // The path and the reasons are the machine's words: escaped, never read as markup.
    fileStatusMark->setToolTip(
        QStringLiteral("<p style='white-space:pre'>%1</p>").arg(summary.toHtmlEscaped()));
}

void SettingsWindow::takeFileChange() {
    session.takeSourceChange();
}

void SettingsWindow::setFeedMark(const FeedMark& mark) {
    if (mark.refused == m_feedMark.refused && mark.text == m_feedMark.text)
        return;
    m_feedMark = mark;
    showReadStatus();
}

void SettingsWindow::applyGroupMode() {
    session.applyMode();
}

void SettingsWindow::placeOnMonitor() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int i = monitorBox->currentIndex();
    // A monitor unplugged since the list was filled names nothing: the edits stay as they are.
    if (i < 0 || i >= screens.size())
        return;
    const QRect bounds = screens[i]->geometry();
    leftEdit->setText(QStringLiteral("0"));
    topEdit->setText(QStringLiteral("0"));
    widthEdit->setText(QString::number(bounds.width()));
    heightEdit->setText(QString::number(bounds.height()));
}

void SettingsWindow::editFieldRow() {
    showRowInEditors(false);
}

void SettingsWindow::showRowInEditors(bool keepTyped) {
    const int r = currentGridRow();
    const std::array<QString, 4> current = {showBox->currentText(), fieldWidthEdit->text(),
                                            alignmentBox->currentText(), wrapBox->currentText()};
    for (int column = 1; column <= 4; ++column) {
        const size_t i = size_t(column - 1);
        // What the operator typed and has not applied yet is theirs: a poll does not take it.
        if (keepTyped && current[i] != m_editorTexts[i])
            continue;
        m_editorTexts[i] = session.gridModel.cell(column, r);
        if (current[i] == m_editorTexts[i])
            continue;
        if (column == 1)
            showBox->setEditText(m_editorTexts[i]);
        else if (column == 2)
            fieldWidthEdit->setText(m_editorTexts[i]);
        else if (column == 3)
            alignmentBox->setEditText(m_editorTexts[i]);
        else
            wrapBox->setEditText(m_editorTexts[i]);
    }
}

void SettingsWindow::applyFieldSettings() {
    const int r = currentGridRow();
    session.gridModel.markSetByHand(r);
    session.gridModel.setCell(GridColumn::Show, r, showBox->currentText());
    session.gridModel.setCell(GridColumn::Width, r, fieldWidthEdit->text());
    session.gridModel.setCell(GridColumn::Alignment, r, alignmentBox->currentText());
    session.gridModel.setCell(GridColumn::Wrap, r, wrapBox->currentText());
    m_editorTexts = {session.gridModel.cell(GridColumn::Show, r),
                     session.gridModel.cell(GridColumn::Width, r),
                     session.gridModel.cell(GridColumn::Alignment, r),
                     session.gridModel.cell(GridColumn::Wrap, r)};
}

void SettingsWindow::chooseBoardFont() {
    if (!fontDialog)
        return;
    if (const std::optional<FontChoice> chosen = fontDialog(boardFont, boardFontColour)) {
        boardFont = chosen->font;
        if (chosen->colour.isValid())
            boardFontColour = chosen->colour;
    }
}

void SettingsWindow::chooseColour(QColor& colour, const QString& title) {
    if (!colourDialog)
        return;
    m_colourTitle = title;
    if (const std::optional<QColor> chosen = colourDialog(colour))
        colour = *chosen;
}

void SettingsWindow::chooseRowColour() {
    chooseColour(rowColour, QStringLiteral("Цвет строк"));
}

void SettingsWindow::chooseHeaderColour() {
    chooseColour(headerColour, QStringLiteral("Цвет заголовка"));
}

void SettingsWindow::startBoard() {
    if (!m_board)
        return;
    BoardWindow& board = *m_board;
    fitListToBoard();

    setOuterSize(150, fileStrip->height() + 38);
    startButton->hide();
    settingsButton->show();

    const int m = monitorBox->currentIndex();
    auto boardBounds = [this, m] {
        const QList<QScreen*> screens = QGuiApplication::screens();
        // Typed text or an unplugged monitor names no monitor: place relative to the primary.
        QScreen* screen =
            m >= 0 && m < screens.size() && monitorBox->currentText() == monitorBox->itemText(m)
                ? screens[m]
                : QGuiApplication::primaryScreen();
        return BoardBounds(leftEdit->text(), topEdit->text(), widthEdit->text(), heightEdit->text(),
                           screen ? screen->geometry().topLeft() : QPoint());
    };
    // The board is placed and then shown once, and a running board stays mapped: a window
    // unmapped and mapped again in quick succession races the window manager, which may end
    // up not showing it at all. Each placement still runs the show reaction, so the
    // transparency choice is read anew at every start.
    board.placeAt(boardBounds());
    board.chooseColours();
    board.placeAt(boardBounds());
    if (board.isVisible()) {
        board.chooseColours();
        // Another window (a video, a browser) may have come over it since the last start.
        board.raise();
    } else {
        board.show();
    }

    const HeaderGeometry header = BoardHeaderGeometry(board.height(), rowsEdit->text());
    board.setPanelMargins(header.marginTop, header.marginBottom);
    const int panelHeight = header.panelHeight;
    board.setPanelHeight(panelHeight);
    board.setHeaderColour(headerColour);

    board.setBoardFont(FontForPanel(boardFont, panelHeight), boardFontColour);

    board.markStarted();
    session.startBoard(BoardColumns(columnsEdit->text()));
    editFieldRow();
    pollTimer->start();

    setWindowTitle(tickedModeButton()->text());
    // The board never takes the focus; the operator goes on here, above it.
    raise();
    activateWindow();

    // The start goes on as typed; a board that cannot be seen whole is said rather than left
    // to vanish. Said after the start, since a message box waits for the operator.
    QString sizeWarning = BoardSizeWarning(widthEdit->text(), heightEdit->text());
    // A result list's fields (a file of the board's own kind keeps its look as its own).
    const std::vector<int> past = m_listFields ? fieldsPastColumn() : std::vector<int>();
    if (!past.empty()) {
        QStringList names;
        for (const int row : past)
            names.append(FieldName(row, m_listFields));
        if (!sizeWarning.isEmpty())
            sizeWarning += QLatin1Char('\n');
        sizeWarning += QStringLiteral("Не помещаются в колонку табло: ") + names.join(u", ");
    }
    if (!sizeWarning.isEmpty() && messageBox)
        QTimer::singleShot(0, this, [this, sizeWarning] {
            if (messageBox)
                messageBox(sizeWarning);
        });
}

void SettingsWindow::keepAboveBoard() {
    // After the monitors change the window manager may restack the board, now on another
    // monitor, over this window.
    if (!m_board || !m_board->isVisible() || !isVisible())
        return;
    raise();
    activateWindow();
}

void SettingsWindow::pollTick() {
    session.tick();
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    pollTimer->stop();
    session.forgetReads();
    event->accept();
    // The settings window is the main window: closing it ends the program, board included.
    QCoreApplication::quit();
}
