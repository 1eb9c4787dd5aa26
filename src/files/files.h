// How pelgen opens its two files. The input is opened so that a pipe is
// refused rather than waited on, and its identity is kept; the output is
// opened without truncating it, compared with the open input, and emptied
// only when it is another file. No name is looked up twice, so nothing can
// be swapped between a check and the open it guards.
#pragma once

#include <cstdint>
#include <cstdio>

// Which file an open stream reads or writes: device and inode on POSIX,
// volume serial number and file index on Windows.
typedef struct tagFileIdentity {
    std::uint64_t volume;
    std::uint64_t index;
} FileIdentity;

bool sameIdentity(const FileIdentity& a, const FileIdentity& b);

inline constexpr int kOpened = 0;
inline constexpr int kOpenFailed = 1;      // errno says why
inline constexpr int kOpenReadOnce = 2;    // a pipe or FIFO (on Windows any device): not to be read twice
inline constexpr int kOpenIsInput = 3;     // the output turned out to be the input file
inline constexpr int kOpenNotAFile = 4;    // Windows: the output name is a device (NUL, CON, COM1, ...)

// Opens `name` for binary reading into *stream and tells which file it is.
// Never waits for a FIFO's writer.
int openInput(const char* name, std::FILE** stream, FileIdentity* identity);

// Opens `name` for writing in text mode into *stream, creating it if need
// be. An existing file is emptied only after it has been shown not to be
// `input`; when it is, or when it cannot be used, nothing is changed.
int openOutput(const char* name, const FileIdentity& input, std::FILE** stream);
