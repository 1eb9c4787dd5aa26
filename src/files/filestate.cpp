// SPDX-License-Identifier: MIT
#include "files/filestate.h"

// Records what a name is at one moment and compares two such records, through Windows calls or
// POSIX ones. fileStateOf reports a look that fails as missing with its numbers zero, so the
// caller gets no error. sameFileState wants equal kinds, takes two missing names as unchanged, and
// otherwise needs volume, index, size and both time parts to match. removeUnlessFolder takes a
// fresh state first and deletes only when that allows it.
bool sameFileState(const FileState& before, const FileState& after) {
    if (before.kind != after.kind) return false;
    if (before.kind == FileKind::missing) return true;
    return before.volume == after.volume && before.index == after.index && before.size == after.size &&
           before.modifiedSeconds == after.modifiedSeconds &&
           before.modifiedNanoseconds == after.modifiedNanoseconds;
}

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

FileState fileStateOf(const char* name) {
    // The early returns below hand this back as it is, so a failed open or query reads as missing.
    FileState state{FileKind::missing, 0, 0, 0, 0, 0};
    // Zero access rights are enough to ask; backup semantics opens a folder,
    // and the reparse point flag a link itself rather than its target.
    HANDLE file = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return state;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    const DWORD type = GetFileType(file);
    // Closed before known is tested, so that neither return leaks the handle; info and type are
    // already filled.
    CloseHandle(file);
    if (!known) return state;
    // Tested before the folder attribute because a link to a folder carries both bits and must
    // count as a link.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        state.kind = FileKind::link;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        state.kind = FileKind::folder;
    } else {
        state.kind = type == FILE_TYPE_DISK ? FileKind::regular : FileKind::other;
    }
    state.volume = info.dwVolumeSerialNumber;
    state.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    state.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    // Written time in 100-nanosecond steps.
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
    // Windows counts from 1601, not 1970, which does not matter while both states come from the
    // same system. For example, 10000005 ticks give 1 second and 5 * 100 = 500 nanoseconds.
    state.modifiedSeconds = static_cast<std::int64_t>(ticks / 10000000);
    state.modifiedNanoseconds = static_cast<std::int64_t>(ticks % 10000000 * 100);
    return state;
}

bool removeUnlessFolder(const char* name) {
    const FileState state = fileStateOf(name);
    // A name that could not be looked at is missing too, so no delete is tried for it.
    if (state.kind == FileKind::missing || state.kind == FileKind::folder) return false;
    return DeleteFileA(name) != 0;
}

#else
#include <sys/stat.h>
#include <unistd.h>

FileState fileStateOf(const char* name) {
    FileState state{FileKind::missing, 0, 0, 0, 0, 0};
    struct stat st {};
    if (lstat(name, &st) != 0) return state;
    if (S_ISREG(st.st_mode)) {
        state.kind = FileKind::regular;
    } else if (S_ISDIR(st.st_mode)) {
        state.kind = FileKind::folder;
    } else if (S_ISLNK(st.st_mode)) {
        state.kind = FileKind::link;
    } else {
        // FIFOs, sockets and devices end up here.
        state.kind = FileKind::other;
    }
    state.volume = static_cast<std::uint64_t>(st.st_dev);
    state.index = static_cast<std::uint64_t>(st.st_ino);
    state.size = static_cast<std::uint64_t>(st.st_size);
#ifdef __APPLE__
    state.modifiedSeconds = static_cast<std::int64_t>(st.st_mtimespec.tv_sec);
    state.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtimespec.tv_nsec);
#else
    state.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    state.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
#endif
    return state;
}

bool removeUnlessFolder(const char* name) {
    // unlink never removes a folder (remove() would, when it is empty); the
    // look first keeps it from trying on systems where root may.
    const FileState state = fileStateOf(name);
    if (state.kind == FileKind::missing || state.kind == FileKind::folder) return false;
    return unlink(name) == 0;
}
#endif
