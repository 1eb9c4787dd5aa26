// SPDX-License-Identifier: MIT
// Writing a whole output file so that the user's files survive anything:
// the new bytes go into a temporary file in the output's folder, which is
// flushed with every error checked and only then takes the output's name.
// Until then the older output stays exactly as it was; after a failure, or
// an interrupt, the temporary file is gone again. An output that is, or has
// become during the run, one of the inputs is refused, and since the
// rename replaces a name (a link too) rather than writing through it, no
// input can change even when a name is swapped at the last moment.
//
// On Linux the temporary file has no name while it is written (O_TMPFILE),
// so that not even SIGKILL can leave it behind: a new output is that file
// linked under its name; an output that exists is replaced by linking it
// under a temporary name and renaming that over the output, a window of
// microseconds. Where the file system has no unnamed files (exFAT through
// FUSE, overlays before Linux 6.6) the temporary file is named from the
// start. Either way it is made, written and removed through the folder
// opened at the start, wherever that folder is moved meanwhile. A file
// replaced keeps its permissions, and its owner and group where the
// process may set them.
//
// An output that is not a file is written in place: a device (/dev/null,
// a terminal), a FIFO that someone reads, or one of the process's own
// descriptors (/dev/stdout, /proc/self/fd/N), down which the bytes go as
// they are. A FIFO that nobody reads is refused at once rather than
// waited on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "files/files.h"

// An input the output must never be: its name and the file it was when read.
typedef struct tagInputFile {
    std::string name;
    FileIdentity identity;
} InputFile;

enum class WriteOutcome {
    Written,
    IsInput,    // the output is one of the inputs (`input`): nothing was written
    Undecided,  // whether it is the input `input` could not be told (`error` says why): nothing was written
    NoReader,   // a FIFO that nobody reads
    Failed,     // `error` holds errno
};

typedef struct tagWriteResult {
    WriteOutcome outcome;
    int error;
    std::string input;
} WriteResult;

// The kind of temporary file a write goes through: unnamed where the file
// system has them; Named forces the named one that others fall back on
// (for the tests of that fallback).
enum class TemporaryKind { Unnamed, Named };

// The moments a test acts in: the first moment an interrupt could leave
// something behind, and the two a swapped name could strike.
enum class WriteStage {
    Started,           // the temporary file exists, nothing written to it yet
    TemporaryWritten,  // the new bytes are complete beside the output
    Checked,           // the output was shown to be none of the inputs
};

// Writes `bytes` as the whole of `name`; with `text` set, line breaks
// become the platform's line ends. `stage`, when given, is called at each
// stage of a write that goes through a temporary file.
WriteResult writeWholeFile(const std::string& name, const std::string& bytes, bool text,
                           const std::vector<InputFile>& inputs,
                           const std::function<void(WriteStage)>& stage = {},
                           TemporaryKind temporaryKind = TemporaryKind::Unnamed);

// One file of a set written together: its name within the set's folder.
typedef struct tagOutputFile {
    std::string name;
    std::string bytes;
    bool text = false;  // line breaks become the platform's line ends
} OutputFile;

typedef struct tagSetWriteResult {
    WriteOutcome outcome = WriteOutcome::Written;
    int error = 0;
    std::string file;   // the file it failed on (its path); "" for the folder itself
    std::string input;  // IsInput, Undecided: the input it is, or may be
    // A failure once the files had started to take their names: those
    // that already had (their paths), each now the new file. Empty for any
    // earlier failure, which leaves the folder as it was.
    std::vector<std::string> renamed;
} SetWriteResult;

// Writes a set of files into one folder, all or nothing: the folder is
// made when missing (one level); each file goes into a temporary file of
// its own there, and only when every one is written and flushed, and none
// is an input, does each take its name in turn. A failure before that
// leaves the folder as it was, removing the folder too when it was made
// here; an interrupt then takes every temporary file away. A file that
// stands where one is to go and is no file (a folder, a device) is
// refused before anything is written, as is one its owner made read-only.
SetWriteResult writeFileSet(const std::string& folder, const std::vector<OutputFile>& files,
                            const std::vector<InputFile>& inputs);

// The path of a file in a folder, as the texts name it.
std::string pathInFolder(const std::string& folder, const std::string& name);

// A path's file name, without its folders (or, on Windows, its drive).
std::string fileNameOf(const std::string& path);

// Whether `name` is where the program's standard output goes: one of the
// names of its descriptor 1, or the file, pipe or socket it writes to.
// The program's other text then goes to standard error.
bool outputIsStandardOutput(const std::string& name);
