// SPDX-License-Identifier: MIT
// Whether two names reach one existing file.
//
// The system's own answer comes first: device and inode on POSIX, volume
// serial number and file index on Windows, following symbolic links, so
// "./a.bmp" and "a.bmp", a hard link and a symbolic link all compare equal.
// Two more kinds of alias get past that answer:
//   - a file system that folds letter case or normalises Unicode (exFAT or
//     FAT through FUSE, a case-insensitive folder) may give each spelling
//     of one entry an inode number of its own: "café.bmp" and "CAFÉ.BMP",
//     or the NFC and the NFD form of one name;
//   - an overlay shows a lower folder's file in its merged folder with the
//     same inode number and another device number.
// The first is told by the folder's own listing: a name that exists but
// is not spelt that way in its folder is another spelling of an entry. Two
// names that both stand in the listing (A.bmp and a.bmp in a case-sensitive
// folder) are two files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the test needs to know about one existing file, its links followed.
typedef struct tagFileStatus {
    std::uint64_t device;
    std::uint64_t inode;
    std::uint64_t size;
    std::int64_t modified;  // nanoseconds since the epoch
    std::uint32_t type;     // the file type bits of st_mode
} FileStatus;

// Whether two statuses are one file: the same device and inode, or the same
// inode, size and modification time on another device (an overlay's merged
// and lower views of one file).
bool sameFileStatus(const FileStatus& a, const FileStatus& b);

// What the test asks of the file system; the real one is used unless a
// test puts a fake in its place.
class FileSystemView {
public:
    virtual ~FileSystemView() = default;
    // stat: false when the name does not exist (or cannot be reached).
    virtual bool status(const std::string& name, FileStatus& status) const = 0;
    // The absolute path with every link, "." and ".." resolved and each
    // component spelt as given (realpath); false when it cannot be had.
    virtual bool resolve(const std::string& name, std::string& path) const = 0;
    // The names a folder lists; false when it cannot be read.
    virtual bool list(const std::string& folder, std::vector<std::string>& names) const = 0;
};

// True when both names exist and are one file; false when either is missing.
bool namesSameFile(const char* first, const char* second);
#ifndef _WIN32
bool namesSameFile(const std::string& first, const std::string& second, const FileSystemView& view);
#endif
