#include "BoardProgram.h"

#include <QFile>

namespace {

// The program started by the desktop's autostart with a setup: it must bring the board up with
// no one at the keyboard.
class UnattendedStart : public BoardProgram {
protected:
    QString writeSetup(const QString& name, const QString& body) const {
        const QString path = tempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[Setup]\nFormat=1\n" + body).toUtf8());
        return path;
    }

    // Waits until every expectation holds on one screen, and judges that screen.
    void awaitPicture(const QList<PixelExpectation>& expected, const QString& label) {
        QImage shot;
        waitUntil([&] {
            shot = screenshot();
            for (const PixelExpectation& e : expected)
                if (colourAt(shot, e.at) != e.colour)
                    return false;
            return true;
        });
        expectPixels(shot, expected, label);
    }

    static QList<PixelExpectation> boardPicture(const BoardGeometry& board, const QColor& header,
                                                int rowsShown) {
        QList<PixelExpectation> expected{{QStringLiteral("header"), board.inHeader(), header}};
        for (int i = 0; i < rowsShown; ++i)
            expected.append({QStringLiteral("row %1").arg(i + 1), board.inRow(i), Row});
        expected.append(
            {QStringLiteral("the desktop after the last row"), board.inRow(rowsShown), Desktop});
        return expected;
    }
};

TEST_F(UnattendedStart, showsTheBoardOfTheSetupWithNoInput) {
    const QString results = tempPath(QStringLiteral("results.vkd"));
    writeResults(results, SomeResults(4));
    const QString setup =
        writeSetup(QStringLiteral("hall.ini"), QStringLiteral("[File]\nPath=results.vkd\n"
                                                              "[Look]\nHeaderColour=#0000c0\n"));
    ASSERT_NO_FATAL_FAILURE(
        startProgram({QStringLiteral("--setup"), setup, QStringLiteral("--start")}));
    const BoardGeometry board{QRect(QPoint(0, 0), Screen)};
    awaitPicture(boardPicture(board, QColor(0, 0, 0xc0), 4), QStringLiteral("board"));
}

TEST_F(UnattendedStart, withItsResultsFileMissingStartsAndShowsTheFileOnceItComes) {
    const QString results = tempPath(QStringLiteral("later.vkd"));
    const QString setup =
        writeSetup(QStringLiteral("hall.ini"), QStringLiteral("[File]\nPath=later.vkd\n"
                                                              "[Cycle]\nPollSeconds=1\n"
                                                              "[Look]\nHeaderColour=#0000c0\n"));
    ASSERT_NO_FATAL_FAILURE(
        startProgram({QStringLiteral("--setup"), setup, QStringLiteral("--start")}));
    const BoardGeometry board{QRect(QPoint(0, 0), Screen)};
    awaitPicture(boardPicture(board, QColor(0, 0, 0xc0), 0), QStringLiteral("waiting"));

    writeResults(results, SomeResults(3));
    awaitPicture(boardPicture(board, QColor(0, 0, 0xc0), 3), QStringLiteral("file came"));
}

TEST_F(UnattendedStart, ofTwoProgramsWithTwoSetupsShowsEachItsOwnGroup) {
    const QString results = tempPath(QStringLiteral("results.vkd"));
    // Three results in М21, two in Ж21.
    writeResults(results, SomeResults(5));
    const QString men =
        writeSetup(QStringLiteral("men.ini"),
                   QStringLiteral("[File]\nPath=results.vkd\n[Groups]\nMode=ticked\nTicked=М21\n"
                                  "[Look]\nHeaderColour=#0000c0\n"
                                  "[Monitor]\nLeft=0\nTop=0\nWidth=640\nHeight=720\n"));
    const QString women =
        writeSetup(QStringLiteral("women.ini"),
                   QStringLiteral("[File]\nPath=results.vkd\n[Groups]\nMode=ticked\nTicked=Ж21\n"
                                  "[Look]\nHeaderColour=#c000c0\n"
                                  "[Monitor]\nLeft=640\nTop=0\nWidth=640\nHeight=720\n"));
    ASSERT_NO_FATAL_FAILURE(
        startProgram({QStringLiteral("--setup"), men, QStringLiteral("--start")}));
    ASSERT_NO_FATAL_FAILURE(
        startSecondProgram({QStringLiteral("--setup"), women, QStringLiteral("--start")}));

    const BoardGeometry left{QRect(0, 0, 640, 720)};
    const BoardGeometry right{QRect(640, 0, 640, 720)};
    awaitPicture(boardPicture(left, QColor(0, 0, 0xc0), 3) +
                     boardPicture(right, QColor(0xc0, 0, 0xc0), 2),
                 QStringLiteral("two boards"));
}

} // namespace
