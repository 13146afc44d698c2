// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Packed messages from the network, unpacked with an upper bound on what they may become: a
// few kilobytes that would inflate to gigabytes are refused once the bound is reached, never
// held whole.

struct Unpacked {
    bool ok = false;
    // Why not, in the operator's words.
    QString reason;
    QByteArray bytes;
};

// One gzip member (RFC 1952), nothing after it.
Unpacked Gunzip(QByteArrayView packed, qsizetype maxBytes);

// Whether the bytes begin as a zip archive does.
bool LooksLikeZip(QByteArrayView bytes);
// The one file of a zip archive, stored or deflated, its CRC checked. An archive of more files,
// encrypted or spanning several parts is refused.
Unpacked UnzipSingleFile(QByteArrayView archive, qsizetype maxBytes);
