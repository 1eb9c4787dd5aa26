// SPDX-License-Identifier: MIT
// pelgen-palette keeps the user's files whatever the machine does around a
// run: an output swapped for a link to the input, a full disk or device, a
// file size limit, FIFOs, a console pipe that closes, and names that are one
// file on exFAT or through an overlay. remap and export write a whole new
// file or leave the old one exactly as it was; nothing they did not create
// is ever removed; every failure says so with status 2.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/bmpfile.h"
#include "support/mounts.h"
#include "support/run.h"

namespace {

namespace fs = std::filesystem;

#define POSIX_ONLY() \
    if (testingWindowsBuild()) GTEST_SKIP() << "a POSIX facility"

const std::string kOlderOutput = "an older, good output\n";

// The palette all the tests remap to: every colour of the sample picture's
// table is black.
const std::string kBlackHex = "000000\n";

class PaletteFiles : public ::testing::Test {
protected:
    void SetUp() override {
        picture = encode(sampleImage(320, 240));
        writeFile(dir.file("pic.bmp"), picture);
        writeFile(dir.file("pal.hex"), kBlackHex);
    }
    RunResult run(const std::vector<std::string>& args, RunOptions options = {}) {
        if (options.dir == ".") options.dir = dir.path();
        return runPaletteTool(args, options);
    }
    // The inputs must come out as they went in.
    void expectInputsKept() {
        EXPECT_EQ(readFile(dir.file("pic.bmp")), picture) << "the picture changed";
        EXPECT_EQ(readText(dir.file("pal.hex")), kBlackHex) << "the palette changed";
    }
    TempDir dir;
    Bytes picture;
};

// The two commands that write, each onto `out`.
std::vector<std::vector<std::string>> writers(const std::string& out) {
    return {{"remap", "pic.bmp", "pal.hex", out}, {"export", "pal.hex", out, "game"}};
}

TEST_F(PaletteFiles, AnOutputSwappedWithALinkToAnInputNeverChangesIt) {
    POSIX_ONLY();
    // Someone who can rename files in the output's folder swaps out.bmp
    // between a plain file and a link to the input being read, as fast as
    // they can, while the tool runs again and again.
    const struct {
        std::vector<std::string> args;
        std::string target;
    } cases[] = {
        {{"remap", "pic.bmp", "pal.hex", "out.bmp"}, "pic.bmp"},
        {{"export", "pal.hex", "out.bmp", "game"}, "pal.hex"},
    };
    const int runs = std::getenv("PELGEN_TEST_WRAPPER") != nullptr ? 20 : 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const std::string link = dir.file("link.tmp");
        const std::string plain = dir.file("plain.tmp");
        const std::string out = dir.file("out.bmp");
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            while (!stop) {
                if (symlink(c.target.c_str(), link.c_str()) == 0) rename(link.c_str(), out.c_str());
                const int fd = open(plain.c_str(), O_WRONLY | O_CREAT, 0644);
                if (fd >= 0) close(fd);
                rename(plain.c_str(), out.c_str());
            }
        });
        for (int i = 0; i < runs && !HasFailure(); ++i) {
            const RunResult r = run(c.args);
            if (r.status != 0) {
                EXPECT_EQ(r.status, 2);
                EXPECT_EQ(r.err, "pelgen-palette: out.bmp is also an input; nothing was written\n");
            }
            expectInputsKept();
        }
        stop = true;
        swapper.join();
    }
}

TEST_F(PaletteFiles, FailedWritesKeepTheOlderOutputAndLeaveNothingBehind) {
    POSIX_ONLY();
    REQUIRE_TOOL(canMount(), "root, to mount a file system");
    // A disk with room for the older output and not much more.
    TmpfsMount disk(dir, "disk", 64);
    REQUIRE_MOUNT(disk, "a tmpfs mount");
    const std::string older = disk.path() + "/out.bmp";
    writeFile(older, kOlderOutput);
    writeFile(disk.path() + "/filler", Bytes(40 * 1024, 0));
    const auto diskBefore = TempDir::snapshotOf(disk.path());
    {
        SCOPED_TRACE("a full disk");
        const RunResult r = run({"remap", "pic.bmp", "pal.hex", older});
        EXPECT_EQ(r.err, "pelgen-palette: can not write " + older + ": No space left on device\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(TempDir::snapshotOf(disk.path()), diskBefore);
    }
    {
        SCOPED_TRACE("ulimit -f 8");
        RunOptions limited;
        limited.fileSizeLimit = 8192;
        writeFile(dir.file("out.bmp"), kOlderOutput);
        const auto before = dir.snapshot();
        const RunResult r = run({"remap", "pic.bmp", "pal.hex", "out.bmp"}, limited);
        EXPECT_EQ(r.err, "pelgen-palette: can not write out.bmp: File too large\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(dir.snapshot(), before);
    }
    expectInputsKept();
}

// A read-only output is refused, as a write through it would be, though the
// rename could replace it.
TEST_F(PaletteFiles, AReadOnlyOutputIsKept) {
    POSIX_ONLY();
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // reachable, and writable, when run as nobody
    for (const char* name : {"out.bmp", "out.c"}) {
        writeFile(dir.file(name), kOlderOutput);
        ASSERT_EQ(chmod(dir.file(name).c_str(), 0444), 0);
    }
    const auto before = dir.snapshot();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"remap", "pic.bmp", "pal.hex", "out.bmp"}, {"export", "pal.hex", "out.c", "game"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = run(args, RunOptions(dir.path(), true));
        EXPECT_EQ(r.err, "pelgen-palette: can not write " + args[args[0] == "export" ? 2 : 3] + ": Permission denied\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(dir.snapshot(), before);
    }
    for (const char* name : {"out.bmp", "out.c"}) {
        struct stat info {};
        ASSERT_EQ(stat(dir.file(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0444u) << name;
    }
}

TEST_F(PaletteFiles, DevicesAreWrittenInPlaceAndNeverRemoved) {
    POSIX_ONLY();
    for (const auto& args : writers("/dev/null")) {
        SCOPED_TRACE(args[0] + " to /dev/null");
        const RunResult r = run(args);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    REQUIRE_TOOL(canMount(), "root, to make a device node");
    // A node of the full device in the user's own folder: a failed write
    // must not unlink it.
    ASSERT_EQ(mknod(dir.file("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    for (const auto& args : writers("full")) {
        SCOPED_TRACE(args[0] + " to a full device");
        const RunResult r = run(args);
        EXPECT_EQ(r.err, "pelgen-palette: can not write full: No space left on device\n");
        EXPECT_EQ(r.status, 2);
        struct stat st {};
        ASSERT_EQ(lstat(dir.file("full").c_str(), &st), 0) << "the device node was removed";
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    expectInputsKept();
}

TEST_F(PaletteFiles, FifosAreRefusedAtOnce) {
    POSIX_ONLY();
    for (const char* fifo : {"pic.fifo", "pal.fifo", "out.fifo"}) {
        ASSERT_EQ(mkfifo(dir.file(fifo).c_str(), 0644), 0);
    }
    const std::string notAFile = ": it is a pipe, FIFO or device, not a file\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"show", "pic.fifo"}, "pelgen-palette: can not read pic.fifo" + notAFile},
        {{"check", "pic.bmp", "pal.fifo"}, "pelgen-palette: can not read pal.fifo" + notAFile},
        {{"remap", "pic.fifo", "pal.hex", "out.bmp"}, "pelgen-palette: can not read pic.fifo" + notAFile},
        {{"export", "pal.fifo", "out.c", "game"}, "pelgen-palette: can not read pal.fifo" + notAFile},
        {{"remap", "pic.bmp", "pal.hex", "out.fifo"}, "pelgen-palette: can not write out.fifo: it is a FIFO that nobody reads\n"},
        {{"export", "pal.hex", "out.fifo", "game"}, "pelgen-palette: can not write out.fifo: it is a FIFO that nobody reads\n"},
    };
    const auto before = dir.snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// A file larger than the largest picture is refused before it is read:
// these claim 144 MiB and a terabyte and hold nothing (sparse files).
TEST_F(PaletteFiles, FilesTooLargeForAnyPictureAreNotRead) {
    const std::uint64_t limit = 16777216ull * 8 + (16ull << 20);
    for (const std::uint64_t size : {limit + 1, std::uint64_t{1} << 40}) {
        SCOPED_TRACE(size);
        const std::string name = dir.file("huge.png");
        {
            std::ofstream(name, std::ios::binary).put('\x89');
        }
        std::error_code failed;
        fs::resize_file(name, size, failed);
        if (failed) GTEST_SKIP() << "this file system holds no sparse file of " << size << " bytes";
        const std::string tooLarge = " is larger than any picture pelgen-palette reads (" + std::to_string(limit) + " bytes)\n";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"show", "huge.png"}, {"check", "pic.bmp", "huge.png"},
              {"remap", "huge.png", "own", "out.bmp"}}) {
            const RunResult r = run(args);
            EXPECT_EQ(r.err, "pelgen-palette: huge.png" + tooLarge);
            EXPECT_EQ(r.status, 2);
            EXPECT_FALSE(fileExists(dir.file("out.bmp")));
        }
    }
}

TEST_F(PaletteFiles, AConsolePipeThatClosesIsAFailureNotASignal) {
    POSIX_ONLY();
    // pelgen-palette show pic.bmp | true
    writeFile(dir.file("white.hex"), std::string("FFFFFF\n"));
    RunOptions broken;
    broken.brokenStdout = true;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"show", "pic.bmp"},
                                                 std::vector<std::string>{"check", "pic.bmp", "white.hex"},
                                                 std::vector<std::string>{"--help"},
                                                 std::vector<std::string>{"--version"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = run(args, broken);
        EXPECT_EQ(r.err, "pelgen-palette: can not write standard output: Broken pipe\n");
        EXPECT_EQ(r.status, 2);
    }
}

// Standard output by any of its names, and links to them: the bytes go
// down the descriptor the program was given, and no name is renamed over
// (as root, /dev/stdout itself was replaced by a regular file). What remap
// says goes to standard error then, so the output holds the BMP alone.
TEST_F(PaletteFiles, TheProcesssOwnStreamsAreWrittenThroughNeverRenamedOver) {
    POSIX_ONLY();
    ASSERT_EQ(symlink("/dev/stdout", dir.file("to-dev-stdout").c_str()), 0);
    ASSERT_EQ(symlink("/proc/self/fd/1", dir.file("to-fd-1").c_str()), 0);
    writeFile(dir.file("seven.hex"), std::string("000000\n0000AA\n00AA00\n00AAAA\nAA0000\nAA00AA\nAA5500\n"));
    // What each command writes to a file of its own, and says.
    const RunResult exported = run({"export", "pal.hex", "exported.c", "game"});
    const RunResult remapped = run({"remap", "--nearest", "pic.bmp", "seven.hex", "remapped.bmp"});
    ASSERT_EQ(exported.status, 0);
    ASSERT_EQ(remapped.status, 0);
    ASSERT_NE(remapped.out, "");
    const std::string exportedC = readText(dir.file("exported.c"));
    const Bytes remappedBmp = readFile(dir.file("remapped.bmp"));
    // As root, a program that renamed over /dev/stdout would break it for
    // the whole machine: it is put back at once, and the test fails.
    struct stat devStdout {};
    ASSERT_EQ(lstat("/dev/stdout", &devStdout), 0);
    ASSERT_TRUE(S_ISLNK(devStdout.st_mode));
    const auto devStdoutKept = [&]() {
        struct stat now {};
        if (lstat("/dev/stdout", &now) == 0 && S_ISLNK(now.st_mode)) return true;
        unlink("/dev/stdout");
        EXPECT_EQ(symlink("/proc/self/fd/1", "/dev/stdout"), 0);
        return false;
    };

    const std::string captured = dir.file("captured");
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "to-dev-stdout", "to-fd-1"}) {
        for (const bool append : {false, true}) {
            SCOPED_TRACE(name + (append ? " >> captured" : " > captured"));
            const std::string before = append ? "kept\n" : "";
            writeFile(captured, before);
            RunOptions toFile;
            toFile.stdoutFile = captured;
            toFile.stdoutAppend = append;
            const RunResult e = run({"export", "pal.hex", name, "game"}, toFile);
            ASSERT_TRUE(devStdoutKept()) << "/dev/stdout was replaced";
            EXPECT_EQ(e.err, "");
            EXPECT_EQ(e.status, 0);
            EXPECT_EQ(readText(captured), before + exportedC);

            writeFile(captured, before);
            const RunResult r = run({"remap", "--nearest", "pic.bmp", "seven.hex", name}, toFile);
            ASSERT_TRUE(devStdoutKept()) << "/dev/stdout was replaced";
            EXPECT_EQ(r.err, remapped.out.substr(0, remapped.out.find('\n') + 1)) << "said on standard error";
            EXPECT_EQ(r.status, 0);
            Bytes expected(before.begin(), before.end());
            expected.insert(expected.end(), remappedBmp.begin(), remappedBmp.end());
            EXPECT_EQ(readFile(captured), expected);
        }
        // Down a pipe too.
        const RunResult piped = run({"export", "pal.hex", name, "game"});
        EXPECT_EQ(piped.out, exportedC);
        EXPECT_EQ(piped.status, 0);
    }
    struct stat st {};
    ASSERT_EQ(lstat(dir.file("to-dev-stdout").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was renamed over";
    ASSERT_EQ(lstat(dir.file("to-fd-1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was renamed over";
    expectInputsKept();
}

// A command whose result is for standard output, with standard output
// closed: refused before any work (the missing picture is not even read),
// not written to nowhere with status 0. A result that is a file is written.
TEST_F(PaletteFiles, AClosedStandardOutputIsRefusedBeforeAnyWork) {
    POSIX_ONLY();
    RunOptions closed;
    closed.closed = {1};
    const std::string refusal = "pelgen-palette: can not write standard output: Bad file descriptor\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", "missing.png"}, {"check", "missing.png", "vga"}, {"view", "missing.png"},
          {"view", "--text", "pic.bmp"}, {"export", "vga", "/dev/stdout", "game"}, {"--help"}, {"--version"},
          {"remap", "pic.bmp", "pal.hex", "/dev/stdout"}}) {
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        const RunResult r = run(args, closed);
        EXPECT_EQ(r.err, refusal);
        EXPECT_EQ(r.status, 2);
    }
    const RunResult written = run({"remap", "pic.bmp", "pal.hex", "out.bmp"}, closed);
    EXPECT_EQ(written.err, "");
    EXPECT_EQ(written.status, 0);
    EXPECT_TRUE(fileExists(dir.file("out.bmp")));
    const RunResult exported = run({"export", "pal.hex", "out.c", "game"}, closed);
    EXPECT_EQ(exported.status, 0);
    EXPECT_TRUE(fileExists(dir.file("out.c")));
    expectInputsKept();
}

// A replaced output keeps its owner and group where the program may set
// them (as root); where it may not, the new file is the user's own. Its
// permissions are kept either way.
TEST_F(PaletteFiles, AReplacedOutputKeepsItsOwnerWhereItMay) {
    POSIX_ONLY();
    REQUIRE_TOOL(canMount(), "root, to give files to another user");
    constexpr uid_t kNobody = 65534;
    const struct {
        const char* name;
        uid_t owner;
        gid_t group;
        bool asNobody;
        uid_t ownerAfter;
        gid_t groupAfter;
    } cases[] = {
        {"nobody's file replaced by root", kNobody, kNobody, false, kNobody, kNobody},
        {"root's file, nobody's group, replaced by root", 0, kNobody, false, 0, kNobody},
        {"root's file replaced by nobody", 0, 0, true, kNobody, kNobody},
    };
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& args : writers("owned.out")) {
            SCOPED_TRACE(args[0]);
            writeFile(dir.file("owned.out"), kOlderOutput);
            ASSERT_EQ(chown(dir.file("owned.out").c_str(), c.owner, c.group), 0);
            ASSERT_EQ(chmod(dir.file("owned.out").c_str(), 0666), 0);
            const RunResult r = run(args, RunOptions(dir.path(), c.asNobody));
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            struct stat st {};
            ASSERT_EQ(stat(dir.file("owned.out").c_str(), &st), 0);
            EXPECT_NE(readText(dir.file("owned.out")), kOlderOutput);
            EXPECT_EQ(st.st_uid, c.ownerAfter);
            EXPECT_EQ(st.st_gid, c.groupAfter);
            EXPECT_EQ(st.st_mode & 07777, 0666u);
        }
    }
    expectInputsKept();
}

// Names and file contents in messages show no control character: an
// escape sequence in a name, in a C file's array name, as raw C1 bytes or
// invalid UTF-8 comes out as '?'; ordinary UTF-8 as it is.
TEST_F(PaletteFiles, NoControlCharacterOfANameOrFileReachesTheTerminal) {
    // Windows keeps control characters out of file names.
    const std::string evil = "a\x1B]52;c;ZWNobw==\x07\xC2\x9B\x9B\xFF" "\xC3\xA9.png";
    const std::string shown = "a?]52;c;ZWNobw==????\xC3\xA9.png";
    if (!testingWindowsBuild()) writeFile(dir.file(evil), std::string("not a picture at all\n"));
    // A C file whose array name holds an escape: both of view's refusals
    // that name it.
    writeFile(dir.file("evil.c"), std::string("#include \"bitmaps.h\"\nconst static unsigned char PLX_raw_x\x1B]0;t\x07[] = {\n"
                                              "1, 2};\nconst BitmapData PX_x\x1B]0;t\x07 = {\n4, 2, \n PLX_raw_x\x1B]0;t\x07 }; \n"));
    writeFile(dir.file("evil2.c"), std::string("#include \"bitmaps.h\"\nconst static unsigned char PLX_raw_y\x1B]0;t\x07[] = {\n"
                                               "1, 2};\nconst BitmapData PX_other = {\n"));
    // Windows takes no such name at all.
    const std::string reason = testingWindowsBuild() ? "Invalid argument" : "No such file or directory";
    const struct {
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {{"show", evil}, "pelgen-palette: " + shown + " is a text file; pelgen-palette reads PNG, BMP, GIF and Aseprite\n", 1},
        {{"check", "missing\x1B[31m.png", "vga"}, "pelgen-palette: can not read missing?[31m.png: " + reason + "\n", 2},
        {{"remap", "pic.bmp", "pal.hex", "no\x1B[1m/out.bmp"}, "pelgen-palette: can not write no?[1m/out.bmp: " + reason + "\n", 2},
        {{"view", "evil.c", "vga"}, "pelgen-palette: evil.c: not a C file as pelgen writes it: PX_x?]0;t? is 4 by 2, which "
                                    "takes 4 values, but PLX_raw_x?]0;t? holds 2\n", 2},
        {{"view", "evil2.c", "vga"}, "pelgen-palette: evil2.c:4: not a C file as pelgen writes it: expected const "
                                     "BitmapData PX_y?]0;t? = {, not \"const BitmapData PX_othe...\"\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        if (testingWindowsBuild() && c.args[1] == evil) continue;
        const RunResult r = run(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST_F(PaletteFiles, SpellingsOfOneFileOnExfatAreOneFile) {
    POSIX_ONLY();
    REQUIRE_TOOL(canMountFuse(), "root and /dev/fuse, to mount exFAT");
    ExfatMount stick(dir, "stick");
    REQUIRE_MOUNT(stick, "an exFAT mount (Debian: exfat-fuse, exfatprogs, a loop device)");
    const std::string cafe = "caf\xC3\xA9";
    const std::string upper = "CAF\xC3\x89";
    writeFile(stick.path() + "/" + cafe + ".bmp", picture);
    writeFile(stick.path() + "/" + cafe + ".hex", kBlackHex);
    const auto before = TempDir::snapshotOf(stick.path());
    const struct {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"remap", cafe + ".bmp", cafe + ".hex", upper + ".BMP"}, upper + ".BMP"},
        {{"remap", cafe + ".bmp", cafe + ".hex", "Caf\xC3\xA9.Bmp"}, "Caf\xC3\xA9.Bmp"},
        {{"remap", cafe + ".bmp", cafe + ".hex", upper + ".HEX"}, upper + ".HEX"},
        {{"export", cafe + ".hex", upper + ".HEX", "game"}, upper + ".HEX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const RunResult r = run(c.args, {stick.path()});
        EXPECT_EQ(r.err, "pelgen-palette: " + c.output + " is also an input; nothing was written\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(TempDir::snapshotOf(stick.path()), before);
    }
}

TEST_F(PaletteFiles, AnOverlaysTwoViewsOfOneFileAreOneFile) {
    POSIX_ONLY();
    REQUIRE_TOOL(canMount(), "root, to mount a file system");
    writeFile(dir.file("lower/pic.bmp"), picture);
    writeFile(dir.file("lower/pal.hex"), kBlackHex);
    OverlayMount overlay(dir, "lower", "merged");
    REQUIRE_MOUNT(overlay, "an overlay mount");
    const auto before = TempDir::snapshotOf(dir.file("lower"));
    const struct {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"remap", "merged/pic.bmp", "merged/pal.hex", "lower/pic.bmp"}, "lower/pic.bmp"},
        {{"remap", "lower/pic.bmp", "lower/pal.hex", "merged/pic.bmp"}, "merged/pic.bmp"},
        {{"export", "merged/pal.hex", "lower/pal.hex", "game"}, "lower/pal.hex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " onto " + c.output);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.err, "pelgen-palette: " + c.output + " is also an input; nothing was written\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(TempDir::snapshotOf(dir.file("lower")), before);
    }
}

// After a copy-up the merged file and the upper folder's are one file with
// two devices and two inode numbers: remap onto either, from the other, is
// refused (it was replaced with status 0).
TEST_F(PaletteFiles, AnOverlaysMergedFileAndItsUpperFileAreOneFile) {
    POSIX_ONLY();
    REQUIRE_TOOL(canMount(), "root, to mount a file system");
    writeFile(dir.file("lower/pic.bmp"), picture);
    OverlayMount overlay(dir, "lower", "merged");
    REQUIRE_MOUNT(overlay, "an overlay mount");
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("merged/pic.bmp").c_str(), nullptr, 0), 0);
    const auto before = TempDir::snapshotOf(dir.file("merged.upper"));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"merged.upper/pic.bmp", "merged/pic.bmp"},
                                                 std::vector<std::string>{"merged/pic.bmp", "merged.upper/pic.bmp"}}) {
        SCOPED_TRACE(args[0] + " onto " + args[1]);
        const RunResult r = run({"remap", args[0], "pal.hex", args[1]});
        EXPECT_EQ(r.err, "pelgen-palette: " + args[1] + " is also an input; nothing was written\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(TempDir::snapshotOf(dir.file("merged.upper")), before);
    }
}

// In a folder deeper than the longest path the system takes, the spellings
// of one file on exFAT are still one file.
TEST_F(PaletteFiles, SpellingsOfOneFileOnExfatAreOneFileAtAnyDepth) {
    POSIX_ONLY();
    REQUIRE_TOOL(canMountFuse(), "root and /dev/fuse, to mount exFAT");
    ExfatMount stick(dir, "stick");
    REQUIRE_MOUNT(stick, "an exFAT mount (Debian: exfat-fuse, exfatprogs, a loop device)");
    const DeepFolder deep(stick.path());
    ASSERT_TRUE(deep.made());
    const std::string cafe = "Caf\xC3\xA9.bmp";
    ASSERT_TRUE(deep.write(cafe, picture));
    ASSERT_TRUE(deep.write("pal.hex", Bytes(kBlackHex.begin(), kBlackHex.end())));
    const RunResult r = run({"remap", cafe, "pal.hex", "CAF\xC3\x89.BMP"}, {deep.path()});
    EXPECT_EQ(r.err, "pelgen-palette: CAF\xC3\x89.BMP is also an input; nothing was written\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(deep.read(cafe), picture) << "the picture was replaced";
}

}  // namespace
