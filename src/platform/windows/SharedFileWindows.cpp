// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SharedFile.h"
#include "platform/windows/WindowsPath.h"

#include <windows.h>

#include <algorithm>

namespace {

// The file time counts 100 ns from 1601; the stamp counts ns from 1970.
qint64 nanosecondsSinceEpoch(const FILETIME& time) {
    constexpr qint64 EpochIn100ns = 116'444'736'000'000'000LL;
    const qint64 ticks = qint64((quint64(time.dwHighDateTime) << 32) | quint64(time.dwLowDateTime));
    return (ticks - EpochIn100ns) * 100;
}

SharedFile::Opening openingAfter(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return SharedFile::Opening::Missing;
    case ERROR_ACCESS_DENIED:
        return SharedFile::Opening::NotPermitted;
    // The writer opened it allowing no reader beside it.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return SharedFile::Opening::InUse;
    default:
        return SharedFile::Opening::Failed;
    }
}

} // namespace

QString WindowsErrorText(unsigned long error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString words = length > 0 ? QString::fromWCharArray(text, int(length)).trimmed()
                               : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return words;
}

std::optional<FileStamp> StampOfPath(const QString& path) {
    // Opened as a reader opens it, so that the volume and the file's index tell a file renamed
    // over the path from the one that was there, even at the same size and time.
    SharedFile file(path);
    if (file.opening() != SharedFile::Opening::Opened)
        return std::nullopt;
    const std::optional<SharedFile::State> state = file.state();
    if (!state)
        return std::nullopt;
    return state->stamp;
}

SharedFile::SharedFile(const QString& path) : m_handle(INVALID_HANDLE_VALUE) {
    // An empty name would be taken as the current folder.
    if (path.isEmpty()) {
        m_opening = Opening::Missing;
        m_error = WindowsErrorText(ERROR_PATH_NOT_FOUND);
        return;
    }
    // Every sharing there is: the timing program may write the file, rename another one over
    // its name or delete it while it is open here, and never fails with "file in use". Folders
    // open too (backup semantics), so that they are told apart from a file that cannot be read.
    const std::wstring name = WindowsPath(path);
    HANDLE handle = CreateFileW(
        name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        m_opening = openingAfter(error);
        m_error = WindowsErrorText(error);
        return;
    }
    m_handle = handle;
    m_opening = Opening::Opened;
}

SharedFile::~SharedFile() {
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
}

qint64 SharedFile::read(char* into, qint64 size) {
    qint64 total = 0;
    // One call reads at most what a DWORD counts.
    while (total < size) {
        const DWORD step = DWORD(std::min<qint64>(size - total, 1 << 30));
        DWORD got = 0;
        if (!ReadFile(m_handle, into + total, step, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF)
                break;
            m_error = WindowsErrorText(error);
            return -1;
        }
        total += got;
        if (got < step)
            break;
    }
    return total;
}

qint64 SharedFile::readAt(qint64 offset, char* into, qint64 size) {
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(m_handle, zero, &position, FILE_CURRENT) || !seek(offset)) {
        m_error = WindowsErrorText(GetLastError());
        return -1;
    }
    const qint64 got = read(into, size);
    if (!SetFilePointerEx(m_handle, position, nullptr, FILE_BEGIN)) {
        m_error = WindowsErrorText(GetLastError());
        return -1;
    }
    return got;
}

bool SharedFile::seek(qint64 offset) {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    if (SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN))
        return true;
    m_error = WindowsErrorText(GetLastError());
    return false;
}

std::optional<SharedFile::State> SharedFile::state() {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(m_handle, &info)) {
        m_error = WindowsErrorText(GetLastError());
        return std::nullopt;
    }
    // A file deleted while it is open stays until its last reader lets go, under its old name
    // but no longer the file a writer will write next.
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(m_handle, FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending) {
        m_error = QStringLiteral("the file is being deleted");
        return std::nullopt;
    }
    State state;
    state.stamp.device = info.dwVolumeSerialNumber;
    state.stamp.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    state.stamp.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    state.stamp.modifiedNs = nanosecondsSinceEpoch(info.ftLastWriteTime);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        state.kind = Kind::Folder;
    else if (GetFileType(m_handle) == FILE_TYPE_DISK)
        state.kind = Kind::Regular;
    else
        state.kind = Kind::Other;
    return state;
}

SharedFile::Writer SharedFile::writer() {
    // Windows' locks are binding, not advice: a shared lock held here would make the writer's
    // next write to that range fail. So the whole file is locked for an instant and let go at
    // once; a writer's lock on any range of it makes that fail.
    OVERLAPPED whole{};
    if (LockFileEx(m_handle, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        UnlockFileEx(m_handle, 0, MAXDWORD, MAXDWORD, &whole);
        return Writer::None;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return Writer::Locked;
    m_error = WindowsErrorText(error);
    return Writer::Unknown;
}
