// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionClock.h"

#include <QTimer>

#include <chrono>

namespace {

class TimerAlarm : public SessionAlarm {
public:
    explicit TimerAlarm(std::function<void()> fire) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(fire));
    }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    int remainingMs() const override { return m_timer.isActive() ? m_timer.remainingTime() : 0; }

private:
    QTimer m_timer;
};

class WallClock : public SessionClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 steadyMs() const override {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    }
    std::unique_ptr<SessionAlarm> makeAlarm(std::function<void()> fire) override {
        return std::make_unique<TimerAlarm>(std::move(fire));
    }
};

} // namespace

std::unique_ptr<SessionClock> SystemClock() {
    return std::make_unique<WallClock>();
}
