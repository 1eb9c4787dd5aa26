// SPDX-License-Identifier: MIT
// Whether two names reach one existing file.
//
// The system's own answer comes first: device and inode on POSIX, volume
// serial number and file index on Windows, following symbolic links, so
// "./a.bmp" and "a.bmp", a hard link and a symbolic link all compare equal.
// More kinds of alias get past that answer:
//   - a file system that folds letter case or normalises Unicode (exFAT or
//     FAT through FUSE, a case-insensitive folder) may give each spelling
//     of one entry an inode number of its own: "café.bmp" and "CAFÉ.BMP",
//     or the NFC and the NFD form of one name;
//   - an overlay shows a lower folder's file in its merged folder with the
//     same inode number and another device number;
//   - after a copy-up, an overlay's merged file and the file in its upper
//     folder are one file with two devices and two inode numbers.
// The first is told by the folder's own listing: a name that exists but
// is not spelt that way in its folder is another spelling of an entry. Two
// names that both stand in the listing (A.bmp and a.bmp in a case-sensitive
// folder) are two files. The last is told by the system's table of mounts:
// the merged path of a file and its path in one of the overlay's layers
// are one file.
//
// Names are resolved relative to the current folder, never through its
// absolute path, so that a folder nested deeper than the longest path the
// system takes makes no difference. Where the question cannot be answered
// for two names that look alike (a folder that cannot be listed, a link
// that cannot be read), the answer is that it cannot be told: the callers
// refuse rather than risk the file.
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

enum class Sameness {
    Different,  // two files, or a name that reaches none
    Same,
    Unknown,    // they look alike, and the test could not be completed
};

typedef struct tagSameFileAnswer {
    Sameness sameness;
    int error;  // errno of what stopped the test, for Unknown
} SameFileAnswer;

// What the test asks of the file system; the real one is used unless a
// test puts a fake in its place. Each call that fails leaves errno set.
class FileSystemView {
public:
    virtual ~FileSystemView() = default;
    // stat: false when the name does not exist (or cannot be reached).
    virtual bool status(const std::string& name, FileStatus& status) const = 0;
    // The name with every symbolic link, "." and ".." resolved, each
    // component spelt as given: absolute when the name is, otherwise
    // relative to the current folder ("../art/a.bmp"); false when a link
    // cannot be read or leads nowhere.
    virtual bool resolve(const std::string& name, std::string& path) const = 0;
    // The names a folder lists; false when it cannot be read.
    virtual bool list(const std::string& folder, std::vector<std::string>& names) const = 0;
    // The system's table of mounts (mountinfo); false where there is none.
    virtual bool mountTable(std::string& text) const = 0;
    // Whether the name lies on an overlay, as the file system says of itself.
    virtual bool onOverlay(const std::string& name) const = 0;
    // The current folder's absolute path; false when it cannot be had
    // (nested deeper than the system's longest path).
    virtual bool currentFolder(std::string& path) const = 0;
};

SameFileAnswer compareNames(const char* first, const char* second);
#ifndef _WIN32
SameFileAnswer compareNames(const std::string& first, const std::string& second, const FileSystemView& view);
#endif

// True when both names are one file, or when that cannot be told: the
// answer for a caller that only ever keeps a file it cannot tell apart.
bool namesSameFile(const char* first, const char* second);
