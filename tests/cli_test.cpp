// SPDX-License-Identifier: MIT
// The built binary's command line, header report and verdicts, end to end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/run.h"

namespace {

using Args = std::vector<std::string>;

// Compared with the whole of standard output, so the closing newline counts and nothing may be
// printed before or after it.
const std::string kSameName = "input and output can not have the same name\n";

// A folder holding one valid input, a.bmp, that every test checks is
// left exactly as it was.
class Cli : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test and calls this first, so no test sees
    // another's files. The bytes are kept in input because run() compares the file on disk with
    // them later.
    void SetUp() override {
        input = encode(sampleImage(4, 2));
        writeFile(dir.file("a.bmp"), input);
    }
    // Every test goes through here, so the two checks below hold for each run of the program. They
    // are EXPECTs because an ASSERT can not be used in a function that returns a value, and so the
    // caller still gets the result after a failure.
    RunResult run(const Args& args, bool unprivileged = false) {
        RunResult r = runPelgen(args, {dir.path(), unprivileged});
        EXPECT_EQ(r.err, "") << "pelgen writes nothing to standard error";
        EXPECT_EQ(readFile(dir.file("a.bmp")), input) << "the input must never change";
        return r;
    }
    TempDir dir;
    Bytes input;
};

TEST_F(Cli, WrongArgumentCountPrintsUsageAndTouchesNothing) {
    // Taken once, before the loop: a file left behind by one case also fails the cases after it.
    const auto before = dir.snapshot();
    // None, one and three arguments, on either side of the two that the program takes.
    for (const Args& args : {Args{}, Args{"a.bmp"}, Args{"a.bmp", "b.c", "c.c"}}) {
        SCOPED_TRACE(args.size());
        const RunResult r = run(args);
        EXPECT_EQ(r.out, kUsageLine);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(dir.snapshot(), before);
    }
}

TEST_F(Cli, RefusesOneFileUnderTwoNames) {
    // A relative target is resolved from the link's own folder, so link.c leads to the a.bmp
    // beside it. Both links are made before the snapshot and so belong to the state that must not
    // change.
    ASSERT_EQ(symlink("a.bmp", dir.file("link.c").c_str()), 0);
    // A hard link is a second name for the same file with no path to follow, so comparing names,
    // even resolved ones, does not reveal it; the identity of the file does.
    ASSERT_EQ(link(dir.file("a.bmp").c_str(), dir.file("hard.c").c_str()), 0);
    const auto before = dir.snapshot();
    const Args cases[] = {
        {"a.bmp", "a.bmp"},
        {"missing.bmp", "missing.bmp"},  // equal names are refused before any file is opened
        {"./a.bmp", "a.bmp"},
        {"a.bmp", "./a.bmp"},
        {"a.bmp", dir.file("a.bmp")},
        {"a.bmp", "link.c"},
        {"link.c", "a.bmp"},
        {"a.bmp", "hard.c"},
    };
    for (const Args& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const RunResult r = run(args);
        EXPECT_EQ(r.out, kSameName);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(dir.snapshot(), before);
    }
}

TEST_F(Cli, InputThatCannotBeOpenedIsNamedAndNothingIsCreated) {
    ASSERT_EQ(mkdir(dir.file("folder.bmp").c_str(), 0755), 0);
    writeFile(dir.file("locked.bmp"), input);
    ASSERT_EQ(chmod(dir.file("locked.bmp").c_str(), 0), 0);
    // The open mode also lets that user create files here, so a missing out.c is not merely the
    // folder refusing it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // reachable when run as nobody
    const struct {
        std::string name;
        std::string reason;  // the POSIX error text
        bool onWindows;      // whether the Windows build meets the same failure
    } cases[] = {
        {"missing.bmp", "No such file or directory", true},
        {"folder.bmp", "Is a directory", true},
        {"a.bmp/x.bmp", "Not a directory", true},
        {"locked.bmp", "Permission denied", false},  // permissions are POSIX ones
    };
    const auto before = dir.snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (testingWindowsBuild() && !c.onWindows) continue;
        // Root ignores permission bits: without the unprivileged run, a suite started as root
        // could open locked.bmp in spite of its mode 0.
        const RunResult r = run({c.name, "out.c"}, /*unprivileged=*/!testingWindowsBuild());
        const std::string line = "can not open input file " + c.name + ": ";
        if (testingWindowsBuild()) {
            // The C runtime words its reasons in its own way.
            EXPECT_EQ(r.out.substr(0, line.size()), line);
            EXPECT_EQ(r.out.back(), '\n');
        } else {
            EXPECT_EQ(r.out, line + c.reason + "\n");
        }
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(dir.snapshot(), before);
    }
}

TEST_F(Cli, ReportOfTheLargestImageThenConversion) {
    // A row of 320 pixels at 4 bits is 160 bytes, and 240 rows make 38400, exactly the limit named
    // in the refusal of larger images further down.
    writeFile(dir.file("pic.bmp"), encode(sampleImage(320, 240)));
    const RunResult r = run({"pic.bmp", "pic.c"});
    // Spelled out in full, not built with expectedReport as in the later tests, so the wording is
    // pinned here independently of that helper. No newline follows the last line.
    EXPECT_EQ(r.out,
              "\n"
              "FILE: pic.bmp\n"
              "Type of BMP: 16-Color\n"
              "Compression Scheme: NONE\n"
              "Structure Size: 38400\n"
              "Width: 320\n"
              "Height: 240\n"
              "Bits per pixel: 4\n"
              "Bitmap Bytes: 38400\n"
              "\n"
              "Proceeding to Convert.\n"
              "\n"
              "\n"
              " Conversion complete");
    EXPECT_EQ(r.status, 0);
}

// One header, the values its report must show and the text that must follow. The verdict also
// decides the expected exit status and whether out.c may exist.
struct ReportCase {
    const char* name;
    BmpFile bmp;
    ReportValues report;
    std::string verdict;
};

// Takes the header by value and returns the edited copy, so a case can alter one field inside the
// table's initializer.
template <typename Change>
BmpFile changed(BmpFile bmp, Change change) {
    change(bmp);
    return bmp;
}

// The defaults describe a 4 by 2 image at 4 bits: a row is 2 bytes, padded to 4, and two rows make
// 8. The other bit counts keep these sizes, as the report repeats what the header stores. The name
// must match the file that the tests write.
ReportValues values(std::string type, std::uint32_t bits, std::string compression = "NONE") {
    ReportValues v;
    v.file = "in.bmp";
    v.type = std::move(type);
    v.bits = bits;
    v.compression = std::move(compression);
    v.structureSize = 8;
    v.width = 4;
    v.height = 2;
    v.bitmapBytes = 8;
    return v;
}

TEST_F(Cli, ReportAndVerdictForEachKindOfHeader) {
    const std::string converts = "\nProceeding to Convert.\n\n\n Conversion complete";
    // In the wrapping case the report shows bfSize less the data offset in 32 unsigned bits. The
    // offset is 118 (14 and 40 bytes of headers, 64 of palette), so 100 - 118 = -18 appears as
    // 4294967278. The RLE8 case fails on both bit count and compression, which fixes the order of
    // the two checks.
    const ReportCase cases[] = {
        {"16 colours", withFormat(4), values("16-Color", 4), converts},
        {"monochrome", withFormat(1), values("Monochrome", 1), kNotSixteenColorVerdict},
        {"256 colours", withFormat(8), values("256-Color", 8), kNotSixteenColorVerdict},
        {"16 bits", withFormat(16), values("24-Bit RGB", 16), kNotSixteenColorVerdict},
        {"24 bits", withFormat(24), values("24-Bit RGB", 24), kNotSixteenColorVerdict},
        {"32 bits", withFormat(32), values("24-Bit RGB", 32), kNotSixteenColorVerdict},
        {"bit count 0", withFormat(0), values("24-Bit RGB", 0), kNotSixteenColorVerdict},
        {"RLE4", withFormat(4, 2), values("16-Color", 4, "2"), kCompressedVerdict},
        {"RLE8 8-bit: compression wins", withFormat(8, 1), values("256-Color", 8, "1"), kCompressedVerdict},
        {"compression field in full", withFormat(4, 0x80000003), values("16-Color", 4, "2147483651"),
         kCompressedVerdict},
        {"no BM signature", changed(withFormat(4), [](BmpFile& b) { b.bfType = 0; }),
         values("16-Color", 4), converts},
        {"no image size stored", changed(withFormat(4), [](BmpFile& b) { b.biSizeImage = 0; }),
         [] { ReportValues v = values("16-Color", 4); v.bitmapBytes = 0; return v; }(), converts},
        {"file size below the data offset wraps",
         changed(withFormat(8), [](BmpFile& b) { b.bfSize = 100; }),
         [] { ReportValues v = values("256-Color", 8); v.structureSize = 4294967278u; return v; }(),
         kNotSixteenColorVerdict},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("in.bmp"), encode(c.bmp));
        const RunResult r = run({"in.bmp", "out.c"});
        EXPECT_EQ(r.out, expectedReport(c.report) + c.verdict);
        const bool refused = c.verdict != converts;
        EXPECT_EQ(r.status, refused ? 255 : 0);
        EXPECT_EQ(fileExists(dir.file("out.c")), !refused);
        // Otherwise the output of one conversion would still be there when a later, refused case
        // checks that none was made. For refused cases there is nothing to remove, and the failure
        // is ignored.
        unlink(dir.file("out.c").c_str());
    }
}

TEST_F(Cli, ReportShowsThirtyTwoBitFieldsWhole) {
    // A 512 by 256 image (65536 bytes) and a top-down one with height -240:
    // the report shows what the header holds, then the range is refused.
    BmpFile big = claimingSize(512, 256);
    // 65536 is the first value that does not fit in 16 bits: cut to that width it would be
    // reported as 0.
    big.biSizeImage = 65536;
    // As an unsigned 32-bit number -240 is 4294967296 - 240 = 4294967056, the height that both the
    // report and the refusal print.
    BmpFile topDown = claimingSize(320, static_cast<std::uint32_t>(-240));
    topDown.biSizeImage = 38400;

    ReportValues bigReport = values("16-Color", 4);
    bigReport.width = 512;
    bigReport.height = 256;
    bigReport.bitmapBytes = 65536;
    ReportValues topDownReport = values("16-Color", 4);
    topDownReport.width = 320;
    topDownReport.height = 4294967056u;
    topDownReport.bitmapBytes = 38400;

    // The size is refused only after this line is printed, so these headers pass the checks on bit
    // count and compression first.
    const std::string proceeding = "\nProceeding to Convert.\n\n";
    const std::pair<BmpFile, std::string> cases[] = {
        {big, expectedReport(bigReport) + proceeding +
                  "Sorry, but I can not handle 512 by 256: more than 38400 bytes of pixels\n"},
        {topDown, expectedReport(topDownReport) + proceeding +
                      "Sorry, but I can not handle a height of 4294967056 (1 to 32767; "
                      "top-down BMPs are not handled)\n"},
    };
    for (const auto& [bmp, console] : cases) {
        writeFile(dir.file("in.bmp"), encode(bmp));
        const RunResult r = run({"in.bmp", "out.c"});
        EXPECT_EQ(r.out, console);
        EXPECT_EQ(r.status, 255);
    }
}

TEST_F(Cli, TwentyByteFileReportsZerosForWhatIsMissing) {
    Bytes bytes = encode(sampleImage(320, 240));
    // Twenty bytes hold the 14-byte file header, the 4-byte biSize and half of biWidth. 320 is
    // 0x0140, which fits in those two low bytes, so the width survives while the fields after it
    // read as zero.
    bytes.resize(20);
    writeFile(dir.file("in.bmp"), bytes);
    const RunResult r = run({"in.bmp", "out.c"});
    ReportValues v;
    v.file = "in.bmp";
    v.type = "24-Bit RGB";
    // Worked out from the header's own fields, so it stays 38400 although the file now ends after
    // 20 bytes.
    v.structureSize = 38400;  // bfSize and bfOffBits are both present
    v.width = 320;            // its two low bytes are present
    v.bits = 0;
    EXPECT_EQ(r.out, expectedReport(v) + kNotSixteenColorVerdict);
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(fileExists(dir.file("out.c")));
}

}  // namespace
