// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ResultsAddress.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// How a source is shown and kept: a user and password never shown, never kept; the rest as
// written; paths untouched but for the system's own separators where they are shown.
TEST(ResultsAddress, CredentialsAreMaskedWhereShownAndLeftOutWhereKept) {
    struct Case {
        const char* source;
        bool address;
        const char* shown;
        const char* kept;
    } cases[] = {
        {"http://timing/results.xml", true, "http://timing/results.xml",
         "http://timing/results.xml"},
        {"HTTPS://judge:s3cret@venue.org:8443/r.vkd?x=1", true,
         "HTTPS://***@venue.org:8443/r.vkd?x=1", "HTTPS://venue.org:8443/r.vkd?x=1"},
        {"http://judge@timing/r", true, "http://***@timing/r", "http://timing/r"},
        // An '@' in the password itself, and one in the path, which is no user's.
        {"http://a:b@c@timing/r@1", true, "http://***@timing/r@1", "http://timing/r@1"},
        {"http://timing/mail@box", true, "http://timing/mail@box", "http://timing/mail@box"},
        {"http://u:p@", true, "http://***@", "http://"},
        {"/home/board/judge:s3cret@results.vkd", false, "/home/board/judge:s3cret@results.vkd",
         "/home/board/judge:s3cret@results.vkd"},
        {"ftp://u:p@timing/r", false, "ftp://u:p@timing/r", "ftp://u:p@timing/r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const QString source = QString::fromUtf8(c.source);
        EXPECT_EQ(IsResultsAddress(source), c.address);
        const QString shown = QString::fromUtf8(c.shown);
        EXPECT_EQ(ShownSource(source), c.address ? shown : QDir::toNativeSeparators(shown));
        EXPECT_EQ(AddressWithoutCredentials(source), QString::fromUtf8(c.kept));
        EXPECT_EQ(HasCredentials(source), c.address && QByteArray(c.shown).contains("***"));
    }
}

TEST(ResultsAddress, MeosIsItsPathAlone) {
    struct Case {
        const char* address;
        bool meos;
    } cases[] = {
        {"http://timing:2009/meos", true},        {"http://timing:2009/meos/", true},
        {"http://timing/meos?get=result", false}, {"http://timing/meos.xml", false},
        {"http://timing/results/meos", false},    {"http://timing/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMeosAddress(QUrl(QString::fromUtf8(c.address))), c.meos) << c.address;
}

} // namespace
