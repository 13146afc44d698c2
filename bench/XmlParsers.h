// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

#include <cstddef>

// The XML parsers Debian ships, each walking a whole document and doing nothing with it but
// counting its start tags: what each costs a result list before any conversion. Each returns
// the count, or -1 where it found the document not well-formed.
long long CountTagsWithToolkit(QByteArrayView xml);
long long CountTagsWithLibxml(QByteArrayView xml);
long long CountTagsWithLibxmlFromMemory(QByteArrayView xml);
long long CountTagsWithPugixml(QByteArrayView xml);
long long CountTagsWithExpat(QByteArrayView xml);
