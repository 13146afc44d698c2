// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileReplace.h"
#include "platform/windows/WindowsPath.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Its number in the system's list of file information classes, which the compiler's headers
// name only for newer targets than the one this program is built for.
const auto RenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// The rename of Windows 10 and later that replaces a file other programs have open (allowing
// its deletion, as readers beside a writer do), as a rename does on Linux. False where the
// system or the file system has none: the classic rename is tried then.
bool moveOverAsPosixDoes(const std::wstring& source, const std::wstring& target) {
    HANDLE file = CreateFileW(source.c_str(), DELETE | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const size_t nameBytes = target.size() * sizeof(wchar_t);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(nameBytes);
    std::memcpy(info->FileName, target.data(), nameBytes);
    const bool moved =
        SetFileInformationByHandle(file, RenameInfoEx, info, DWORD(buffer.size())) != 0;
    CloseHandle(file);
    return moved;
}

} // namespace

namespace FileReplace {

Created WriteNewFile(const QString& path, const QByteArray& bytes) {
    Created created;
    const std::wstring name = WindowsPath(path);
    // CREATE_NEW fails on anything at the name, a link included. No sharing while it is
    // written: nobody reads it before it is moved into place.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        created.nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        created.error = WindowsErrorText(error);
        return created;
    }
    DWORD error = ERROR_SUCCESS;
    for (qsizetype written = 0; written < bytes.size() && error == ERROR_SUCCESS;) {
        const DWORD step = DWORD(std::min<qsizetype>(bytes.size() - written, 1 << 30));
        DWORD wrote = 0;
        if (!WriteFile(file, bytes.constData() + written, step, &wrote, nullptr))
            error = GetLastError();
        else if (wrote == 0)
            error = ERROR_WRITE_FAULT;
        written += wrote;
    }
    if (!CloseHandle(file) && error == ERROR_SUCCESS)
        error = GetLastError();
    if (error != ERROR_SUCCESS) {
        DeleteFileW(name.c_str());
        created.error = WindowsErrorText(error);
        return created;
    }
    created.ok = true;
    return created;
}

std::optional<QString> MoveOver(const QString& from, const QString& to) {
    // One step on the same volume: a reader opening the target finds the old file or the new.
    // No write-through: the file is published again at the next change (see the publisher).
    const std::wstring source = WindowsPath(from);
    const std::wstring target = WindowsPath(to);
    // Without that rename, a reader that has the old file open keeps it from being replaced
    // until it closes it, a moment later: a few short tries, 15 ms at most, before the failure
    // is told.
    if (moveOverAsPosixDoes(source, target))
        return std::nullopt;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            Sleep(DWORD(1) << (attempt - 1));
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            return std::nullopt;
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
            break;
    }
    return WindowsErrorText(error);
}

void Remove(const QString& path) {
    DeleteFileW(WindowsPath(path).c_str());
}

} // namespace FileReplace
