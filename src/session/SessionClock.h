// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

// A wake-up the session sets: once, after a time, unless stopped or set again first.
class SessionAlarm {
public:
    virtual ~SessionAlarm() = default;
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // What is left of the time set, in ms; 0 when not active.
    virtual int remainingMs() const = 0;
};

// The time as the session sees it: the moment a read is noted at, how long the source has stood
// still (ReadStability), and the alarms of the bound on a read and of the settling poll. The
// program runs on the system's clock; a test runs the session on a clock it moves on itself.
class SessionClock {
public:
    virtual ~SessionClock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that never goes back: how long the source has stood still.
    virtual qint64 steadyMs() const = 0;
    // `fire` runs on the session's thread when the alarm goes off.
    virtual std::unique_ptr<SessionAlarm> makeAlarm(std::function<void()> fire) = 0;
};

// The wall clock and the toolkit's timers.
std::unique_ptr<SessionClock> SystemClock();
