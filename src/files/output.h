// SPDX-License-Identifier: MIT
// Writing a whole output file so that the user's files survive anything:
// the new bytes go into a temporary file in the output's folder, which is
// flushed and closed with every error checked and only then renamed over
// the output. Until that rename the older output stays exactly as it was;
// after a failure the temporary file is gone again. An output that is, or
// has become during the run, one of the inputs is refused, and since the
// rename replaces a name (a link too) rather than writing through it, no
// input can change even when a name is swapped at the last moment.
//
// An output that is not a file is written in place: a device (/dev/null,
// a terminal) or a FIFO that someone reads. A FIFO that nobody reads is
// refused at once rather than waited on.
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
    IsInput,    // the output is one of the inputs: nothing was written
    NoReader,   // a FIFO that nobody reads
    Failed,     // `error` holds errno
};

typedef struct tagWriteResult {
    WriteOutcome outcome;
    int error;
} WriteResult;

// The two moments a swapped name could strike, for tests to act in.
enum class WriteStage {
    TemporaryWritten,  // the new bytes are complete beside the output
    Checked,           // the output was shown to be none of the inputs
};

// Writes `bytes` as the whole of `name`; with `text` set, line breaks
// become the platform's line ends. `stage`, when given, is called at each
// stage of a write that goes through a temporary file.
WriteResult writeWholeFile(const std::string& name, const std::string& bytes, bool text,
                           const std::vector<InputFile>& inputs,
                           const std::function<void(WriteStage)>& stage = {});
