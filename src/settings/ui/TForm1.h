#pragma once

#include "cycle/ShownLines.h"
#include "results/ResultsFile.h"
#include "results/ResultsLoader.h"
#include "settings/logic/ApplyLoad.h"
#include "settings/logic/FieldGridModel.h"
#include "settings/logic/FileReadStatus.h"
#include "settings/logic/GroupListModel.h"
#include "settings/logic/GroupModes.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class TForm2;

// The operator's main window: opens the results file, holds every setting in the control that
// edits it, places and starts the board, and runs the board cycle on its timer. Handlers keep
// the names of the controls and events they serve and stay thin: read the controls, call the
// logic, write the controls.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The board window this window drives; set once, right after both exist.
    void setBoard(TForm2* board);
    TForm2* board() const { return m_board; }

    // Seams for the modal dialogs, so tests can answer them. Each returns nothing when the
    // operator cancels.
    std::function<std::optional<QString>()> openDialog;
    struct FontChoice {
        QFont font;
        QColor colour;
    };
    std::function<std::optional<FontChoice>(const QFont& current, const QColor& colour)> fontDialog;
    std::function<std::optional<QColor>(const QColor& current)> colourDialog;
    // Tells the operator something went wrong (a file that cannot be opened, say).
    std::function<void(const QString& text)> messageBox;

    // Opens a results file named outside the open dialog (the command line): a file that
    // cannot be read is reported and leaves the window as it was. True when it was opened.
    bool openResultsFile(const QString& path);

    // Handlers.
    void FormCreate();
    void OpenBtnClick();
    void SetBtnClick();
    void OkBtnClick();
    void MonCBChange();
    void FSGDblClick();
    void SpeedButton1Click();
    void FRbClick();
    void FontBtnClick();
    void BgBtnClick();
    void HeadBgBtnClick();
    void Timer1Timer();
    void LoadResultsFile(bool firstLoad);

    GroupMode groupMode() const;
    // The window's outer size, frame included.
    QSize outerSize() const;
    void setOuterSize(int width, int height);
    // The grid row that the grid's current row is (row 1 when none is current).
    int currentGridRow() const;
    void setCurrentGridRow(int row);

    // Data owned by the window: the results file's lines as the last good load left them, the
    // lines of the group on show.
    const ResultsSnapshot& results() const { return m_results.results(); }
    ::ShownLines ShownLines;
    int RowLineCount = 1;
    GroupListModel groupModel;
    FieldGridModel gridModel;

    // Dialog state: the chosen path, the board font with its colour, the two colours.
    QString openDialogFileName;
    QFont FontDialog1Font;
    QColor FontDialog1Colour = Qt::white;
    QColor ColorDialog1Colour = QColor(0, 0, 64);
    QColor ColorDialog2Colour = Qt::red;

    // Controls, named as the operator's documentation names them.
    QLabel* FilePanel = nullptr;
    QToolButton* OpenBtn = nullptr;
    QToolButton* SetBtn = nullptr;
    QToolButton* OkBtn = nullptr;
    QWidget* Panel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* FRb = nullptr;
    QRadioButton* AllRb = nullptr;
    QRadioButton* MRb = nullptr;
    QRadioButton* WRb = nullptr;
    QRadioButton* ListRB = nullptr;
    QListView* GroupList = nullptr;
    QFrame* ScrP = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* MonCB = nullptr;
    QLineEdit* EdL = nullptr;
    QLineEdit* EdT = nullptr;
    QLineEdit* EdR = nullptr;
    QLineEdit* EdB = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* TimInt = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* NoS = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* SD = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* NmCol = nullptr;
    QTableView* FSG = nullptr;
    QFrame* Panel3 = nullptr;
    QToolButton* FontBtn = nullptr;
    QToolButton* BgBtn = nullptr;
    QToolButton* HeadBgBtn = nullptr;
    QCheckBox* TrCB = nullptr;
    // Beside the buttons of the file strip: whether the results file is being read.
    QLabel* FileStatus = nullptr;
    const FileReadStatus& readStatus() const { return m_readStatus; }
    QFrame* Panel4 = nullptr;
    QLabel* Label8 = nullptr;
    QComboBox* Col1CB = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* Col2Edt = nullptr;
    QLabel* Label10 = nullptr;
    QComboBox* Col3CB = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* Label11 = nullptr;
    QComboBox* Col4CB = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void connectHandlers();
    void goFull();
    void keepOnScreen();
    void openChosenFile(const QString& path);
    // Places the strip's labels and edits left to right, each label as wide as its text.
    void layOutPollStrip();
    void fitLabels();
    // Brings the models up to a load (a first load when `firstLoad`), notes how the read went
    // and applies the group mode.
    void applyLoad(const LoadReport& report, bool firstLoad);
    // Notes how a read of the results file went, and shows it on the status mark.
    void recordRead(const LoadReport& report);
    void showReadStatus();
    void applyOuterSize();
    // Runs the colour dialog on `colour`; a confirmed choice replaces it.
    void chooseColour(QColor& colour);
    // The ticked mode button, looked at in the order FRb, AllRb, MRb, WRb, ListRB.
    QRadioButton* tickedModeButton() const;

    TForm2* m_board = nullptr;
    // Kept as long as the window: its buffers serve every poll.
    ResultsLoader m_results;
    QSize m_outerSize;
    FileReadStatus m_readStatus;
};
