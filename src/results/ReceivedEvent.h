// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// An event as a timing program sends it over the network, kept whole between its messages and
// written as the board's own lines after each one. SportOrg sends the persons whose result
// changed (JSON); MeOS sends a complete event and then its differences (its online protocol,
// MOP), or a whole IOF result list. A message that cannot be read changes nothing.

namespace EventEntries {
class EventLinesWriter;
}

enum class TimingProgram { SportOrg, Meos };

QString ProgramName(TimingProgram program);

struct ReceiveOutcome {
    bool taken = false;
    // Why not, in the operator's words.
    QString reason;
    // The persons, teams and classes the message carried.
    int objects = 0;
};

class ReceivedEvent {
public:
    // The program the event came from; none before the first message.
    std::optional<TimingProgram> program() const { return m_program; }
    bool isEmpty() const { return !m_program; }

    // A SportOrg message, unpacked: {"persons":[…]} or a whole start list. An event of
    // another program is replaced by it.
    ReceiveOutcome takeSportOrg(QByteArrayView json);
    // A MeOS message, unpacked: MOPComplete, MOPDiff or an IOF XML result list.
    ReceiveOutcome takeMeos(QByteArrayView xml);

    // The board's lines of the event (empty before the first message).
    const QByteArray& lines() const { return m_lines; }
    // Writes them again from the event (a message taken does so itself).
    const QByteArray& makeLines();
    // The whole event as a message of its program, which takes it back after a restart.
    QByteArray state() const;
    // What the message taken last changed in that state, as a line to add after it (a message
    // of SportOrg's on one line, LF-ended); empty where the event was made anew or the message
    // was not taken, and the state is then to be kept whole.
    const QByteArray& stateChange() const { return m_stateChange; }
    // Takes back the state, with any changes added after it.
    bool restore(QByteArrayView state);
    // Gives the event back as it was before the message taken last (whose files could not be
    // written); nothing after a message that was not taken, or a second time.
    void undo();

    struct MopClass {
        QString name;
        qint64 order = 0;
    };
    struct MopRunner {
        QString name;
        QString org;
        QString cls;
        QString bib;
        int stat = 0;
        qint64 start = -1; // tenths of a second after midnight
        qint64 time = -1;  // running time in tenths
    };
    struct MopTeam {
        MopRunner base;
        // By leg; a leg of several runners holds them all, comma-separated.
        QStringList legs;
    };

    ReceivedEvent();

private:
    struct Person;
    // Puts the person in the event in place of the one of that id (none: takes it out).
    void putPerson(const QString& id, std::optional<Person> person);
    // The persons of a message; what each replaced is noted in `replaced` when it is given.
    // What each took is added to `change` when it is given.
    void takePersons(const QJsonArray& persons, ReceiveOutcome& outcome,
                     std::vector<std::pair<QString, std::optional<Person>>>* replaced,
                     QByteArray* change);
    // Puts back what a message taken in place replaced, and writes the lines again.
    void putBack(const std::vector<std::pair<QString, std::optional<Person>>>& replaced,
                 qint64 arrivals);
    // Becomes `next`, keeping itself for undo.
    void replaceWith(ReceivedEvent&& next);
    QByteArray composeLines();
    QByteArray composeSportOrg();

    std::optional<TimingProgram> m_program;
    // SportOrg: each person as last sent (its JSON and what the board reads of it), by its id,
    // and the order they first came in; the ids of each group by that order; the groups whose
    // lines a message changed. The lines of the others are kept by the writer.
    struct Person {
        QByteArray json;
        std::shared_ptr<const struct SportOrgPerson> read;
        qint64 arrival = 0;
        // Given anew at every change of the person: the writer keeps its line by it.
        quint64 revision = 0;
    };
    QHash<QString, Person> m_persons;
    std::map<QString, std::map<qint64, QString>> m_groups;
    std::set<QString> m_changed;
    qint64 m_arrivals = 0;
    quint64 m_revisions = 0;
    // The writer of this event's lines, which keeps them from one message to the next: a copy
    // of the event starts one of its own, and builds every group again at its next message.
    class OwnWriter {
    public:
        OwnWriter();
        OwnWriter(const OwnWriter&);
        OwnWriter(OwnWriter&& other);
        OwnWriter& operator=(const OwnWriter&);
        OwnWriter& operator=(OwnWriter&& other);
        ~OwnWriter();
        EventEntries::EventLinesWriter* operator->() const { return m_writer.get(); }

    private:
        std::unique_ptr<EventEntries::EventLinesWriter> m_writer;
    };
    OwnWriter m_writer;
    // MeOS's own protocol.
    QHash<QString, MopClass> m_classes;
    QHash<QString, QString> m_orgs;
    QHash<QString, MopRunner> m_runners;
    QHash<QString, MopTeam> m_teams;
    // MeOS's IOF result list, as sent and as lines.
    QByteArray m_list;
    QByteArray m_listLines;
    QByteArray m_lines;
    QByteArray m_stateChange;
    // What undo needs: the event before a message that made it anew, or else what the message
    // taken in place replaced.
    struct Undo {
        std::shared_ptr<const ReceivedEvent> before;
        std::vector<std::pair<QString, std::optional<Person>>> replaced;
        qint64 arrivals = 0;
        bool inPlace = false;
    };
    Undo m_undo;
};
