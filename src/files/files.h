// SPDX-License-Identifier: MIT
// How the tools open their files. The input is opened so that a pipe is
// refused rather than waited on, and its identity is kept; the output is
// opened without truncating it, compared with the open input, and emptied
// only when it is another file. No name is looked up twice, so nothing can
// be swapped between a check and the open it guards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "files/samefile.h"

// Which file an open stream reads or writes: device and inode on POSIX,
// volume serial number and file index on Windows, with the size, time and
// type that tell an overlay's two views of one file (see samefile.h).
typedef FileStatus FileIdentity;

bool sameIdentity(const FileIdentity& a, const FileIdentity& b);

// Which file a name reaches now, its links followed; false when none.
bool identityOfName(const char* name, FileIdentity* identity);

inline constexpr int kOpened = 0;
inline constexpr int kOpenFailed = 1;      // errno says why
inline constexpr int kOpenReadOnce = 2;    // a pipe, FIFO, socket or device: not a file to read
inline constexpr int kOpenIsInput = 3;     // the output turned out to be the input file
inline constexpr int kOpenNotAFile = 4;    // Windows: the output name is a device (NUL, CON, COM1, ...)
inline constexpr int kOpenIsStandardOutput = 6;  // the output is the file standard output writes to
inline constexpr int kOpenIsStandardError = 7;   // ... or standard error
inline constexpr int kOpenNoReader = 8;    // a FIFO that nobody reads

// Opens `name` for binary reading into *stream and tells which file it is.
// Never waits for a FIFO's writer: anything but a file (or, on POSIX, a
// folder, whose read then fails) is refused at once.
int openInput(const char* name, std::FILE** stream, FileIdentity* identity);

inline constexpr int kReadTooLarge = 5;    // larger than the reader's limit

// Reads a whole input file of at most `limit` bytes into `bytes`, opened
// as openInput opens it. Returns kOpened, or kOpenFailed (errno says why),
// kOpenReadOnce or kReadTooLarge.
int readWholeFile(const char* name, std::size_t limit, std::string& bytes, FileIdentity* identity);

// Opens `name` for writing in text mode into *stream, creating it if need
// be. An existing file is emptied only after it has been shown not to be
// `input`, nor the regular file that standard output or standard error
// writes to (the program's own messages would land in it, or empty it);
// when it is, or when it cannot be used, nothing is changed. A FIFO that
// nobody reads is refused at once rather than waited on.
int openOutput(const char* name, const FileIdentity& input, std::FILE** stream);

// 1 or 2 when `name` is the regular file that standard output or standard
// error writes to (pelgen out.c >> out.c); 0 otherwise. A terminal or the
// null device is no such file.
int standardStreamOf(const char* name);

// The process's own descriptor that `name` reaches, or -1: /dev/stdout,
// /dev/fd/N, /proc/self/fd/N and any link to them. Such a name is not a
// file to replace but a stream the program was given (Linux; elsewhere
// /dev/fd/N is a device and -1 is returned).
int descriptorOfName(const char* name);
