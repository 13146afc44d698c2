// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultsFileReader.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// What the reader and its reading threads share. A thread holds it as long as it runs, so a read
// that comes back after the reader is gone writes into this and nothing else.
struct ResultsFileReader::Shared {
    std::mutex mutex;
    std::condition_variable cameBack;
    // Cleared by the reader's destructor under the mutex: while a thread holds the mutex and
    // sees it set, the reader is alive and may be sent a queued call.
    ResultsFileReader* reader = nullptr;
    std::vector<QString> out;
    std::vector<Outcome> back;
    // The path of the last read started: what a read of any other path brings back is of no
    // use to anyone any more.
    QString following;
};

ResultsFileReader::ResultsFileReader(ReadFunction read, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_read(std::move(read)) {
    if (!m_read)
        m_read = ReadConfirmedResultsBytes;
    m_shared->reader = this;
}

ResultsFileReader::~ResultsFileReader() {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->reader = nullptr;
}

std::optional<quint64> ResultsFileReader::start(const QString& path, QByteArray buffer,
                                                ReadConfirmation confirmation) {
    const quint64 ticket = m_lastTicket + 1;
    {
        const std::lock_guard lock(m_shared->mutex);
        std::vector<QString>& out = m_shared->out;
        if (std::ranges::find(out, path) != out.end() || out.size() >= size_t(MaxReadsOut))
            return std::nullopt;
        out.push_back(path);
        m_shared->following = path;
    }
    try {
        std::thread([shared = m_shared, read = m_read, ticket, path, buffer = std::move(buffer),
                     confirmation = std::move(confirmation)]() mutable {
            Outcome outcome;
            outcome.ticket = ticket;
            outcome.path = path;
            outcome.read = read(path, buffer, confirmation);
            // A result list is converted here too, within the time the read is waited for.
            ConvertReadResultList(outcome.read, buffer, confirmation);
            outcome.bytes = std::move(buffer);
            // The board's bytes are let go before the read is handed back, so that new lines
            // are added to them in place rather than to a copy.
            confirmation.shown.reset();
            const std::lock_guard lock(shared->mutex);
            std::erase(shared->out, path);
            if (path != shared->following)
                return;
            shared->back.push_back(std::move(outcome));
            shared->cameBack.notify_all();
            if (ResultsFileReader* reader = shared->reader)
                QMetaObject::invokeMethod(
                    reader, [reader] { reader->deliver(); }, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the file is not read this time, as if it had not answered.
        const std::lock_guard lock(m_shared->mutex);
        std::erase(m_shared->out, path);
        return std::nullopt;
    }
    m_lastTicket = ticket;
    return ticket;
}

bool ResultsFileReader::isOut(const QString& path) const {
    const std::lock_guard lock(m_shared->mutex);
    return std::ranges::find(m_shared->out, path) != m_shared->out.end();
}

std::optional<ResultsFileReader::Outcome> ResultsFileReader::waitFor(quint64 ticket, int ms) {
    std::unique_lock lock(m_shared->mutex);
    std::vector<Outcome>& back = m_shared->back;
    const auto isIt = [ticket](const Outcome& outcome) { return outcome.ticket == ticket; };
    m_shared->cameBack.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                                [&] { return std::ranges::any_of(back, isIt); });
    const auto it = std::ranges::find_if(back, isIt);
    if (it == back.end())
        return std::nullopt;
    Outcome outcome = std::move(*it);
    back.erase(it);
    return outcome;
}

void ResultsFileReader::deliver() {
    std::vector<Outcome> back;
    {
        const std::lock_guard lock(m_shared->mutex);
        back.swap(m_shared->back);
    }
    for (Outcome& outcome : back)
        if (finished)
            finished(std::move(outcome));
}
