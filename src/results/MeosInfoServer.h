// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// MeOS's information server answers GETs on the timing PC with its own XML (MOPComplete): the
// class list at `?get=class` and the results at `?get=result`. The two answers are written here
// as one IOF XML 3.0 result list, so that the board reads them through the same rules, status
// words and lines as a list exported to a file: classes in MeOS's order, each competitor's
// status and time, MeOS's own place, and the finish (start plus running time) that makes the
// latest finisher.

// The queries of one poll, as they follow the address's "/meos".
inline constexpr QStringView MeosClassQuery = u"get=class";
inline constexpr QStringView MeosResultQuery = u"get=result";

struct MeosResultList {
    bool ok = false;
    // Why the answers are no results, in the operator's words.
    QString reason;
    QByteArray xml;
};

MeosResultList MeosAnswersToResultList(QByteArrayView classAnswer, QByteArrayView resultAnswer);

// A MeOS status code as a result list's status: 1 OK, 2 no timing, 3 missing punch, 4 did not
// finish, 5 disqualified, 6 over the time limit, 15 out of competition, 20 did not start, 21
// cancelled, 99 not competing (not shown), 0 still running (not shown); an unknown code is not
// shown either.
QStringView MeosStatusWord(int stat);
