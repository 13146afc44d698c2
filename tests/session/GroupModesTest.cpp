// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/GroupModes.h"

#include "session/GroupListModel.h"
#include "session/ShownLines.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/QtPrinting.h"
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Names chosen so that only the exact first letter tells them apart: Cyrillic capitals, a Latin
// M, small Cyrillic letters, an empty name.
const QStringList Names{u"Мужчины"_s,  u"M21"_s, u"мальчики"_s, u"Женщины"_s,
                        u"жюниорки"_s, u""_s,    u"Ветераны"_s};

struct ModeCase {
    const char* name;
    GroupMode mode;
    QStringList expectedTicked;
    bool shownEmptied;
};

class GroupModes : public testing::TestWithParam<ModeCase> {};

} // namespace

TEST_P(GroupModes, TickExactlyTheModesGroups) {
    GroupListModel groups;
    for (const QString& name : Names)
        groups.addName(name);
    // The operator's own ticks beforehand.
    const QStringList operatorTicks{u"M21"_s, u"Ветераны"_s, u"Женщины"_s};
    for (const QString& name : operatorTicks)
        groups.setChecked(groups.indexOfName(name), true);
    ShownLines shown;
    shown.add(u"0001\t1\tИванов"_s);

    ApplyGroupMode(GetParam().mode, groups, shown);

    QStringList ticked;
    for (int i = 0; i < groups.count(); ++i) {
        if (groups.isChecked(i))
            ticked << groups.name(i);
    }
    QStringList expected =
        GetParam().mode == GroupMode::Selected ? operatorTicks : GetParam().expectedTicked;
    ticked.sort();
    expected.sort();
    EXPECT_EQ(ticked, expected);
    EXPECT_EQ(shown.count(), GetParam().shownEmptied ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, GroupModes,
    testing::Values(ModeCase{"CurrentFinish", GroupMode::CurrentFinish, {}, true},
                    ModeCase{"All", GroupMode::All, Names, false},
                    ModeCase{"M", GroupMode::M, {u"Мужчины"_s}, false},
                    ModeCase{"W", GroupMode::W, {u"Женщины"_s}, false},
                    ModeCase{"Selected", GroupMode::Selected, {}, false}),
    [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

TEST(GroupModesEmptyList, CurrentFinishStillForgetsTheGroupOnShow) {
    GroupListModel groups;
    ShownLines shown;
    shown.add(u"x"_s);
    ApplyGroupMode(GroupMode::CurrentFinish, groups, shown);
    EXPECT_EQ(shown.count(), 0);
}
