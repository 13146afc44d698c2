#include "TForm1.h"

#include "BoardApplication.h"
#include "BoardFontDialog.h"
#include "ButtonIcons.h"
#include "board/ui/BoardFont.h"
#include "board/ui/BoardList.h"
#include "board/ui/TForm2.h"
#include "cycle/BoardCycle.h"
#include "results/ResultsLoader.h"
#include "settings/logic/BoardPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdint>

namespace {

const QString WindowCaption = QStringLiteral("Zarvik results board [251012]");
const QString OpenFilter = QStringLiteral("Zarvik results board files (*.vkd)");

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

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(WindowCaption);
    // Customised, so that the window manager offers the close button alone: no minimising
    // behind the board, no maximising a window of fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(designFont());
    FontDialog1Font = DefaultBoardFont();

    openDialog = [this]() -> std::optional<QString> {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(OpenFilter);
        // "results" typed where results.vkd exists opens it.
        dialog.setDefaultSuffix(QStringLiteral("vkd"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    fontDialog = [this](const QFont& current, const QColor& colour) -> std::optional<FontChoice> {
        BoardFontDialog dialog(current, colour, ColorDialog1Colour, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return FontChoice{dialog.selectedFont(), dialog.selectedColour()};
    };
    messageBox = [this](const QString& text) {
        ShowPlainMessage(this, QMessageBox::Warning, text);
    };
    colourDialog = [this](const QColor& current) -> std::optional<QColor> {
        const QColor colour = QColorDialog::getColor(current, this);
        return colour.isValid() ? std::optional<QColor>(colour) : std::nullopt;
    };

    buildControls();
    connectHandlers();
    FormCreate();
    showReadStatus();
    // A keyboard move of the grid's current row loads the editors as a click does; connected
    // after creation so the editors keep their first texts until the operator moves.
    connect(FSG->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (current.isValid() && current.row() != previous.row())
                    FSGDblClick();
            });
}

TForm1::~TForm1() = default;

void TForm1::buildControls() {
    FilePanel = place(new QLabel(this), "FilePanel", 0, 0, 535, 35);
    FilePanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Group names come from the file: shown as written, never read as markup.
    FilePanel->setTextFormat(Qt::PlainText);
    FileStatus = new QLabel(FilePanel);
    FileStatus->setObjectName(QStringLiteral("FileStatus"));
    FileStatus->setFixedSize(20, 35);
    FileStatus->setAlignment(Qt::AlignCenter);
    OkBtn = place(flatButton(FilePanel, CheckMarkIcon()), "OkBtn", 400, 0, 45, 35);
    SetBtn = place(flatButton(FilePanel, WrenchIcon()), "SetBtn", 445, 0, 45, 35);
    OpenBtn = place(flatButton(FilePanel, OpenFolderIcon()), "OpenBtn", 490, 0, 45, 35);
    // The buttons stand at the panel's right end; a hidden one leaves no gap.
    auto* buttons = new QHBoxLayout(FilePanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addStretch(1);
    buttons->addWidget(FileStatus);
    for (QToolButton* button : {OkBtn, SetBtn, OpenBtn}) {
        button->setFixedSize(45, 35);
        buttons->addWidget(button);
    }
    OkBtn->setToolTip(QStringLiteral("Старт"));
    SetBtn->setToolTip(QStringLiteral("Настройка"));
    OpenBtn->setToolTip(QStringLiteral("Открыть"));
    SetBtn->hide();
    OkBtn->hide();

    Panel1 = place(new QWidget(this), "Panel1", 0, 35, 535, 406);
    GroupBox1 = place(new QGroupBox(QStringLiteral("Настройка вывода"), Panel1), "GroupBox1", 7, 3,
                      521, 182);
    FRb =
        place(new QRadioButton(QStringLiteral("Текущий финиш"), GroupBox1), "FRb", 16, 16, 129, 33);
    AllRb =
        place(new QRadioButton(QStringLiteral("Все группы"), GroupBox1), "AllRb", 16, 40, 121, 33);
    MRb = place(new QRadioButton(QStringLiteral("М..."), GroupBox1), "MRb", 16, 64, 65, 33);
    WRb = place(new QRadioButton(QStringLiteral("Ж..."), GroupBox1), "WRb", 16, 88, 65, 33);
    ListRB = place(new QRadioButton(QStringLiteral("Выделенные"), GroupBox1), "ListRB", 16, 114,
                   108, 33);
    FRb->setChecked(true);

    GroupList = place(new QListView(GroupBox1), "GroupList", 143, 16, 101, 121);
    GroupList->setModel(&groupModel);
    GroupList->setSelectionMode(QAbstractItemView::SingleSelection);
    GroupList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GroupList->setUniformItemSizes(true);
    GroupList->setItemDelegate(new FixedRowHeightDelegate(15, GroupList));

    ScrP = place(new QFrame(GroupBox1), "ScrP", 275, 24, 232, 109);
    ScrP->setAutoFillBackground(true);
    QPalette navy = ScrP->palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 128));
    navy.setColor(QPalette::WindowText, Qt::white);
    ScrP->setPalette(navy);
    Label4 = place(new QLabel(QStringLiteral("Угол"), ScrP), "Label4", 8, 16, 26, 15);
    Label5 = place(new QLabel(QStringLiteral("Ширина"), ScrP), "Label5", 128, 8, 45, 15);
    Label6 = place(new QLabel(QStringLiteral("Высота"), ScrP), "Label6", 129, 37, 40, 15);
    MonCB = place(new QComboBox(ScrP), "MonCB", 8, 74, 214, 23);
    MonCB->setEditable(true);
    MonCB->setInsertPolicy(QComboBox::NoInsert);
    EdL = place(new QLineEdit(ScrP), "EdL", 40, 8, 37, 23);
    EdT = place(new QLineEdit(ScrP), "EdT", 9, 37, 33, 23);
    EdR = place(new QLineEdit(ScrP), "EdR", 180, 5, 41, 23);
    EdB = place(new QLineEdit(ScrP), "EdB", 180, 34, 41, 23);

    Panel2 = place(new QFrame(Panel1), "Panel2", 23, 150, 491, 27);
    Label3 = place(new QLabel(QStringLiteral("Опрос (сек)"), Panel2), "Label3", 7, 5, 65, 19);
    TimInt = place(digitsEdit(Panel2), "TimInt", 75, 3, 21, 21);
    Label1 = place(new QLabel(QStringLiteral("Строк"), Panel2), "Label1", 109, 5, 33, 19);
    NoS = place(digitsEdit(Panel2), "NoS", 145, 3, 21, 21);
    Label2 = place(new QLabel(QStringLiteral("Листать до"), Panel2), "Label2", 179, 5, 59, 19);
    SD = place(digitsEdit(Panel2), "SD", 241, 3, 28, 21);
    Label7 = place(new QLabel(QStringLiteral("Колонок"), Panel2), "Label7", 282, 5, 48, 19);
    NmCol = place(digitsEdit(Panel2), "NmCol", 333, 3, 28, 21);
    TimInt->setText(QStringLiteral("15"));
    NoS->setText(QStringLiteral("15"));
    SD->setText(QStringLiteral("60"));
    NmCol->setText(QStringLiteral("3"));
    for (QLineEdit* edit : {TimInt, NoS, SD, NmCol})
        edit->setTextMargins(0, 0, 0, 0);

    FSG = place(new QTableView(Panel1), "FSG", 5, 193, 525, 160);
    FSG->setModel(&gridModel);
    FSG->verticalHeader()->hide();
    FSG->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FSG->horizontalHeader()->setHighlightSections(false);
    FSG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FSG->setSelectionBehavior(QAbstractItemView::SelectRows);
    FSG->setSelectionMode(QAbstractItemView::SingleSelection);
    FSG->setGridStyle(Qt::SolidLine);
    FSG->setItemDelegateForColumn(0, new FixedColumnDelegate(FSG));
    FSG->setTabKeyNavigation(false);

    Panel3 = place(new QFrame(Panel1), "Panel3", 0, 358, 535, 41);
    FontBtn = place(textButton(Panel3, QStringLiteral("Шрифт")), "FontBtn", 3, 3, 73, 35);
    BgBtn = place(textButton(Panel3, QStringLiteral("Фон ")), "BgBtn", 82, 3, 73, 35);
    HeadBgBtn =
        place(textButton(Panel3, QStringLiteral("Фон заголовка")), "HeadBgBtn", 161, 3, 104, 35);
    TrCB = place(new QCheckBox(QStringLiteral("Прозрачность"), Panel3), "TrCB", 268, 0, 109, 41);
    TrCB->setChecked(true);

    Panel4 = place(new QFrame(Panel1), "Panel4", 400, 193, 128, 159);
    Panel4->setFrameShape(QFrame::Panel);
    Panel4->setFrameShadow(QFrame::Raised);
    Panel4->setAutoFillBackground(true);
    Label8 = place(new QLabel(QStringLiteral("Показ"), Panel4), "Label8", 7, 10, 33, 15);
    Col1CB = place(new QComboBox(Panel4), "Col1CB", 7, 31, 48, 23);
    Label9 = place(new QLabel(QStringLiteral("Ширина"), Panel4), "Label9", 70, 10, 45, 15);
    Col2Edt = place(digitsEdit(Panel4), "Col2Edt", 72, 30, 41, 23);
    Label10 = place(new QLabel(QStringLiteral("Выравнивание"), Panel4), "Label10", 7, 55, 81, 15);
    Col3CB = place(new QComboBox(Panel4), "Col3CB", 7, 75, 74, 23);
    // Three pixels below its designed place: the label above it reaches this far in the
    // fallback face, and the button would cover the label's last letter.
    SpeedButton1 = place(flatButton(Panel4, ApplyIcon()), "SpeedButton1", 87, 71, 36, 30);
    SpeedButton1->setToolTip(QStringLiteral("Применить"));
    Label11 =
        place(new QLabel(QStringLiteral("Перенос по словам"), Panel4), "Label11", 7, 104, 109, 15);
    Col4CB = place(new QComboBox(Panel4), "Col4CB", 7, 125, 114, 23);
    for (QComboBox* box : {Col1CB, Col3CB, Col4CB}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    Col1CB->addItems({QStringLiteral("да"), QStringLiteral("нет")});
    Col3CB->addItems(
        {QStringLiteral("слева"), QStringLiteral("по центру"), QStringLiteral("справа")});
    Col4CB->addItems({QStringLiteral("нет"), QStringLiteral("пробел"), QStringLiteral("запятая"),
                      QStringLiteral("двойн.запятая")});
    Col1CB->setCurrentIndex(0);
    Col2Edt->setText(QStringLiteral("24"));
    Col3CB->setCurrentIndex(0);
    Col4CB->setCurrentIndex(-1);
    Col4CB->setEditText(QStringLiteral("нет"));

    fitLabels();
    FileStatus->setAccessibleName(QStringLiteral("Чтение файла"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
}

void TForm1::fitLabels() {
    // Labels size themselves to their text, as the designed ones did in the design face, and
    // never below their designed width.
    static constexpr int designedWidths[] = {33, 59, 65, 26, 45, 40, 48, 33, 45, 81, 109};
    const QLabel* labels[] = {Label1, Label2, Label3, Label4,  Label5, Label6,
                              Label7, Label8, Label9, Label10, Label11};
    for (size_t i = 0; i < std::size(labels); ++i) {
        auto* label = const_cast<QLabel*>(labels[i]);
        label->resize(std::max(designedWidths[i], label->sizeHint().width()), label->height());
    }
    layOutPollStrip();
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && Label1)
        fitLabels();
}

void TForm1::layOutPollStrip() {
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
    for (const Pair& pair : {Pair{Label3, 7, TimInt}, Pair{Label1, 10, NoS}, Pair{Label2, 10, SD},
                             Pair{Label7, 10, NmCol}}) {
        pair.label->move(x + pair.leftMargin, pair.label->y());
        pair.edit->move(pair.label->geometry().right() + 1 + gapAfterLabel, pair.edit->y());
        x = pair.edit->geometry().right() + 1 + gapAfterEdit;
    }
    Panel2->resize(std::max(Panel2->width(), x), Panel2->height());
}

void TForm1::connectHandlers() {
    connect(OpenBtn, &QToolButton::clicked, this, &TForm1::OpenBtnClick);
    connect(SetBtn, &QToolButton::clicked, this, &TForm1::SetBtnClick);
    connect(OkBtn, &QToolButton::clicked, this, &TForm1::OkBtnClick);
    for (QRadioButton* rb : {FRb, AllRb, MRb, WRb, ListRB}) {
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                FRbClick();
        });
    }
    connect(MonCB, &QComboBox::currentIndexChanged, this, &TForm1::MonCBChange);
    // Picking the item already chosen changes no index but must still reset the offsets.
    connect(MonCB, &QComboBox::activated, this, &TForm1::MonCBChange);
    connect(FSG, &QTableView::clicked, this, &TForm1::FSGDblClick);
    connect(FSG, &QTableView::doubleClicked, this, &TForm1::FSGDblClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(FontBtn, &QToolButton::clicked, this, &TForm1::FontBtnClick);
    connect(BgBtn, &QToolButton::clicked, this, &TForm1::BgBtnClick);
    connect(HeadBgBtn, &QToolButton::clicked, this, &TForm1::HeadBgBtnClick);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    // The group list's current entry lives in its model; the view only mirrors it.
    connect(GroupList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { groupModel.setCurrentIndex(current.row()); });
    connect(&groupModel, &GroupListModel::currentIndexChanged, this, [this](int row) {
        QItemSelectionModel* selection = GroupList->selectionModel();
        if (row < 0) {
            selection->clear();
            return;
        }
        const QModelIndex index = groupModel.index(row);
        if (selection->currentIndex() != index)
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    });
}

void TForm1::setBoard(TForm2* board) {
    m_board = board;
    TForm2::Sources sources;
    sources.cell = [this](int column, int row) { return gridModel.cell(column, row); };
    sources.rowColour = [this] { return ColorDialog1Colour; };
    sources.currentFinish = [this] { return FRb->isChecked(); };
    sources.transparent = [this] { return TrCB->isChecked(); };
    m_board->setSources(std::move(sources));
}

QSize TForm1::outerSize() const {
    return frameGeometry().size();
}

void TForm1::setOuterSize(int width, int height) {
    m_outerSize = QSize(width, height);
    applyOuterSize();
}

void TForm1::applyOuterSize() {
    // Until the window system frames the window its frame is unknown and counts as none; the
    // size is applied again once the frame is known (shown, then placed by the window manager).
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize client(std::max(1, m_outerSize.width() - frame.width()),
                       std::max(1, m_outerSize.height() - frame.height()));
    if (size() != client || minimumSize() != client || maximumSize() != client)
        setFixedSize(client);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panels aligned to the top follow the window's width, inside their margins.
    const int w = width();
    FilePanel->setGeometry(0, 0, w, FilePanel->height());
    Panel1->setGeometry(0, FilePanel->height(), w, std::max(0, height() - FilePanel->height()));
    GroupBox1->setGeometry(7, GroupBox1->y(), std::max(0, w - 14), GroupBox1->height());
    FSG->setGeometry(5, FSG->y(), std::max(0, w - 10), FSG->height());
    Panel3->setGeometry(0, Panel3->y(), w, Panel3->height());
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyOuterSize();
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    applyOuterSize();
}

int TForm1::currentGridRow() const {
    const QModelIndex current = FSG->currentIndex();
    return current.isValid() ? current.row() + 1 : 1;
}

void TForm1::setCurrentGridRow(int row) {
    const QModelIndex index = gridModel.index(row - 1, 0);
    if (index.isValid())
        FSG->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
}

QRadioButton* TForm1::tickedModeButton() const {
    for (QRadioButton* button : {FRb, AllRb, MRb, WRb})
        if (button->isChecked())
            return button;
    return ListRB;
}

GroupMode TForm1::groupMode() const {
    const QRadioButton* ticked = tickedModeButton();
    return ticked == FRb     ? GroupMode::CurrentFinish
           : ticked == AllRb ? GroupMode::All
           : ticked == MRb   ? GroupMode::M
           : ticked == WRb   ? GroupMode::W
                             : GroupMode::Selected;
}

void TForm1::FormCreate() {
    setOuterSize(535, FilePanel->height() + 38);

    m_results.clear();
    ShownLines.clear();

    MonCB->blockSignals(true);
    MonCB->clear();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i)
        MonCB->addItem(QStringLiteral("Монитор ") + QString::number(i + 1));
    MonCB->setCurrentIndex(MonCB->count() - 1);
    MonCB->blockSignals(false);
    MonCBChange();

    const int widths[FieldGridModel::ColumnCount] = {50, 70, 70, 70, 70};
    const QString header[FieldGridModel::ColumnCount] = {
        QStringLiteral("Поле"), QStringLiteral("Показ"), QStringLiteral("Ширина"),
        QStringLiteral("Выравн."), QStringLiteral("Перенос")};
    for (int c = 0; c < FieldGridModel::ColumnCount; ++c) {
        gridModel.setCell(c, 0, header[c]);
        FSG->setColumnWidth(c, widths[c]);
    }
    gridModel.setCell(0, 1, QStringLiteral("1"));
    setCurrentGridRow(1);

    Panel4->setGeometry(Panel4->x(), FSG->y() + 1, Panel4->width(), FSG->height() - 2);
    Panel4->raise();
}

void TForm1::OpenBtnClick() {
    const std::optional<QString> path = openDialog ? openDialog() : std::nullopt;
    if (!path)
        return;
    openChosenFile(*path);
}

void TForm1::openChosenFile(const QString& path) {
    openDialogFileName = path;
    LoadResultsFile(true);
    goFull();
    OpenBtn->hide();
}

bool TForm1::openResultsFile(const QString& path) {
    // One run reads one file: once a file is open the open button is gone for good.
    if (OpenBtn->isHidden())
        return false;
    // The read that tells whether the file can be opened is the first load itself; one that
    // fails leaves the last good lines (none, here) where they were.
    const LoadReport report = m_results.load(path, FirstMeasuredField(true, gridModel));
    if (!report.fileRead) {
        if (messageBox)
            messageBox(QStringLiteral("Не удалось открыть файл результатов\n%1\n\n%2")
                           .arg(QDir::toNativeSeparators(path), ReadFailureText(report.failure)));
        return false;
    }
    openDialogFileName = path;
    applyLoad(report, true);
    goFull();
    OpenBtn->hide();
    return true;
}

void TForm1::goFull() {
    setOuterSize(550, 480);
    OkBtn->show();
    keepOnScreen();
}

void TForm1::keepOnScreen() {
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

void TForm1::SetBtnClick() {
    goFull();
    SetBtn->hide();
}

void TForm1::LoadResultsFile(bool firstLoad) {
    applyLoad(m_results.load(openDialogFileName, FirstMeasuredField(firstLoad, gridModel)),
              firstLoad);
}

void TForm1::applyLoad(const LoadReport& report, bool firstLoad) {
    ApplyLoad(report, firstLoad, groupModel, gridModel);
    recordRead(report);
    FRbClick();
}

void TForm1::recordRead(const LoadReport& report) {
    const QDateTime now = QDateTime::currentDateTime();
    if (report.fileRead)
        m_readStatus.recordRead(now, report.resultLineCount);
    else
        m_readStatus.recordFailure(now, ReadFailureText(report.failure));
    showReadStatus();
}

void TForm1::showReadStatus() {
    QColor colour(0x9e, 0x9e, 0x9e);
    switch (m_readStatus.state()) {
    case FileReadStatus::State::NoFile:
        break;
    case FileReadStatus::State::Reading:
        colour = QColor(0x2e, 0xa0, 0x43);
        break;
    case FileReadStatus::State::Failing:
        colour = QColor(0xd3, 0x2f, 0x2f);
        break;
    }
    FileStatus->setPixmap(StatusDot(colour));
    const QString summary = m_readStatus.summary();
    FileStatus->setAccessibleDescription(summary);
    // The path and the reasons are the machine's words: escaped, never read as markup.
    FileStatus->setToolTip(
        QStringLiteral("<p style='white-space:pre'>%1</p>").arg(summary.toHtmlEscaped()));
}

void TForm1::FRbClick() {
    // Queued window messages are not dispatched here: a load or a tick is never entered twice.
    ApplyGroupMode(groupMode(), groupModel, ShownLines);
}

void TForm1::MonCBChange() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int i = MonCB->currentIndex();
    // A monitor unplugged since the list was filled names nothing: the edits stay as they are.
    if (i < 0 || i >= screens.size())
        return;
    const QRect bounds = screens[i]->geometry();
    EdL->setText(QStringLiteral("0"));
    EdT->setText(QStringLiteral("0"));
    EdR->setText(QString::number(bounds.width()));
    EdB->setText(QString::number(bounds.height()));
}

void TForm1::FSGDblClick() {
    const int r = currentGridRow();
    Col1CB->setEditText(gridModel.cell(1, r));
    Col2Edt->setText(gridModel.cell(2, r));
    Col3CB->setEditText(gridModel.cell(3, r));
    Col4CB->setEditText(gridModel.cell(4, r));
}

void TForm1::SpeedButton1Click() {
    const int r = currentGridRow();
    // MARK gridModel.markSetByHand(r);
    gridModel.setCell(1, r, Col1CB->currentText());
    gridModel.setCell(2, r, Col2Edt->text());
    gridModel.setCell(3, r, Col3CB->currentText());
    gridModel.setCell(4, r, Col4CB->currentText());
}

void TForm1::FontBtnClick() {
    if (!fontDialog)
        return;
    if (const std::optional<FontChoice> chosen = fontDialog(FontDialog1Font, FontDialog1Colour)) {
        FontDialog1Font = chosen->font;
        if (chosen->colour.isValid())
            FontDialog1Colour = chosen->colour;
    }
}

void TForm1::chooseColour(QColor& colour) {
    if (!colourDialog)
        return;
    if (const std::optional<QColor> chosen = colourDialog(colour))
        colour = *chosen;
}

void TForm1::BgBtnClick() {
    chooseColour(ColorDialog1Colour);
}

void TForm1::HeadBgBtnClick() {
    chooseColour(ColorDialog2Colour);
}

void TForm1::OkBtnClick() {
    if (!m_board)
        return;
    TForm2& board = *m_board;

    setOuterSize(150, FilePanel->height() + 38);
    OkBtn->hide();
    SetBtn->show();

    const int m = MonCB->currentIndex();
    auto boardBounds = [this, m] {
        const QList<QScreen*> screens = QGuiApplication::screens();
        // Typed text or an unplugged monitor names no monitor: place relative to the primary.
        QScreen* screen = m >= 0 && m < screens.size() && MonCB->currentText() == MonCB->itemText(m)
                              ? screens[m]
                              : QGuiApplication::primaryScreen();
        return BoardBounds(EdL->text(), EdT->text(), EdR->text(), EdB->text(),
                           screen ? screen->geometry().topLeft() : QPoint());
    };
    // The board is placed and then shown once, and a running board stays mapped: a window
    // unmapped and mapped again in quick succession races the window manager, which may end
    // up not showing it at all. Each placement still runs the show reaction, so the
    // transparency choice is read anew at every start.
    board.setGeometry(boardBounds());
    board.FormShow();
    board.setGeometry(boardBounds());
    if (board.isVisible())
        board.FormShow();
    else
        board.show();

    const HeaderGeometry header = BoardHeaderGeometry(board.height(), NoS->text());
    board.setPanelMargins(header.marginTop, header.marginBottom);
    const int panelHeight = header.panelHeight;
    board.setPanelHeight(panelHeight);
    board.setHeaderColour(ColorDialog2Colour);

    QFont font = FontDialog1Font;
    const int wanted = panelHeight * 4 / 5;
    // Grows only; the size cap keeps a font whose height never grows from looping forever.
    if (font.pointSize() <= 0)
        font.setPointSize(std::max(1, QFontInfo(font).pointSize()));
    while (QFontMetrics(font).height() < wanted && font.pointSize() < 4000)
        font.setPointSize(font.pointSize() + 1);
    board.setBoardFont(font, FontDialog1Colour);

    BoardView view = board.view();
    view.columns = BoardColumns(NmCol->text());
    view.items.clear();
    board.showView(view);
    RowLineCount = 1;
    Timer1->setInterval(50);
    FSGDblClick();
    Timer1->start();

    setWindowTitle(tickedModeButton()->text());
    // The board never takes the focus; the operator goes on here, above it.
    raise();
    activateWindow();
}

void TForm1::Timer1Timer() {
    Timer1->stop();
    if (TickReloads(Timer1->interval()))
        LoadResultsFile(false);

    if (m_board) {
        CycleControls controls;
        controls.noS = NoS->text();
        controls.nmCol = NmCol->text();
        controls.sd = SD->text();
        controls.timInt = TimInt->text();
        controls.panelHeight = m_board->Panel1->height();
        controls.panelMarginTop = m_board->panelMarginTop();
        BoardView view = m_board->view();
        QString filePanel = FilePanel->text();
        if (FRb->isChecked())
            CurrentFinishStep(results(), controls, view, filePanel);
        else
            GroupStep(results(), controls, groupModel, gridModel, ShownLines, RowLineCount, view,
                      filePanel);
        FilePanel->setText(filePanel);
        m_board->showView(view);
    }

    Timer1->setInterval(NextTimerInterval(TimInt->text()));
    // A timer of 0 ms would fire at every turn of the event loop; as a timer with no interval
    // it never fires, and the cycle rests.
    if (Timer1->interval() > 0)
        Timer1->start();
}

void TForm1::closeEvent(QCloseEvent* event) {
    Timer1->stop();
    m_results.clear();
    ShownLines.clear();
    event->accept();
    // The settings window is the main window: closing it ends the program, board included.
    QCoreApplication::quit();
}
