// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LegacyEncoding.h"

#include <QByteArray>

#include <windows.h>

#include <climits>

namespace {

struct CodePageName {
    const char* name;
    UINT codePage;
};

// The names timing programs and XML writers use for the code pages Windows has.
constexpr CodePageName CodePages[] = {
    {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252},
    {"windows-1253", 1253}, {"windows-1254", 1254}, {"windows-1257", 1257},
    {"cp1250", 1250},       {"cp1251", 1251},       {"cp1252", 1252},
    {"koi8-r", 20866},      {"koi8-u", 21866},      {"ibm866", 866},
    {"cp866", 866},         {"iso-8859-2", 28592},  {"iso-8859-5", 28595},
    {"iso-8859-15", 28605}, {"macintosh", 10000},   {"x-mac-cyrillic", 10007},
};

} // namespace

std::optional<QString> DecodeLegacyText(QByteArrayView bytes, QByteArrayView encoding) {
    const QByteArray name = encoding.toByteArray().trimmed().toLower();
    UINT codePage = 0;
    for (const CodePageName& entry : CodePages)
        if (name == entry.name)
            codePage = entry.codePage;
    if (codePage == 0 || bytes.size() > INT_MAX)
        return std::nullopt;
    if (bytes.isEmpty())
        return QString();
    const int size = int(bytes.size());
    const int length =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    QString text(length, Qt::Uninitialized);
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                            reinterpret_cast<wchar_t*>(text.data()), length) != length)
        return std::nullopt;
    return text;
}
