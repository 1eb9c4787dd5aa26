// SPDX-License-Identifier: MIT
// What a name is at one moment, so that a later look can tell whether a
// program created, replaced or wrote the file in between.
#pragma once

#include <cstdint>

enum class FileKind { missing, regular, folder, link, other };

// The name itself as lstat sees it: a symbolic link is the link, not what
// it points to. A name that cannot be looked at counts as missing.
typedef struct tagFileState {
    FileKind kind;
    std::uint64_t volume;          // device (POSIX), volume serial number (Windows)
    std::uint64_t index;           // inode (POSIX), file index (Windows)
    std::uint64_t size;
    std::int64_t modifiedSeconds;
    std::int64_t modifiedNanoseconds;
} FileState;

FileState fileStateOf(const char* name);

// Whether nothing about the name changed between the two looks.
bool sameFileState(const FileState& before, const FileState& after);

// Removes the name when it is anything but a folder (a link goes, not what
// it points to). False when nothing was removed.
bool removeUnlessFolder(const char* name);
