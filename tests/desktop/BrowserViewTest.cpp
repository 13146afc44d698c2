// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoardProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>

namespace {

// Waits with the test's own event loop running, which the DevTools socket needs.
bool Spin(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray HttpGet(quint16 port, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return {};
    // The browser names its DevTools sockets after the host it is asked by.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray data;
    while (socket.waitForReadyRead(3000))
        data += socket.readAll();
    return data.mid(data.indexOf("\r\n\r\n") + 4);
}

// A headless browser driven through its DevTools socket: it opens one page, evaluates script in
// it and takes its screenshot.
class Browser {
public:
    ~Browser() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool open(const QString& chromium, const QString& profile, const QString& url, QSize size) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(chromium,
                        {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"),
                         QStringLiteral("--disable-gpu"), QStringLiteral("--hide-scrollbars"),
                         QStringLiteral("--no-first-run"), QStringLiteral("--mute-audio"),
                         QStringLiteral("--user-data-dir=") + profile,
                         QStringLiteral("--remote-debugging-port=0"),
                         QStringLiteral("--window-size=%1,%2").arg(size.width()).arg(size.height()),
                         url});
        if (!m_process.waitForStarted(10000))
            return false;
        // The browser names the port it chose in its profile.
        quint16 port = 0;
        Spin(
            [&] {
                QFile file(profile + QStringLiteral("/DevToolsActivePort"));
                if (file.open(QIODevice::ReadOnly))
                    port = quint16(file.readLine().trimmed().toUInt());
                return port != 0;
            },
            20000);
        if (port == 0)
            return false;
        QString target;
        Spin(
            [&] {
                const QJsonArray pages =
                    QJsonDocument::fromJson(HttpGet(port, "/json/list")).array();
                for (const QJsonValue page : pages)
                    if (page[QLatin1String("type")].toString() == QLatin1String("page") &&
                        page[QLatin1String("url")].toString() == url)
                        target = page[QLatin1String("webSocketDebuggerUrl")].toString();
                return !target.isEmpty();
            },
            20000);
        if (target.isEmpty())
            return false;
        QObject::connect(&m_devtools, &QWebSocket::textMessageReceived, &m_devtools,
                         [this](const QString& text) {
                             const QJsonObject message =
                                 QJsonDocument::fromJson(text.toUtf8()).object();
                             if (message.contains(QLatin1String("id")))
                                 m_replies.insert(message[QLatin1String("id")].toInt(),
                                                  message[QLatin1String("result")].toObject());
                         });
        m_devtools.open(QUrl(target));
        if (!Spin([&] { return m_devtools.state() == QAbstractSocket::ConnectedState; }, 10000))
            return false;
        // The window's size less whatever the browser keeps for itself is no exact viewport;
        // this is.
        return call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                    {{QStringLiteral("width"), size.width()},
                     {QStringLiteral("height"), size.height()},
                     {QStringLiteral("deviceScaleFactor"), 1},
                     {QStringLiteral("mobile"), false}})
            .has_value();
    }

    std::optional<QJsonObject> call(const QString& method, const QJsonObject& params = {}) {
        const int id = ++m_lastId;
        m_devtools.sendTextMessage(
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                                        {QStringLiteral("method"), method},
                                                        {QStringLiteral("params"), params}})
                                  .toJson(QJsonDocument::Compact)));
        if (!Spin([&] { return m_replies.contains(id); }, 10000))
            return std::nullopt;
        return m_replies.take(id);
    }

    // The value of a script expression, which returns JSON text.
    QJsonDocument evaluate(const QString& expression) {
        const auto reply =
            call(QStringLiteral("Runtime.evaluate"), {{QStringLiteral("expression"), expression},
                                                      {QStringLiteral("returnByValue"), true}});
        if (!reply)
            return {};
        return QJsonDocument::fromJson(
            (*reply)[QLatin1String("result")][QLatin1String("value")].toString().toUtf8());
    }

    QImage screenshot() {
        const auto reply = call(QStringLiteral("Page.captureScreenshot"));
        if (!reply)
            return {};
        return QImage::fromData(
            QByteArray::fromBase64((*reply)[QLatin1String("data")].toString().toLatin1()), "PNG");
    }

private:
    QProcess m_process;
    QWebSocket m_devtools;
    QHash<int, QJsonObject> m_replies;
    int m_lastId = 0;
};

// What the page shows: the header, and each row with its rectangle and the texts inside it,
// in the page's pixels.
const QString ReadPage = QStringLiteral(R"(JSON.stringify((() => {
    const board = document.getElementById('board');
    const box = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
    const cells = [...board.querySelectorAll('.cell')];
    const rows = [...board.querySelectorAll('.row')].map(row => {
        const r = row.getBoundingClientRect();
        return {rect: box(row), texts: cells.filter(c => {
            const b = c.getBoundingClientRect();
            return b.top >= r.top - 0.5 && b.bottom <= r.bottom + 0.5 && b.width > 0;
        }).map(c => c.textContent).filter(t => t.length > 0)};
    });
    const header = board.querySelector('.header');
    const waiting = document.getElementById('waiting');
    return {updates: Number(board.dataset.updates || 0), scripts: document.scripts.length,
            caption: header ? header.firstChild.textContent : null, rows,
            waiting: waiting.hidden ? null : waiting.textContent};
})()))");

class BrowserView : public BoardProgram {
protected:
    void SetUp() override {
        m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (m_chromium.isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        BoardProgram::SetUp();
    }
    QString m_chromium;
};

QColor At(const QImage& image, QPoint point) {
    return image.pixelColor(point);
}

bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

TEST_F(BrowserView, showsTheBoardsRowsAndTextsAndFollowsEveryTick) {
    const QString file = tempPath(QStringLiteral("results.vkd"));
    const QString hostile = QStringLiteral("<script>window.hacked=1</script>");
    writeResults(file,
                 {GroupLine(QStringLiteral("М21")), GroupLine(hostile),
                  ResultLine(101, QStringLiteral("М21"), QStringLiteral("00:03:33"),
                             QStringLiteral("Смирнов Алексей"), QStringLiteral("Вьюга"),
                             QStringLiteral("3:33")),
                  ResultLine(102, hostile, QStringLiteral("00:03:39"), hostile,
                             QStringLiteral("<b>клуб</b> & \"Бор\""), QStringLiteral("3:39"))});
    const quint16 port = FreePort();
    ASSERT_NO_FATAL_FAILURE(startWith({file, QStringLiteral("--serve"), QString::number(port)}));
    ASSERT_NO_FATAL_FAILURE(awaitSettings(SettingsState::Full));
    ASSERT_NO_FATAL_FAILURE(setEdit(Designed::pollSecondsEdit, QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(setEdit(Designed::columnsEdit, QStringLiteral("1")));

    // Half the board's size: everything on the page is the board scaled by a half.
    const QSize pageSize = Screen / 2;
    Browser browser;
    ASSERT_TRUE(browser.open(m_chromium, tempPath(QStringLiteral("chromium")),
                             QStringLiteral("http://127.0.0.1:%1/").arg(port), pageSize))
        << "the browser does not open the page";
    // Before the start the page says so, and shows none of the window's first captions.
    QJsonObject page;
    ASSERT_TRUE(Spin(
        [&] {
            page = browser.evaluate(ReadPage).object();
            return page[QLatin1String("updates")].toInt() >= 1;
        },
        10000))
        << "the page gets no update";
    EXPECT_EQ(page[QLatin1String("waiting")].toString(), QStringLiteral("Табло ещё не запущено"));
    EXPECT_TRUE(page[QLatin1String("caption")].isNull());

    ASSERT_NO_FATAL_FAILURE(startBoard());
    const BoardGeometry board{QRect(QPoint(0, 0), Screen), 15, 1};
    ASSERT_TRUE(waitUntil([&] { return colourAt(screenshot(), board.inRow(1)) == Row; }))
        << "the board does not show its two rows";
    const QImage boardShot = screenshot();
    ASSERT_TRUE(Spin(
        [&] {
            page = browser.evaluate(ReadPage).object();
            return page[QLatin1String("rows")].toArray().size() >= 2;
        },
        10000))
        << "the page shows no rows";
    EXPECT_TRUE(page[QLatin1String("waiting")].isNull());

    // The texts: every field of the two rows, the group named like a script shown as text, and
    // nothing run.
    EXPECT_EQ(page[QLatin1String("scripts")].toInt(), 1);
    EXPECT_TRUE(
        browser.evaluate(QStringLiteral("JSON.stringify({ran: window.hacked !== undefined})"))
            .object()
            .value(QLatin1String("ran")) == QJsonValue(false));
    const QJsonArray rows = page[QLatin1String("rows")].toArray();
    QString allTexts;
    for (const QJsonValue row : rows)
        for (const QJsonValue text : row[QLatin1String("texts")].toArray())
            allTexts += text.toString() + QLatin1Char('|');
    for (const QString& expected : {QStringLiteral("Смирнов Алексей"), QStringLiteral("3:33"),
                                    hostile, QStringLiteral("3:39")})
        EXPECT_TRUE(allTexts.contains(expected))
            << expected.toStdString() << " not in " << allTexts.toStdString();

    // The rows' rectangles: the board's, halved.
    for (int i = 0; i < 2; ++i) {
        const QJsonArray rect = rows[i][QLatin1String("rect")].toArray();
        const QRect item = board.item(i);
        EXPECT_NEAR(rect[0].toDouble() * 2, item.left(), 2) << "row " << i;
        EXPECT_NEAR(rect[1].toDouble() * 2, item.top(), 2) << "row " << i;
        EXPECT_NEAR(rect[2].toDouble() * 2, item.width(), 2) << "row " << i;
        EXPECT_NEAR(rect[3].toDouble() * 2, item.height(), 2) << "row " << i;
    }

    // The pixels: the page's screenshot, scaled to the board's size, has the board's colours in
    // the header, each row and the gaps beside the rows.
    const QImage pageShot =
        browser.screenshot().scaled(Screen, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    ASSERT_FALSE(pageShot.isNull());
    const QList<QPair<QString, QPoint>> points = {
        {QStringLiteral("header"), board.inHeader()},
        {QStringLiteral("row 1"), board.inner(0).center() + QPoint(0, board.inner(0).height() / 3)},
        {QStringLiteral("row 2"), board.inner(1).center() + QPoint(0, board.inner(1).height() / 3)},
        {QStringLiteral("row 1 left of text"), board.inRow(0) + QPoint(2, 2)},
    };
    bool same = true;
    for (const auto& [what, point] : points) {
        EXPECT_TRUE(Near(At(pageShot, point), At(boardShot, point)))
            << what.toStdString() << ": page " << At(pageShot, point).name().toStdString()
            << ", board " << At(boardShot, point).name().toStdString();
        same = same && Near(At(pageShot, point), At(boardShot, point));
    }
    if (!same) {
        keepForReport(boardShot, QStringLiteral("board"));
        keepForReport(pageShot, QStringLiteral("page"));
    }

    // A new finisher: once the board shows it, the page has it within a second.
    appendResults(file, {ResultLine(103, QStringLiteral("М21"), QStringLiteral("00:03:50"),
                                    QStringLiteral("Новиков Пётр"), QStringLiteral("Вьюга"),
                                    QStringLiteral("3:50"))});
    ASSERT_TRUE(waitUntil([&] { return colourAt(screenshot(), board.inRow(2)) == Row; }))
        << "the board does not show the new finisher";
    const auto pageHasIt = [&] {
        return browser.evaluate(ReadPage).toJson().contains("Новиков Пётр");
    };
    EXPECT_TRUE(Spin(pageHasIt, 1000)) << "the tick did not reach the page within a second";
}

} // namespace
