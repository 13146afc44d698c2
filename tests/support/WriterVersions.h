// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// One small event file as a writer leaves it at its steps, for the tables of read rules: the
// file as the board shows it, two rewrites of it at or past its size, and another event begun
// anew that stays smaller than it.
namespace writer_versions {

inline const QByteArray Good =
    "0\tМ21\n101\tМ21\t00:45:10\t1\tИванов\n102\tМ21\t00:46:00\t1\tПетров\n";
// Good corrected in place at the same size: 102's new time puts it first.
inline const QByteArray Corrected =
    "0\tМ21\n102\tМ21\t00:44:59\t1\tПетров\n101\tМ21\t00:45:10\t1\tИванов\n";
// Good with 103 put in its place by time.
inline const QByteArray Sorted =
    "0\tМ21\n101\tМ21\t00:45:10\t1\tИванов\n103\tМ21\t00:45:30\t1\tСидоров\n"
    "102\tМ21\t00:46:00\t1\tПетров\n";
inline const QByteArray Anew = "0\tЖ21\n";
inline const QByteArray AnewOne = Anew + "201\tЖ21\t1\n";
inline const QByteArray AnewTwo = AnewOne + "202\tЖ21\t2\n";

} // namespace writer_versions
