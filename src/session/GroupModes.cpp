// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupModes.h"

#include "session/GroupListModel.h"
#include "session/ShownLines.h"

namespace {

// The first UTF-16 unit exactly: a Latin M or a small letter does not begin a men's or
// women's group name.
bool beginsWith(const QString& name, char16_t letter) {
    return !name.isEmpty() && name.front().unicode() == letter;
}

} // namespace

void ApplyGroupMode(GroupMode mode, GroupListModel& groups, ShownLines& shown) {
    if (mode == GroupMode::CurrentFinish)
        shown.clear();
    for (int i = 0; i < groups.count(); ++i) {
        switch (mode) {
        case GroupMode::CurrentFinish:
            groups.setChecked(i, false);
            break;
        case GroupMode::All:
            groups.setChecked(i, true);
            break;
        case GroupMode::M:
            groups.setChecked(i, beginsWith(groups.name(i), u'\u041C'));
            break;
        case GroupMode::W:
            groups.setChecked(i, beginsWith(groups.name(i), u'\u0416'));
            break;
        case GroupMode::Selected:
            break;
        }
    }
}
