// SPDX-License-Identifier: GPL-3.0-or-later
// A timing program's writer on Windows, for the board's tests under Wine: it adds one result
// line at a time to the results file and, every third line, writes the whole file anew beside
// it and renames that over the file, as exporters do. It uses the system's own calls, as such a
// program does, and says on stdout how each step went; it ends with 1 if any step failed for
// good. A rename over the file that Windows refuses while the board has it open for its read
// is tried again a moment later, as a careful writer does, and counted.
//   results-writer FILE STEPS PAUSE_MS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string lineOf(int step) {
    // UTF-8: "Участник N" in group М21.
    return std::to_string(1000 + step) +
           "\t\xD0\x9C"
           "21\t00:10:" +
           std::to_string(10 + step % 50) +
           ".0\t1\t\xD0\xA3\xD1\x87\xD0\xB0\xD1\x81\xD1\x82\xD0\xBD\xD0\xB8\xD0\xBA " +
           std::to_string(step) + "\t\t10:" + std::to_string(10 + step % 50) + "\n";
}

bool writeAll(HANDLE file, const std::string& bytes) {
    DWORD wrote = 0;
    return WriteFile(file, bytes.data(), DWORD(bytes.size()), &wrote, nullptr) &&
           wrote == bytes.size();
}

bool append(const std::wstring& path, const std::string& line) {
    // Allowing readers beside it, as timing programs open their files.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = writeAll(file, line);
    return CloseHandle(file) && ok;
}

bool replace(const std::wstring& path, const std::string& whole, int& refused) {
    const std::wstring next = path + L".new";
    HANDLE file = CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = writeAll(file, whole);
    if (!CloseHandle(file) || !ok)
        return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
            return true;
        ++refused;
        Sleep(5);
    }
    return false;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: results-writer FILE STEPS PAUSE_MS\n");
        return 2;
    }
    const std::wstring path = argv[1];
    const int steps = _wtoi(argv[2]);
    const int pauseMs = _wtoi(argv[3]);
    std::string whole;
    int failed = 0;
    int refused = 0;
    for (int step = 1; step <= steps; ++step) {
        const std::string line = lineOf(step);
        whole += line;
        const bool ok = step % 3 == 0 ? replace(path, whole, refused) : append(path, line);
        if (!ok) {
            ++failed;
            std::printf("step %d failed: error %lu\n", step, GetLastError());
        }
        Sleep(DWORD(pauseMs));
    }
    std::printf("steps %d failed %d renames-refused-at-first %d\n", steps, failed, refused);
    return failed == 0 ? 0 : 1;
}
