// SPDX-License-Identifier: MIT
// The C file the built binary writes, and every way a conversion can end,
// end to end: console bytes, exit status, the output file's bytes, and the
// input left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/run.h"

namespace {

const std::string kProceeding = "\nProceeding to Convert.\n\n";
const std::string kComplete = "\n Conversion complete";

// These lines stand before the first pixel value, and they are also all that remains in the output
// when the pixel data ends early.
std::string openingLines(const std::string& root) {
    return "#include \"bitmaps.h\"\nconst static unsigned char PLX_raw_" + root + "[] = {\n";
}

// GoogleTest builds a new fixture for each test, so each has its own folder. Several conversions
// within one test share that folder, and what one leaves behind is there for the next.
class Conversion : public ::testing::Test {
protected:
    // A missing output and an empty one are different results: a refused size leaves an empty
    // file, while a file that could not be created leaves no value here.
    struct Outcome {
        RunResult run;
        std::optional<std::string> output;  // nothing when no output file exists
    };

    // Runs `pelgen in.bmp <outName>` in the test's folder on these bytes.
    Outcome convert(const Bytes& file, const std::string& outName = "out.c",
                    bool unprivileged = false) {
        writeFile(dir.file("in.bmp"), file);
        Outcome o{runPelgen({"in.bmp", outName}, {dir.path(), unprivileged}), std::nullopt};
        EXPECT_EQ(o.run.err, "") << "pelgen writes nothing to standard error";
        EXPECT_EQ(readFile(dir.file("in.bmp")), file) << "the input must never change";
        const std::string path = hostPath(outName);
        struct stat st {};
        // Only a regular file counts as output. A folder of that name, or a device such as
        // /dev/full, leaves `output` without a value.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) o.output = readOutput(path);
        return o;
    }

    // Where the output named on the command line is. On Windows a backslash
    // separates folders.
    std::string hostPath(std::string outName) const {
        // Turns dir\x.y.c into dir/x.y.c, the place where the test finds the file that the Windows
        // build wrote.
        if (testingWindowsBuild()) std::replace(outName.begin(), outName.end(), '\\', '/');
        return outName[0] == '/' ? outName : dir.file(outName);
    }

    // The console text up to the conversion's own, for this file.
    static std::string upToConversion(const Bytes& file) {
        return expectedReport(reportOf("in.bmp", file)) + kProceeding;
    }

    TempDir dir;
};

TEST_F(Conversion, FourByTwoExampleByteForByte) {
    // Bottom row 0x12 0x3F, then the top row 0xF0 0x0A, each padded with two zeros.
    const Bytes file = encode(withPixelData(4, 2, {0x12, 0x3F, 0x00, 0x00, 0xF0, 0x0A, 0x00, 0x00}));
    const Outcome o = convert(file, "pic.c");
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.out, upToConversion(file) + kComplete);
    // The file's second row comes out first. Each half of a byte is shifted on its own: 0xF0
    // becomes 0x01 = 1, 0x0A becomes 0x1B = 27, 0x12 becomes 0x23 = 35 and 0x3F becomes 0x40 = 64.
    // A comma follows every value but the image's last, and padding is not written.
    EXPECT_EQ(o.output,
              "#include \"bitmaps.h\"\n"
              "const static unsigned char PLX_raw_pic[] = {\n"
              "1, 27, \n"
              "\n"
              "\n"
              "35, 64\n"
              "\n"
              "\n"
              "};\n"
              "const BitmapData PX_pic = {\n"
              "4, 2, \n"
              " PLX_raw_pic }; \n");
}

struct GoldenCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    Bytes pixelData;
    std::string outName;
    std::string output;
};

TEST_F(Conversion, LineBreaksAndValuesOfSmallImages) {
    const std::string descriptor24 = "};\nconst BitmapData PX_dir\\x = {\n24, 1, \n PLX_raw_dir\\x }; \n";
    // Every row ends with three line breaks, so 0 by 3 gives nine and no value. At width 22 the
    // row has exactly 11 values: the break after the eleventh comes on top of those three, making
    // four, and no comma precedes it because it is the image's last value. At width 24 the twelfth
    // value starts a new line.
    const GoldenCase cases[] = {
        {"24 by 1: a row's first line holds 11 values", 24, 1,
         {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B}, "dir\\x.y.c",
         openingLines("dir\\x") + "17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, \n28\n\n\n" + descriptor24},
        {"22 by 1: the last value stands right before the line break", 22, 1,
         {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x00}, "out.c",
         openingLines("out") + "17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27\n\n\n\n" +
             "};\nconst BitmapData PX_out = {\n22, 1, \n PLX_raw_out }; \n"},
        {"2 by 1: one value, three padding bytes", 2, 1, {0xFF, 0x00, 0x00, 0x00}, "out.c",
         openingLines("out") + "0\n\n\n};\nconst BitmapData PX_out = {\n2, 1, \n PLX_raw_out }; \n"},
        {"0 by 3: three row ends only", 0, 3, {}, "out.c",
         openingLines("out") + "\n\n\n\n\n\n\n\n\n};\nconst BitmapData PX_out = {\n0, 3, \n PLX_raw_out }; \n"},
        {"0xFF, 0x00 and 0x12 become 0, 17 and 35", 6, 1, {0xFF, 0x00, 0x12, 0x00}, "out",
         openingLines("out") + "0, 17, 35\n\n\n};\nconst BitmapData PX_out = {\n6, 1, \n PLX_raw_out }; \n"},
        {"a name starting with '.' gives an empty root", 2, 1, {0x00, 0x00, 0x00, 0x00}, ".c",
         openingLines("") + "17\n\n\n};\nconst BitmapData PX_ = {\n2, 1, \n PLX_raw_ }; \n"},
    };
    // Elsewhere a backslash is an ordinary character in a file name, and no folder is needed.
    if (testingWindowsBuild()) mkdir(dir.file("dir").c_str(), 0755);  // dir\x.y.c is a path there
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = encode(withPixelData(c.width, c.height, c.pixelData));
        const Outcome o = convert(file, c.outName);
        EXPECT_EQ(o.run.status, 0);
        EXPECT_EQ(o.run.out, upToConversion(file) + kComplete);
        EXPECT_EQ(o.output, c.output);
        // Several cases write out.c; removing it keeps one case's output from being taken for the
        // next one's.
        unlink(hostPath(c.outName).c_str());
    }
}

TEST_F(Conversion, AgreesWithThePairByPairLayoutAtManySizes) {
    // Both 320 by 240 and 2 by 19200 fill the limit of 38400 bytes exactly, and 22 by 3490 stays
    // ten below it. The remaining sizes vary the number of values in a row, from none through 31
    // at width 62 up to 8188 at width 16376.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
        {4, 1},  {20, 2},   {40, 2},    {42, 3},     {60, 1},   {62, 2},
        {8, 7},  {18, 5},   {320, 240}, {16376, 1},  {16376, 4}, {2, 19200},
        {22, 3490}, {0, 32767}, {2, 32767},
    };
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " by " + std::to_string(height));
        const Bytes file = encode(sampleImage(width, height));
        const Outcome o = convert(file);
        EXPECT_EQ(o.run.status, 0);
        EXPECT_EQ(o.run.out, upToConversion(file) + kComplete);
        // Ends the test here if there is no output, since the next lines dereference the optional.
        ASSERT_TRUE(o.output.has_value());
        // Compared inside EXPECT_TRUE so that a mismatch prints 200 characters and not two whole
        // texts of up to 38400 values.
        EXPECT_TRUE(*o.output == expectedCText("out", width, height, samplePixel))
            << "output differs; first bytes: " << o.output->substr(0, 200);
    }
}

TEST_F(Conversion, PixelsAreReadFromWhereTheHeaderSays) {
    BmpFile atZero = sampleImage(20, 3);  // the headers themselves become pixels
    // Three rows of 10 pixel bytes and 2 padding bytes are 36 bytes, all within the 54 bytes of
    // headers. Byte 22, the height's low byte, then falls on the second row's padding and is
    // reported as non-zero, so this test leaves the console text unchecked.
    atZero.bfOffBits = 0;
    BmpFile late = sampleImage(20, 3);
    late.palette.resize(64 + 37, 0x77);   // a gap after the palette
    // The pixels start at 155, behind the 37 filler bytes; a reader that assumed the usual 118
    // would take 0x77 for pixels.
    late.bfOffBits = 14 + 40 + 64 + 37;
    BmpFile longHeader = sampleImage(20, 3);
    longHeader.biSize = 124;
    longHeader.infoTail = Bytes(124 - 40, 0x5A);
    BmpFile coreSized = sampleImage(20, 3);
    coreSized.biSize = 12;  // taken on trust; only the offset matters
    for (const BmpFile& bmp : {atZero, late, longHeader, coreSized}) {
        const Bytes file = encode(bmp);
        const Outcome o = convert(file);
        EXPECT_EQ(o.run.status, 0);
        // The expected pixels come from the encoded bytes, because samplePixel does not describe
        // headers that are read as pixels.
        EXPECT_EQ(o.output, expectedCText("out", 20, 3, pixelsOf(file)));
    }
}

TEST_F(Conversion, NonZeroPaddingIsReportedPerByteAndTheOutputCompleted) {
    // One pixel byte and three padding bytes make a row. The padding is 01 00 02 and then 00 00
    // 03, so three bytes are non-zero and the message appears three times, with no line break
    // between. The values are 0x34 to 0x45 = 69 for the top row and 0x12 to 0x23 = 35 below it.
    const Bytes file = encode(withPixelData(2, 2, {0x12, 0x01, 0x00, 0x02, 0x34, 0x00, 0x00, 0x03}));
    const Outcome o = convert(file);
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.out, upToConversion(file) + "EOL non-zeroEOL non-zeroEOL non-zero" + kComplete);
    EXPECT_EQ(o.output, openingLines("out") + "69, \n\n\n35\n\n\n" +
                            "};\nconst BitmapData PX_out = {\n2, 2, \n PLX_raw_out }; \n");
}

struct FailureCase {
    const char* name;
    Bytes file;
    std::string message;                // what follows "Proceeding to Convert."
    std::optional<std::string> output;  // the output file as left behind
};

// Drops bytes from the end, where the pixel data lies. `dropped` must not exceed the encoded size,
// or the unsigned subtraction would wrap.
Bytes cut(const BmpFile& bmp, std::size_t dropped) {
    const Bytes file = encode(bmp);
    return truncated(file, file.size() - dropped);
}

// Takes the image by value, so the caller's copy keeps its offset.
BmpFile withOffset(BmpFile bmp, std::uint32_t offset) {
    bmp.bfOffBits = offset;
    return bmp;
}

TEST_F(Conversion, RefusalsAndEarlyEndsLeaveWhatWasWritten) {
    const BmpFile dirtyPadding = withPixelData(4, 1, {0x11, 0x22, 0x05});  // padding cut after one non-zero byte
    const std::string opening = openingLines("out");
    // A refused size leaves an empty file, an early end leaves the opening lines without a single
    // value: the image's top row is the last in the file, so all rows are loaded before any is
    // written. The 4 by 2 sample has 8 bytes of pixel data. Cutting 3 leaves one row and one pixel
    // byte of the next; cutting 1 leaves the last row short of one padding byte. An offset of
    // 0xFFFFFFF0 must not turn into -16 in a signed type.
    const FailureCase cases[] = {
        {"odd width", encode(claimingSize(3, 2)),
         "Sorry, but I can not handle conversion unless the width is an even number", ""},
        {"odd width in full 32 bits", encode(claimingSize(0xFFFFFFFF, 0)),
         "Sorry, but I can not handle conversion unless the width is an even number", ""},
        {"too wide", encode(claimingSize(16378, 1)),
         "Sorry, but I can not handle a width of 16378 (at most 16376)\n", ""},
        {"far too wide", encode(claimingSize(0xFFFFFFFE, 1)),
         "Sorry, but I can not handle a width of 4294967294 (at most 16376)\n", ""},
        {"height 0", encode(claimingSize(4, 0)),
         "Sorry, but I can not handle a height of 0 (1 to 32767; top-down BMPs are not handled)\n", ""},
        {"height 32768", encode(claimingSize(2, 32768)),
         "Sorry, but I can not handle a height of 32768 (1 to 32767; top-down BMPs are not handled)\n",
         ""},
        {"top-down, height -2", encode(claimingSize(4, 0xFFFFFFFE)),
         "Sorry, but I can not handle a height of 4294967294 (1 to 32767; top-down BMPs are not "
         "handled)\n",
         ""},
        {"38401 bytes of pixels", encode(claimingSize(22, 3491)),
         "Sorry, but I can not handle 22 by 3491: more than 38400 bytes of pixels\n", ""},
        {"cut inside the pixels", cut(sampleImage(4, 2), 3), "Unxpectd EOF", opening},
        {"cut inside the padding", cut(sampleImage(4, 2), 1), "Unxpectd EOF at end of line", opening},
        {"no pixel data at all", cut(sampleImage(4, 2), 8), "Unxpectd EOF", opening},
        {"non-zero padding, then the end", encode(dirtyPadding),
         "EOL non-zeroUnxpectd EOF at end of line", opening},
        {"offset past the end", encode(withOffset(sampleImage(4, 2), 1000000)), "Unxpectd EOF", opening},
        {"offset near 2^32", encode(withOffset(sampleImage(4, 2), 0xFFFFFFF0)), "Unxpectd EOF", opening},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each case, so that the empty output of a refusal proves the old text was
        // removed.
        writeFile(dir.file("out.c"), std::string("an older file that must be replaced\n"));
        const Outcome o = convert(c.file);
        EXPECT_EQ(o.run.out, upToConversion(c.file) + c.message);
        EXPECT_EQ(o.run.status, 255);
        EXPECT_EQ(o.output, c.output);
    }
}

TEST_F(Conversion, EmptyImageNeedsNoPixelBytes) {
    // A row of width 0 has neither pixels nor padding, so nothing is read and the offset beyond
    // the end does not matter. The nine line breaks are three for each of the three rows.
    const Bytes file = encode(withOffset(claimingSize(0, 3), 0xFFFFFFF0));
    const Outcome o = convert(file);
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.output, openingLines("out") + std::string(9, '\n') +
                            "};\nconst BitmapData PX_out = {\n0, 3, \n PLX_raw_out }; \n");
}

TEST_F(Conversion, ReplacesAnExistingOutputFile) {
    // Far longer than the new output, so old text left behind its end would show.
    writeFile(dir.file("out.c"), std::string(100000, 'x'));
    const Bytes file = encode(sampleImage(8, 2));
    const Outcome o = convert(file);
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.output, expectedCText("out", 8, 2, samplePixel));
}

TEST_F(Conversion, IdentifierRootOfAnyLength) {
    // The folder must exist beforehand: pelgen does not create it, as the nodir case below shows.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    // With ".x.c" the name has 254 characters, just within the 255 that common file systems allow
    // for one name.
    const std::string longRoot(250, 'a');
    const std::string nested = "sub/" + std::string(200, 'b');
    const Bytes file = encode(sampleImage(4, 1));
    for (const std::string& root : {longRoot, nested}) {
        const Outcome o = convert(file, root + ".x.c");
        EXPECT_EQ(o.run.status, 0);
        EXPECT_EQ(o.output, expectedCText(root, 4, 1, samplePixel));
    }
}

TEST_F(Conversion, OutputThatCannotBeWrittenIsReportedNotCompleted) {
    ASSERT_EQ(mkdir(dir.file("readonly").c_str(), 0555), 0);
    ASSERT_EQ(mkdir(dir.file("folder.c").c_str(), 0755), 0);
    // Permission bits do not hold back root, so the program runs as another user, who must also be
    // able to write here; otherwise the cases would fail for the wrong reason.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // reachable when run as nobody
    const Bytes file = encode(sampleImage(320, 240));
    // Written before the first snapshot. convert writes the same bytes again, so the input does
    // not show up as a change when the snapshots are compared.
    writeFile(dir.file("in.bmp"), file);
    const struct {
        std::string outName;
        std::string message;  // with the POSIX error text
        bool onWindows;       // whether the Windows build meets the same failure
    } cases[] = {
        {"nodir/out.c", "can not create output file nodir/out.c: No such file or directory\n", true},
        {"folder.c", "can not create output file folder.c: Is a directory\n", true},
        {"readonly/out.c", "can not create output file readonly/out.c: Permission denied\n", false},
        {"/dev/full", "can not write output file /dev/full: No space left on device\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outName);
        if (testingWindowsBuild() && !c.onWindows) continue;
        const auto before = dir.snapshot();
        const Outcome o = convert(file, c.outName, /*unprivileged=*/!testingWindowsBuild());
        if (testingWindowsBuild()) {
            // The C runtime words its reasons in its own way.
            const std::string start = upToConversion(file) + c.message.substr(0, c.message.find(": ") + 2);
            EXPECT_EQ(o.run.out.substr(0, start.size()), start);
            EXPECT_EQ(o.run.out.back(), '\n');
        } else {
            EXPECT_EQ(o.run.out, upToConversion(file) + c.message);
        }
        EXPECT_EQ(o.run.status, 255);
        // A failed conversion must leave nothing new in the folder, not even an empty file.
        EXPECT_EQ(dir.snapshot(), before);
        EXPECT_FALSE(fileExists(dir.file("readonly/out.c")));
    }
}

}  // namespace
