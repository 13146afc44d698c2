// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The tests' own web server (support/results_server.py), answering from a table the test
// writes and may change while it runs; every request it answered is in its log.
class ResultsServer {
public:
    // With `secure`, it speaks HTTPS with a certificate of its own that no one trusts.
    explicit ResultsServer(bool secure = false) : m_secure(secure) {
        EXPECT_TRUE(m_dir.isValid());
        setAnswers(QJsonObject());
        QStringList arguments = {QStringLiteral(RESULTS_SERVER), path("answers.json"),
                                 path("log.txt")};
        if (secure) {
            const int made = QProcess::execute(QStringLiteral("openssl"),
                                               {"req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                                "-days", "2", "-subj", "/CN=127.0.0.1", "-keyout",
                                                path("key.pem"), "-out", path("cert.pem")});
            EXPECT_EQ(made, 0) << "openssl made no certificate";
            arguments << path("cert.pem") << path("key.pem");
        }
        m_process.setProgram(QStringLiteral("python3"));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000))
            m_port = m_process.readLine().trimmed().toUShort();
        EXPECT_NE(m_port, 0) << "the test server did not start";
    }
    ~ResultsServer() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    ResultsServer(const ResultsServer&) = delete;
    ResultsServer& operator=(const ResultsServer&) = delete;

    // A file in the server's own folder.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The address of `target` ("/results.vkd") on this server.
    QString url(const QString& target, const QString& host = QStringLiteral("127.0.0.1")) const {
        return QStringLiteral("%1://%2:%3%4")
            .arg(m_secure ? u"https" : u"http")
            .arg(host)
            .arg(m_port)
            .arg(target);
    }
    quint16 port() const { return m_port; }

    // Replaces the table of answers, written whole before it is renamed into place.
    void setAnswers(const QJsonObject& answers) {
        const QString temporary = path("answers.json.new");
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(answers).toJson());
        file.close();
        QFile::remove(path("answers.json"));
        ASSERT_TRUE(QFile::rename(temporary, path("answers.json")));
    }
    // The requests answered so far, one "PATH STATUS [headers sent]" each.
    QStringList log() const { return lines(path("log.txt")); }
    // The same requests, one "CONNECTION PATH [authorization]" each, the server's connections
    // numbered from 1 in the order it accepted them.
    QStringList connectionLog() const { return lines(path("log.txt.connections")); }

private:
    static QStringList lines(const QString& name) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_secure = false;
};
