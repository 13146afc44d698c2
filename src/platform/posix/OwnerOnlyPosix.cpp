// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OwnerOnly.h"

#include <QFile>

bool KeepFromOthers(const QString& path) {
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
