// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

// A results source named by a web address rather than a path: `http://` or `https://`, in any
// case, then anything. Everything else the board is given is a path.
bool IsResultsAddress(QStringView source);

// The address of MeOS's information server: a path of exactly "/meos" (or "/meos/") and no
// query, on any host and port. Read through its REST interface, not as a file.
bool IsMeosAddress(const QUrl& address);

// A source as the operator is shown it: an address with its user and password (a
// `user:password@` part) replaced by "***", a path in the system's own separators. Every
// message, tooltip and strip that names the source goes through this, so that a password
// typed into an address is never shown or logged.
QString ShownSource(const QString& source);

// An address as a setup keeps it: without its user and password, which are never written to
// a file in the clear. A path is kept as it is.
QString AddressWithoutCredentials(const QString& source);

// Whether the source holds a user or a password.
bool HasCredentials(const QString& source);
