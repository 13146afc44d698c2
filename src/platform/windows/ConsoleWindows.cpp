// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Console.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

bool isSent(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

void UseTheStartingConsole() {
    const bool outSent = isSent(STD_OUTPUT_HANDLE);
    const bool errSent = isSent(STD_ERROR_HANDLE);
    // What is sent to a file or a pipe (the lines --print-lines gives a script) goes byte for
    // byte, line feeds unchanged.
    if (outSent)
        _setmode(_fileno(stdout), _O_BINARY);
    // Output sent to a file or a pipe stays there; only what would be lost goes to the console.
    if ((!outSent || !errSent) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        SetConsoleOutputCP(CP_UTF8);
        if (!outSent)
            std::freopen("CONOUT$", "w", stdout);
        if (!errSent)
            std::freopen("CONOUT$", "w", stderr);
    }
}

bool PrintsItsOwnAnswers() {
    return !GetConsoleWindow() && isSent(STD_OUTPUT_HANDLE);
}
