#include "platform/FileReplace.h"
#include "platform/windows/WindowsPath.h"

#include <windows.h>

#include <algorithm>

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
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return std::nullopt;
    return WindowsErrorText(GetLastError());
}

void Remove(const QString& path) {
    DeleteFileW(WindowsPath(path).c_str());
}

} // namespace FileReplace
