#include "platform/Console.h"

void UseTheStartingConsole() {}

bool PrintsItsOwnAnswers() {
    return false;
}
