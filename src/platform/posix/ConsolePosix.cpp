// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Console.h"

void UseTheStartingConsole() {}

bool PrintsItsOwnAnswers() {
    return false;
}
