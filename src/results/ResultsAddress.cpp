// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultsAddress.h"

#include <QDir>

bool IsResultsAddress(QStringView source) {
    return source.startsWith(u"http://", Qt::CaseInsensitive) ||
           source.startsWith(u"https://", Qt::CaseInsensitive);
}

bool IsMeosAddress(const QUrl& address) {
    const QString path = address.path();
    return (path == u"/meos" || path == u"/meos/") && !address.hasQuery();
}

namespace {

// Where the authority of an address ends: at the first '/', '?' or '#' after the scheme.
qsizetype AuthorityEnd(const QString& address, qsizetype from) {
    for (qsizetype i = from; i < address.size(); ++i)
        if (address[i] == u'/' || address[i] == u'?' || address[i] == u'#')
            return i;
    return address.size();
}

// [start, end) of the user and password with their '@', or an empty range. Worked out on the
// text itself rather than on a parse: an address the parser refuses is still shown masked.
std::pair<qsizetype, qsizetype> CredentialsRange(const QString& source) {
    if (!IsResultsAddress(source))
        return {0, 0};
    const qsizetype start = source.indexOf(u"://") + 3;
    const qsizetype end = AuthorityEnd(source, start);
    const qsizetype at = source.lastIndexOf(u'@', end - 1);
    if (at < start)
        return {0, 0};
    return {start, at + 1};
}

} // namespace

QString ShownSource(const QString& source) {
    if (!IsResultsAddress(source))
        return QDir::toNativeSeparators(source);
    const auto [start, end] = CredentialsRange(source);
    if (start == end)
        return source;
    QString shown = source;
    shown.replace(start, end - start, QStringLiteral("***@"));
    return shown;
}

QString AddressWithoutCredentials(const QString& source) {
    const auto [start, end] = CredentialsRange(source);
    if (start == end)
        return source;
    QString kept = source;
    kept.remove(start, end - start);
    return kept;
}

bool HasCredentials(const QString& source) {
    const auto [start, end] = CredentialsRange(source);
    return start != end;
}
