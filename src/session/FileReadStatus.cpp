// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileReadStatus.h"

namespace {

QString TimeOf(const QDateTime& at, const QDateTime& reference) {
    // A board runs for hours, sometimes past midnight: the date is given once it differs.
    return at.date() == reference.date() ? at.toString(QStringLiteral("HH:mm:ss"))
                                         : at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

} // namespace

void FileReadStatus::setSource(const QString& shown, bool address) {
    m_source = shown;
    m_address = address;
}

void FileReadStatus::recordRead(const QDateTime& at, qsizetype resultLines, bool unchanged) {
    m_lastUnchanged = unchanged;
    m_lastRead = at;
    m_resultLines = resultLines;
    m_failingSince.reset();
    m_changingSince.reset();
    m_pollsHeldWhole = 0;
    m_reason.clear();
}

void FileReadStatus::recordFailure(const QDateTime& at, const QString& reason) {
    if (!m_failingSince)
        m_failingSince = at;
    m_reason = reason;
    m_changingSince.reset();
    m_pollsHeldWhole = 0;
}

void FileReadStatus::recordHeldBack(const QDateTime& at, std::optional<qsizetype> resultLines) {
    if (resultLines) {
        m_lastRead = at;
        m_resultLines = *resultLines;
        m_pollsHeldWhole = 0;
    } else {
        ++m_pollsHeldWhole;
    }
    if (!m_changingSince)
        m_changingSince = at;
    if (m_pollsHeldWhole >= HeldBackPollsBeforeFailing) {
        if (!m_failingSince)
            m_failingSince = m_changingSince;
        m_reason = m_address ? QStringLiteral("ответы адреса всё время неполны")
                             : QStringLiteral("файл всё время меняется или занят");
    } else {
        m_failingSince.reset();
        m_reason.clear();
    }
}

FileReadStatus::State FileReadStatus::state() const {
    if (m_failingSince)
        return State::Failing;
    if (m_changingSince)
        return State::Changing;
    return m_lastRead ? State::Reading : State::NoFile;
}

QString FileReadStatus::summary() const {
    if (!m_address)
        return fileSummary();
    const QString head = QStringLiteral("Адрес: %1\n").arg(m_source);
    switch (state()) {
    case State::NoFile:
        return head + QStringLiteral("Адрес ещё не прочитан");
    case State::Reading:
        return head + QStringLiteral("Последний ответ в %1: %2\nСтрок результатов: %3")
                          .arg(TimeOf(*m_lastRead, *m_lastRead),
                               m_lastUnchanged ? QStringLiteral("без изменений")
                                               : QStringLiteral("новые данные"))
                          .arg(m_resultLines);
    case State::Changing: {
        QString text =
            head + QStringLiteral("Ответ адреса неполон, оставлены прежние данные (с %1)")
                       .arg(TimeOf(*m_changingSince, *m_changingSince));
        if (m_lastRead)
            text += QStringLiteral("\nНа табло данные ответа в %1 (строк результатов: %2)")
                        .arg(TimeOf(*m_lastRead, *m_changingSince))
                        .arg(m_resultLines);
        return text;
    }
    case State::Failing:
        break;
    }
    QString text = head + QStringLiteral("Адрес не читается с %1: %2")
                              .arg(TimeOf(*m_failingSince, *m_failingSince), m_reason);
    if (m_lastRead)
        text += QStringLiteral("\nНа табло данные ответа в %1 (строк результатов: %2)")
                    .arg(TimeOf(*m_lastRead, *m_failingSince))
                    .arg(m_resultLines);
    else
        text += QStringLiteral("\nАдрес ещё ни разу не прочитан");
    return text;
}

QString FileReadStatus::fileSummary() const {
    switch (state()) {
    case State::NoFile:
        return QStringLiteral("Файл результатов не открыт");
    case State::Reading:
        return QStringLiteral("Файл прочитан в %1\nСтрок результатов: %2")
            .arg(TimeOf(*m_lastRead, *m_lastRead))
            .arg(m_resultLines);
    case State::Changing: {
        QString text = QStringLiteral("Файл меняется, оставлены прежние данные (с %1)")
                           .arg(TimeOf(*m_changingSince, *m_changingSince));
        if (m_lastRead)
            text += QStringLiteral("\nНа табло данные чтения в %1 (строк результатов: %2)")
                        .arg(TimeOf(*m_lastRead, *m_changingSince))
                        .arg(m_resultLines);
        else
            text += QStringLiteral("\nФайл ещё ни разу не прочитан");
        return text;
    }
    case State::Failing:
        break;
    }
    QString text = QStringLiteral("Файл не читается с %1: %2")
                       .arg(TimeOf(*m_failingSince, *m_failingSince), m_reason);
    if (m_lastRead)
        text += QStringLiteral("\nНа табло данные чтения в %1 (строк результатов: %2)")
                    .arg(TimeOf(*m_lastRead, *m_failingSince))
                    .arg(m_resultLines);
    else
        text += QStringLiteral("\nФайл ещё ни разу не прочитан");
    return text;
}
