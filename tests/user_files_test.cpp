// SPDX-License-Identifier: MIT
// The user's files survive whatever the machine does around a run: a
// case-insensitive file system, a name swapped to the input mid-run, a file
// size limit, a console or output pipe that closes, closed standard
// descriptors, a FIFO for a file, a device name on Windows. Every failure is
// reported with a line of its own and status 255; nothing is ever silent.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/mounts.h"
#include "support/run.h"

namespace {

const std::string kSameName = "input and output can not have the same name\n";
const std::string kProceeding = "\nProceeding to Convert.\n\n";
const std::string kComplete = "\n Conversion complete";

#define POSIX_ONLY() \
    if (testingWindowsBuild()) GTEST_SKIP() << "a POSIX facility"

class UserFiles : public ::testing::Test {
protected:
    void SetUp() override {
        input = encode(sampleImage(320, 240));
        writeFile(dir.file("in.bmp"), input);
    }
    // Runs pelgen in the test's folder; the input must come out unchanged.
    RunResult run(const std::vector<std::string>& args, RunOptions options = {}) {
        options.dir = dir.path();
        RunResult r = runPelgen(args, options);
        EXPECT_EQ(readFile(dir.file("in.bmp")), input) << "the input must never change";
        return r;
    }
    std::string upToConversion() const { return expectedReport(reportOf("in.bmp", input)) + kProceeding; }
    std::string convertedText(const std::string& root) const {
        return expectedCText(root, 320, 240, samplePixel);
    }
    TempDir dir;
    Bytes input;
};

TEST_F(UserFiles, TwoEntriesThatDifferOnlyInCaseAreTwoFiles) {
    POSIX_ONLY();
    // Here the file system tells case apart: in.bmp and IN.BMP are two
    // entries of the folder, so the second is an output like any other.
    writeFile(dir.file("IN.BMP"), std::string("another file"));
    const RunResult converted = run({"in.bmp", "IN.BMP"});
    EXPECT_EQ(converted.out, upToConversion() + kComplete);
    EXPECT_EQ(converted.status, 0);
    EXPECT_EQ(readOutput(dir.file("IN.BMP")), convertedText("IN"));
}

TEST_F(UserFiles, SpellingsOfOneFileOnExfatNeverLoseThePicture) {
    POSIX_ONLY();
    REQUIRE_TOOL(canMountFuse(), "root and /dev/fuse, to mount exFAT");
    ExfatMount stick(dir, "stick");
    REQUIRE_MOUNT(stick, "an exFAT mount (Debian: exfat-fuse, exfatprogs, a loop device)");

    const std::string cafe = "caf\xC3\xA9.bmp";
    for (const std::string& name : {std::string("pic.bmp"), cafe}) {
        writeFile(stick.path() + "/" + name, input);
    }
    struct stat lower {};
    struct stat upper {};
    ASSERT_EQ(stat((stick.path() + "/pic.bmp").c_str(), &lower), 0);
    ASSERT_EQ(stat((stick.path() + "/PIC.BMP").c_str(), &upper), 0) << "the mount ignores case";
    EXPECT_NE(lower.st_ino, upper.st_ino) << "each spelling has an inode of its own";

    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"pic.bmp", "PIC.BMP"},
        {"pic.bmp", "Pic.bmp"},
        {"pic.bmp", "./PIC.bmp"},
        {"pic.bmp", stick.path() + "/pic.BMP"},
        {"PIC.BMP", "pIC.bmp"},
        {cafe, "CAF\xC3\x89.BMP"},
        {cafe, "caf\xC3\x89.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in + " to " + c.out);
        const RunResult r = runPelgen({c.in, c.out}, {stick.path()});
        EXPECT_EQ(r.out, kSameName);
        EXPECT_EQ(r.status, 255);
        ASSERT_EQ(readFile(stick.path() + "/pic.bmp"), input) << "the picture was damaged";
        ASSERT_EQ(readFile(stick.path() + "/" + cafe), input) << "the picture was damaged";
    }
    // The input may be named in any case; a new output is made as usual.
    const RunResult r = runPelgen({"PIC.BMP", "pic.c"}, {stick.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readOutput(stick.path() + "/pic.c"), convertedText("pic"));
    EXPECT_EQ(readFile(stick.path() + "/pic.bmp"), input);
}

// A current folder nested deeper than the longest path the system takes
// (4096 bytes): its absolute path can not be had, and the look-alike test
// must not need it.
TEST_F(UserFiles, SpellingsOfOneFileOnExfatAreOneFileAtAnyDepth) {
    POSIX_ONLY();
    REQUIRE_TOOL(canMountFuse(), "root and /dev/fuse, to mount exFAT");
    ExfatMount stick(dir, "stick");
    REQUIRE_MOUNT(stick, "an exFAT mount (Debian: exfat-fuse, exfatprogs, a loop device)");
    const DeepFolder deep(stick.path());
    ASSERT_TRUE(deep.made());
    const std::string cafe = "Caf\xC3\xA9.bmp";
    ASSERT_TRUE(deep.write(cafe, input));
    const RunResult r = runPelgen({cafe, "CAF\xC3\x89.BMP"}, {deep.path()});
    EXPECT_EQ(r.out, kSameName);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(deep.read(cafe), input) << "the picture was damaged";
}

// After a copy-up an overlay's merged file and the file in its upper folder
// are one file with two devices and two inode numbers; the lower file it
// shadows now is no output either. Both ways of giving an overlay its lower
// folders (a folder with a space in its name), as the table of mounts shows
// them.
TEST_F(UserFiles, AnOverlaysMergedFileAndItsUpperFileAreOneFile) {
    POSIX_ONLY();
    REQUIRE_TOOL(canMount(), "root, to mount a file system");
    for (const OverlaySyntax syntax : {OverlaySyntax::Colons, OverlaySyntax::OneOptionAFolder}) {
        SCOPED_TRACE(syntax == OverlaySyntax::Colons ? "lowerdir=a:b" : "lowerdir+=a,lowerdir+=b");
        TempDir here;
        writeFile(here.file("lower layer/pic.bmp"), input);
        OverlayMount overlay(here, "lower layer", "merged", syntax);
        REQUIRE_MOUNT(overlay, "an overlay mount (the new mount calls: Linux 6.8 or later)");
        // A copy-up: the file is now the upper folder's.
        ASSERT_EQ(utimensat(AT_FDCWD, here.file("merged/pic.bmp").c_str(), nullptr, 0), 0);
        struct stat merged {};
        struct stat upper {};
        ASSERT_EQ(stat(here.file("merged/pic.bmp").c_str(), &merged), 0);
        ASSERT_EQ(stat(here.file("merged.upper/pic.bmp").c_str(), &upper), 0);
        ASSERT_NE(merged.st_dev, upper.st_dev);
        EXPECT_NE(merged.st_ino, upper.st_ino) << "this overlay gives both views one inode number";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"merged.upper/pic.bmp", "merged/pic.bmp"},
              std::vector<std::string>{"merged/pic.bmp", "merged.upper/pic.bmp"},
              std::vector<std::string>{"merged/pic.bmp", "lower layer/pic.bmp"}}) {
            SCOPED_TRACE(args[0] + " to " + args[1]);
            const RunResult r = runPelgen(args, {here.path()});
            EXPECT_EQ(r.out, kSameName);
            EXPECT_EQ(r.status, 255);
            ASSERT_EQ(readFile(here.file("merged.upper/pic.bmp")), input) << "the picture was damaged";
            ASSERT_EQ(readFile(here.file("lower layer/pic.bmp")), input) << "the picture was damaged";
        }
    }
}

// The build step removes an earlier build's output when its first command
// fails, but never a file that a command reads: the upper folder's file is
// the merged one after a copy-up.
TEST_F(UserFiles, TheBuildStepKeepsAnOverlaysFileUnderItsOtherName) {
    POSIX_ONLY();
    REQUIRE_TOOL(canMount(), "root, to mount a file system");
    writeFile(dir.file("lower/pic.bmp"), input);
    OverlayMount overlay(dir, "lower", "merged");
    REQUIRE_MOUNT(overlay, "an overlay mount");
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("merged/pic.bmp").c_str(), nullptr, 0), 0);
    // pelgen-run is linked statically: not under the test's wrapper.
    const RunResult r = runProgram(PELGEN_RUN_EXE, {"--before", "false", "--", PELGEN_EXE, "merged.upper/pic.bmp",
                                                    "merged/pic.bmp"},
                                   {dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readFile(dir.file("merged/pic.bmp")), input) << "the picture was removed";
}

TEST_F(UserFiles, OneInodeNumberOnTwoDevicesIsTwoFiles) {
    POSIX_ONLY();
    REQUIRE_TOOL(canMountFuse(), "root and /dev/fuse, to mount exFAT");
    // Two sticks formatted alike number their first files alike.
    ExfatMount first(dir, "first");
    ExfatMount second(dir, "second");
    REQUIRE_MOUNT(first, "an exFAT mount (Debian: exfat-fuse, exfatprogs, a loop device)");
    REQUIRE_MOUNT(second, "a second exFAT mount");
    writeFile(first.path() + "/pic.bmp", input);
    writeFile(second.path() + "/pic.c", std::string("an older conversion"));
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(stat((first.path() + "/pic.bmp").c_str(), &a), 0);
    ASSERT_EQ(stat((second.path() + "/pic.c").c_str(), &b), 0);
    ASSERT_EQ(a.st_ino, b.st_ino) << "the two files must share an inode number for this test";
    ASSERT_NE(a.st_dev, b.st_dev);

    const std::string in = first.path() + "/pic.bmp";
    const RunResult r = runPelgen({in, "pic.c"}, {second.path()});
    EXPECT_EQ(r.out, expectedReport(reportOf(in, input)) + kProceeding + kComplete);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readOutput(second.path() + "/pic.c"), convertedText("pic"));
    EXPECT_EQ(readFile(in), input);
}

TEST_F(UserFiles, AnOverlaysTwoViewsOfOneFileAreOneFile) {
    POSIX_ONLY();
    REQUIRE_TOOL(canMount(), "root, to mount a file system");
    writeFile(dir.file("lower/pic.bmp"), input);
    OverlayMount overlay(dir, "lower", "merged");
    REQUIRE_MOUNT(overlay, "an overlay mount");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"merged/pic.bmp", "lower/pic.bmp"},
                                                 std::vector<std::string>{"lower/pic.bmp", "merged/pic.bmp"}}) {
        SCOPED_TRACE(args[0] + " to " + args[1]);
        const RunResult r = run(args);
        EXPECT_EQ(r.out, kSameName);
        EXPECT_EQ(r.status, 255);
        ASSERT_EQ(readFile(dir.file("lower/pic.bmp")), input) << "the picture was damaged";
    }
}

TEST_F(UserFiles, OutputSwappedWithALinkToTheInputNeverTruncatesIt) {
    POSIX_ONLY();
    // Someone who can rename files in the output's folder swaps out.c
    // between a plain file and a link to the input, as fast as they can,
    // while pelgen runs again and again.
    input = encode(sampleImage(8, 2));
    writeFile(dir.file("in.bmp"), input);
    const std::string link = dir.file("link.tmp");
    const std::string plain = dir.file("plain.tmp");
    const std::string out = dir.file("out.c");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) {
            if (symlink("in.bmp", link.c_str()) == 0) rename(link.c_str(), out.c_str());
            const int fd = open(plain.c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0) close(fd);
            rename(plain.c_str(), out.c_str());
        }
    });
    const int runs = std::getenv("PELGEN_TEST_WRAPPER") != nullptr ? 40 : 400;
    int refused = 0;
    for (int i = 0; i < runs; ++i) {
        const RunResult r = runPelgen({"in.bmp", "out.c"}, {dir.path()});
        if (readFile(dir.file("in.bmp")) != input) {
            ADD_FAILURE() << "run " << i << " changed the input";
            break;
        }
        // Refused before anything was read, refused once the output
        // turned out to be the input, or converted.
        if (r.status == 255) {
            EXPECT_TRUE(r.out == kSameName || r.out == upToConversion() + kSameName) << r.out;
            ++refused;
        } else {
            EXPECT_EQ(r.out, upToConversion() + kComplete);
            EXPECT_EQ(r.status, 0);
        }
    }
    stop = true;
    swapper.join();
    // How often the swap won the race is up to the scheduler; the window
    // itself is tested without one (OpenOutput.ANameThatBecameTheInputIsRefused).
    RecordProperty("refused", refused);
}

TEST_F(UserFiles, FileSizeLimitIsReportedNotFatal) {
    POSIX_ONLY();
    // ulimit -f 100: the C text (about 170 KB) does not fit.
    RunOptions limited;
    limited.fileSizeLimit = 100 * 1024;
    const RunResult r = run({"in.bmp", "out.c"}, limited);
    EXPECT_EQ(r.out, upToConversion() + "can not write output file out.c: File too large\n");
    EXPECT_EQ(r.status, 255);
}

// Every row's padding is non-zero: thousands of "EOL non-zero", far more
// console text than a pipe or a stdio buffer holds, printed while the
// output file is open.
constexpr std::uint32_t kTallHeight = 6000;
Bytes chattyPicture() {
    return encode(withPixelData(2, kTallHeight, packRows(2, kTallHeight, samplePixel, 0x77)));
}

TEST_F(UserFiles, ClosedConsolePipeDoesNotCostTheCFile) {
    POSIX_ONLY();
    // pelgen pic.bmp pic.c | head -n 3
    input = chattyPicture();
    writeFile(dir.file("in.bmp"), input);
    RunOptions broken;
    broken.brokenStdout = true;
    const RunResult r = run({"in.bmp", "out.c"}, broken);
    EXPECT_EQ(r.status, 0) << "a closed console is not the conversion's failure";
    EXPECT_TRUE(readOutput(dir.file("out.c")) == expectedCText("out", 2, kTallHeight, samplePixel));
}

TEST_F(UserFiles, OutputFifoWhoseReaderQuitsIsAFailedWrite) {
    POSIX_ONLY();
    const std::string fifo = dir.file("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // A reader that is there before pelgen starts, takes a few bytes and
    // goes (pelgen must not inherit its end).
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::thread reader([&] {
        char some[16];
        for (int wait = 0; wait < 20000; ++wait) {
            if (read(fd, some, sizeof some) > 0) break;
            usleep(1000);
        }
        close(fd);
    });
    const RunResult r = run({"in.bmp", "out.fifo"});
    reader.join();
    EXPECT_EQ(r.out, upToConversion() + "can not write output file out.fifo: Broken pipe\n");
    EXPECT_EQ(r.status, 255);
}

// With nobody reading, opening a FIFO would wait for ever.
TEST_F(UserFiles, OutputFifoThatNobodyReadsIsRefusedAtOnce) {
    POSIX_ONLY();
    ASSERT_EQ(mkfifo(dir.file("out.fifo").c_str(), 0644), 0);
    RunOptions bounded;
    bounded.deadlineSeconds = 20;
    const RunResult r = run({"in.bmp", "out.fifo"}, bounded);
    EXPECT_EQ(r.out, upToConversion() + "can not create output file out.fifo: it is a FIFO that nobody reads\n");
    EXPECT_EQ(r.status, 255);
}

// The output must not be the file pelgen's own console text goes to: the
// report would land in the C file, or a build log be emptied. Refused as
// the same name is, before anything is read. The null device and a
// terminal stay outputs like any other.
TEST_F(UserFiles, TheFileOfItsOwnStandardOutputOrErrorIsNoOutput) {
    POSIX_ONLY();
    const std::string log = dir.file("build.log");
    const std::string olderLog = "an earlier step's lines\n";
    const struct {
        const char* what;
        std::string out;
        bool stdoutToLog;  // else standard error goes to build.log
        bool append;
        std::string text;
    } cases[] = {
        {"pelgen in.bmp /dev/stderr 2>>build.log", "/dev/stderr", false, true,
         "output file /dev/stderr is also pelgen's standard error\n"},
        {"pelgen in.bmp build.log 2>>build.log", "build.log", false, true,
         "output file build.log is also pelgen's standard error\n"},
        {"pelgen in.bmp /dev/stdout >build.log", "/dev/stdout", true, false,
         "output file /dev/stdout is also pelgen's standard output\n"},
        {"pelgen in.bmp /proc/self/fd/1 >>build.log", "/proc/self/fd/1", true, true,
         "output file /proc/self/fd/1 is also pelgen's standard output\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(log, olderLog);
        RunOptions options;
        (c.stdoutToLog ? options.stdoutFile : options.stderrFile) = log;
        (c.stdoutToLog ? options.stdoutAppend : options.stderrAppend) = c.append;
        const RunResult r = run({"in.bmp", c.out}, options);
        EXPECT_EQ(r.status, 255);
        if (c.stdoutToLog) {
            EXPECT_EQ(readText(log), (c.append ? olderLog : "") + c.text);
        } else {
            EXPECT_EQ(r.out, c.text);
            EXPECT_EQ(readText(log), olderLog) << "the log was emptied";
        }
    }
    for (const std::string out : {"/dev/null", "/dev/stdout"}) {
        SCOPED_TRACE(out + " on a terminal");
        RunOptions terminal;
        terminal.terminalColumns = 80;
        const RunResult r = run({"in.bmp", out}, terminal);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Conversion complete"), std::string::npos);
    }
}

// A file made read-only for listing: two names whose files look alike can
// not be told apart there, and pelgen says so rather than guess.
TEST_F(UserFiles, LookAlikesThatCanNotBeToldApartAreRefusedWithTheReason) {
    POSIX_ONLY();
    REQUIRE_TOOL(canMount(), "root, to run as another user");
    ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0755), 0);
    for (const char* name : {"locked/A.bmp", "locked/a.bmp"}) {
        writeFile(dir.file(name), input);
        const timespec times[2] = {{1000, 0}, {1000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0), 0);
        ASSERT_EQ(chmod(dir.file(name).c_str(), 0666), 0);
    }
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0333), 0);  // no listing
    const RunResult r = runPelgen({"locked/A.bmp", "locked/a.bmp"}, RunOptions(dir.path(), true));
    EXPECT_EQ(r.out, "can not tell whether locked/A.bmp and locked/a.bmp are one file: Permission denied\n");
    EXPECT_EQ(r.status, 255);
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0755), 0);
    EXPECT_EQ(readFile(dir.file("locked/a.bmp")), input);
}

// Names and file contents reach the console without their control
// characters: the report's FILE line and the messages show '?' for them.
TEST_F(UserFiles, NoControlCharacterOfANameReachesTheConsole) {
    // Windows keeps control characters out of file names.
    if (!testingWindowsBuild()) {
        const std::string evil = "a\x1B]0;owned\x07\x9B" "2J\xFF.bmp";
        const std::string shown = "a?]0;owned??2J?.bmp";
        writeFile(dir.file(evil), input);
        const RunResult converted = run({evil, "out.c"});
        EXPECT_EQ(converted.out, expectedReport(reportOf(shown, input)) + kProceeding + kComplete);
        EXPECT_EQ(converted.status, 0);
    }
    // Windows takes no such name at all.
    const std::string reason = testingWindowsBuild() ? "Invalid argument" : "No such file or directory";
    const RunResult missing = run({"no\x1B[2J.bmp", "out.c"});
    EXPECT_EQ(missing.out, "can not open input file no?[2J.bmp: " + reason + "\n");
    const RunResult unwritable = run({"in.bmp", "no\x1B[2J/out.c"});
    EXPECT_EQ(unwritable.out, upToConversion() + "can not create output file no?[2J/out.c: " + reason + "\n");
    EXPECT_EQ(unwritable.status, 255);
}

TEST_F(UserFiles, ClosedStandardDescriptorsNeverReceiveConsoleText) {
    POSIX_ONLY();
    // pelgen <&- >&-: the files it opens must not become its console.
    input = chattyPicture();
    writeFile(dir.file("in.bmp"), input);
    // valgrind itself needs a standard error, so under a wrapper only the
    // first two are closed.
    std::vector<std::vector<int>> cases = {{0, 1}};
    if (std::getenv("PELGEN_TEST_WRAPPER") == nullptr) cases.push_back({0, 1, 2});
    for (const std::vector<int>& closed : cases) {
        SCOPED_TRACE(closed.size());
        RunOptions options;
        options.closed = closed;
        const RunResult r = run({"in.bmp", "out.c"}, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        const std::string text = readOutput(dir.file("out.c"));
        EXPECT_EQ(text.find("EOL non-zero"), std::string::npos) << "console text in the C file";
        EXPECT_TRUE(text == expectedCText("out", 2, kTallHeight, samplePixel));
    }
}

TEST_F(UserFiles, FifoAndDeviceInputsAreRefusedNotWaitedOn) {
    POSIX_ONLY();
    ASSERT_EQ(mkfifo(dir.file("in.fifo").c_str(), 0644), 0);
    const auto before = dir.snapshot();
    for (const std::string name : {"in.fifo", "/dev/zero", "/dev/null"}) {
        SCOPED_TRACE(name);
        const RunResult r = run({name, "out.c"});
        EXPECT_EQ(r.out, "can not open input file " + name + ": a pipe, FIFO or device can not be read twice\n");
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(dir.snapshot(), before) << "nothing is created";
    }
}

TEST_F(UserFiles, FullDiskIsReportedOnALineOfItsOwn) {
    POSIX_ONLY();
    // Small pictures: the text fits the tool's buffers, so only the final
    // flush and close can fail. After "EOL non-zero" the message starts on
    // a new line.
    const Bytes clean = encode(sampleImage(4, 2));
    const Bytes dirty = encode(withPixelData(2, 1, {0x12, 0x00, 0x09, 0x00}));
    const std::string full = "can not write output file /dev/full: No space left on device\n";
    const struct {
        Bytes file;
        std::string conversion;
    } cases[] = {
        {clean, full},
        {dirty, "EOL non-zero\n" + full},
    };
    for (const auto& c : cases) {
        writeFile(dir.file("pic.bmp"), c.file);
        const RunResult r = run({"pic.bmp", "/dev/full"});
        EXPECT_EQ(r.out, expectedReport(reportOf("pic.bmp", c.file)) + kProceeding + c.conversion);
        EXPECT_EQ(r.status, 255);
    }
}

TEST_F(UserFiles, WindowsDevicesAreRefusedBeforeAnythingIsWritten) {
    if (!testingWindowsBuild()) GTEST_SKIP() << "Windows device names";
    for (const std::string device : {"NUL", "nul.c", "CON", "AUX", "aux.c", "COM1", "LPT1"}) {
        SCOPED_TRACE(device);
        const RunResult r = run({"in.bmp", device});
        const std::string prefix = upToConversion() + "can not create output file " + device + ": ";
        EXPECT_EQ(r.out.substr(0, prefix.size()), prefix);
        EXPECT_EQ(r.out.find("Conversion complete"), std::string::npos);
        EXPECT_EQ(r.status, 255);
    }
}

}  // namespace
