// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/BoardLines.h"
#include "results/ResultsFile.h"

#include <QByteArray>
#include <QString>

// Results fetched from a web address, as a read of the results file is: the same outcome, the
// same caps and the same read rules after it, so that everything from the loader on treats an
// address as it treats a file. The fetch runs on the thread that calls it, with blocking sockets
// and no event loop, so it may run on a reading thread of its own (ResultsFileReader's) and
// never on the window's.

// How long one poll's fetch of an address may take, redirects and MeOS's two queries included;
// within the window's own bound for a read, so that the fetch gives its own reason.
inline constexpr int AddressAnswerBoundMs = 4500;
// Redirects followed at one fetch; only to http and https.
inline constexpr int MaxAddressRedirects = 3;
// The status line and headers of an answer are no longer than this.
inline constexpr qsizetype MaxAnswerHeadBytes = 64 * 1024;

// Fetches `address` (http or https) into `bytes`. A conditional request asks whether the body is
// still the one `confirmation.validators` describe: a "not modified" answer, or a body equal to
// it, is a read with `unchanged` set and no bytes. A body that begins with the shown bytes is
// given as a file read gives it (`afterShown`, only what follows them). An answer cut short is
// ReadFailure::Changing (held back, as a file caught mid-write); no answer within
// `boundMs` milliseconds, a refused connection, an error status, a redirect too many or to
// another scheme, and a certificate the system does not trust are ReadFailure::AddressFailed
// with the reason. An address of MeOS's information server (IsMeosAddress) is read through its
// class list and results, given as a result list.
ResultsFileRead FetchResultsAddress(const QString& address, QByteArray& bytes,
                                    const ReadConfirmation& confirmation,
                                    int boundMs = AddressAnswerBoundMs);

// A source read as it is named: an address fetched, a path read as a file
// (ReadConfirmedResultsBytes). What the board's reader runs on its threads.
ResultsFileRead ReadResultsSource(const QString& source, QByteArray& bytes,
                                  const ReadConfirmation& confirmation);

// ReadBoardLines for a source that may be an address.
BoardLinesOfFile ReadBoardLinesOfSource(const QString& source);
