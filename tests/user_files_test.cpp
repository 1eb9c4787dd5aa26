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
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        if (fd < 0) return;
        char some[16];
        [[maybe_unused]] const ssize_t n = read(fd, some, sizeof some);
        close(fd);
    });
    const RunResult r = run({"in.bmp", "out.fifo"});
    // Should pelgen never have opened it, let the reader go.
    const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) close(unblock);
    reader.join();
    EXPECT_EQ(r.out, upToConversion() + "can not write output file out.fifo: Broken pipe\n");
    EXPECT_EQ(r.status, 255);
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
