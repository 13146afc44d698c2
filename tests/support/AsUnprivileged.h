// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

// The superuser reads a file whatever its permissions say, so a check that a file nobody may
// read is refused proves nothing when the tests run as root, as CI runs them. There, this hands
// `folder` to the unprivileged user "nobody" and takes that user's effective ids until it goes;
// the real and saved ids stay root's, which is the way back. For anyone else it does nothing.
class AsUnprivileged {
public:
    explicit AsUnprivileged(const QString& folder) {
        if (::geteuid() != 0)
            return;
        const passwd* nobody = ::getpwnam("nobody");
        const uid_t uid = nobody ? nobody->pw_uid : 65534;
        const gid_t gid = nobody ? nobody->pw_gid : 65534;
        if (::chown(QFile::encodeName(folder).constData(), uid, gid) != 0) {
            m_error = QStringLiteral("cannot hand %1 to nobody").arg(folder);
            return;
        }
        if (::setegid(gid) != 0) {
            m_error = QStringLiteral("cannot take the group of nobody");
            return;
        }
        m_group = true;
        if (::seteuid(uid) != 0) {
            m_error = QStringLiteral("cannot take the user of nobody");
            return;
        }
        m_user = true;
    }
    ~AsUnprivileged() {
        // Every later test would run with the wrong ids: better no run at all.
        if ((m_user && ::seteuid(0) != 0) || (m_group && ::setegid(0) != 0)) {
            std::fputs("cannot become root again\n", stderr);
            std::abort();
        }
    }
    AsUnprivileged(const AsUnprivileged&) = delete;
    AsUnprivileged& operator=(const AsUnprivileged&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    QString m_error;
    bool m_group = false;
    bool m_user = false;
};
