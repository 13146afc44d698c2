// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Ports nothing on this machine listens on at the moment, each different from the others. They
// are let go on return, so another process could take one before the test does: a small window
// that a test picking its ports has to live with.
inline std::vector<quint16> FreePorts(int count) {
    std::vector<std::unique_ptr<QTcpServer>> probes;
    std::vector<quint16> ports;
    for (int i = 0; i < count; ++i) {
        probes.push_back(std::make_unique<QTcpServer>());
        EXPECT_TRUE(probes.back()->listen(QHostAddress::LocalHost, 0));
        ports.push_back(probes.back()->serverPort());
    }
    return ports;
}
