// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemModelTester>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// A model watched by Qt's model tester: every breach of the model/view contract that the tester
// finds while a test changes the model is collected and fails the test at its end.
template <typename Model> class ModelContract : public ::testing::Test {
protected:
    void SetUp() override {
        breaches().clear();
        m_previousHandler = qInstallMessageHandler(&ModelContract::record);
        m_tester = std::make_unique<QAbstractItemModelTester>(
            &m_model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override {
        m_tester.reset();
        qInstallMessageHandler(m_previousHandler);
        EXPECT_TRUE(breaches().isEmpty()) << breaches().join(u'\n').toStdString();
    }

    Model m_model;

private:
    static QStringList& breaches() {
        static QStringList list;
        return list;
    }
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            breaches().append(message);
    }

    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QtMessageHandler m_previousHandler = nullptr;
};
