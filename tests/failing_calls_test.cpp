// SPDX-License-Identifier: MIT
// pelgen-palette when the disk fails under it: each system call that puts
// an output on the disk (write, fsync, close, and the rename or link that
// gives the new file its name) fails in turn, through the failing-calls
// shim preloaded into the program. Whatever fails, the command says so
// with the call's error and status 2, the older output keeps its bytes and
// its mode, and nothing new is left in the folder. What a disk merely
// cannot do (sync on some file systems) and what the kernel asks to be
// tried again (an interrupted or short write) still gives the whole output.
//
// pelgen and pelgen-run are not run here: pelgen writes its C file in
// place, and pelgen-run is linked statically, so that no preloaded library
// reaches it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "support/bmpfile.h"
#include "support/run.h"

namespace {

const std::string kOlderOutput = "an older, good output\n";
constexpr mode_t kOlderMode = 0640;  // not what a new file gets, so that a lost mode shows
const std::string kPaletteHex = "000000\n";

// A command that writes, onto the output it names.
struct Writer {
    std::string name;
    std::vector<std::string> args;
    std::string output;
};

const std::vector<Writer>& writers() {
    static const std::vector<Writer> all = {
        {"remap", {"remap", "pic.bmp", "pal.hex", "out.bmp"}, "out.bmp"},
        {"export", {"export", "pal.hex", "out.c", "game"}, "out.c"},
        // The build step: a picture pelgen reads as it stands goes on byte for byte.
        {"prepare", {"prepare", "pic.bmp", "own", "out.bmp"}, "out.bmp"},
    };
    return all;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class FailingCalls : public ::testing::Test {
protected:
    void SetUp() override {
        if (testingWindowsBuild()) GTEST_SKIP() << "the shim is preloaded by Linux's dynamic loader";
        picture = encode(sampleImage(320, 240));
    }
    // A folder with the inputs, and the older output when `replacing`.
    void fill(const TempDir& dir, const Writer& writer, bool replacing) const {
        writeFile(dir.file("pic.bmp"), picture);
        writeFile(dir.file("pal.hex"), kPaletteHex);
        if (replacing) {
            writeFile(dir.file(writer.output), kOlderOutput);
            ASSERT_EQ(chmod(dir.file(writer.output).c_str(), kOlderMode), 0);
        }
    }
    RunResult run(const TempDir& dir, const Writer& writer, const std::string& failing, std::size_t shortWrites = 0) {
        RunOptions options(dir.path());
        options.failingCalls = failing;
        options.shortWrites = shortWrites;
        return runPaletteTool(writer.args, options);
    }
    Bytes picture;
};

// How the disk fails, and the words the user is told.
struct Failure {
    std::string calls;          // PELGEN_FAIL
    std::size_t shortWrites;    // PELGEN_SHORT_WRITES
    std::string error;
};

TEST_F(FailingCalls, EachFailingCallKeepsTheOlderOutputAndLeavesNothingBehind) {
    const Failure failures[] = {
        {"fsync:EIO", 0, "Input/output error"},
        {"write:ENOSPC", 0, "No space left on device"},
        // A disk that fills in the middle of the file: two pieces go in,
        // then the next write fails.
        {"write:ENOSPC:3", 256, "No space left on device"},
        // NFS reports a full quota when the file is closed.
        {"close:EDQUOT", 0, "Disk quota exceeded"},
        // Whichever call gives the finished file its name.
        {"rename+link:EIO", 0, "Input/output error"},
    };
    for (const Failure& failure : failures) {
        for (const bool replacing : {false, true}) {
            for (const Writer& writer : writers()) {
                SCOPED_TRACE(writer.name + (replacing ? " replacing " : " making ") + writer.output + ", " +
                             failure.calls + " failing");
                TempDir dir;
                fill(dir, writer, replacing);
                const auto before = dir.snapshot();
                const RunResult r = run(dir, writer, failure.calls, failure.shortWrites);
                EXPECT_EQ(r.err, "pelgen-palette: can not write " + writer.output + ": " + failure.error + "\n");
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.status, 2);
                EXPECT_EQ(dir.snapshot(), before) << "an input or the older output changed, or something was left";
                if (replacing) {
                    EXPECT_EQ(modeOf(dir.file(writer.output)), kOlderMode);
                }
            }
        }
    }
}

TEST_F(FailingCalls, WhatCanBeToleratedOrTriedAgainStillWritesTheWholeOutput) {
    // What each command writes and says where nothing fails.
    std::map<std::string, RunResult> expected;
    std::map<std::string, std::string> expectedOutput;
    std::map<std::string, mode_t> newMode;
    for (const Writer& writer : writers()) {
        TempDir dir;
        fill(dir, writer, false);
        expected[writer.name] = run(dir, writer, "");
        ASSERT_EQ(expected[writer.name].status, 0) << writer.name << ": " << expected[writer.name].err;
        expectedOutput[writer.name] = readText(dir.file(writer.output));
        newMode[writer.name] = modeOf(dir.file(writer.output));
    }
    const Failure tolerated[] = {
        // File systems that can not sync (some FUSE ones) say so in one of these.
        {"fsync:EINVAL", 0, ""},
        {"fsync:ENOSYS", 0, ""},
        {"fsync:ENOTSUP", 0, ""},
        // A signal that came during the write: it is made again.
        {"write:EINTR:1", 0, ""},
        // A write that takes only some of the bytes: the rest follows.
        {"", 100, ""},
    };
    for (const Failure& failure : tolerated) {
        for (const bool replacing : {false, true}) {
            for (const Writer& writer : writers()) {
                SCOPED_TRACE(writer.name + (replacing ? " replacing " : " making ") + writer.output + ", " +
                             (failure.calls.empty() ? "short writes" : failure.calls + " failing"));
                TempDir dir;
                fill(dir, writer, replacing);
                auto after = dir.snapshot();
                after[writer.output] = "file " + expectedOutput[writer.name];
                const RunResult r = run(dir, writer, failure.calls, failure.shortWrites);
                EXPECT_EQ(r.err, expected[writer.name].err);
                EXPECT_EQ(r.out, expected[writer.name].out);
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(dir.snapshot(), after) << "the output is not the whole one, or something else changed";
                EXPECT_EQ(modeOf(dir.file(writer.output)), replacing ? kOlderMode : newMode[writer.name]);
            }
        }
    }
}

}  // namespace
