// SPDX-License-Identifier: MIT
// The conversion's pieces, called directly: the index shift, the range of
// images handled, the identifier root, reading the rows and writing text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bmp/bmpheaders.h"
#include "convert/ctext.h"
#include "convert/pixelrows.h"
#include "convert/processbmp.h"
#include "support/bmpfile.h"
#include "support/run.h"

namespace {

// The loop stops at 14 because index + 1 would be 16 for the last colour; 15 has to wrap to 0, so
// a shifted index still fits the four bits of a pixel.
TEST(GetMappedColor, ShiftsEveryIndexByOneModuloSixteen) {
    for (int index = 0; index < 15; ++index) EXPECT_EQ(getMappedColor(index), index + 1);
    EXPECT_EQ(getMappedColor(15), 0);
}

struct RangeCase {
    std::uint32_t width;
    std::uint32_t height;
    int range;
};

// Two pixels share a byte, so an image takes width / 2 * height bytes: 22 by 3490 is 11 * 3490 =
// 38390 and fits, one row more makes 38401 and does not. The sum leaves out the padding. The huge
// widths guard against narrowing before the check: 0x80000000 cut to 16 bits would be 0, which is
// an accepted width.
TEST(CheckImageRange, RefusesWhatThePixelStoreCannotHold) {
    const RangeCase cases[] = {
        {320, 240, kRangeOk},                  // exactly 38400 bytes
        {0, 3, kRangeOk},                      // empty rows
        {0, 32767, kRangeOk},
        {2, 32767, kRangeOk},
        {16376, 1, kRangeOk},
        {16376, 4, kRangeOk},                  // 32752 bytes
        {22, 3490, kRangeOk},                  // 38390 bytes
        {22, 3491, kRangeTooManyBytes},        // 38401 bytes
        {16376, 5, kRangeTooManyBytes},
        {2, 32768, kRangeBadHeight},
        {320, 241, kRangeTooManyBytes},
        {16378, 1, kRangeTooWide},
        {0xFFFFFFFE, 1, kRangeTooWide},
        {0x80000000, 1, kRangeTooWide},
        {4, 0, kRangeBadHeight},
        {4, 0x80000000, kRangeBadHeight},
        {4, 0xFFFFFF10, kRangeBadHeight},      // top-down, -240
        {3, 2, kRangeOddWidth},
        {0xFFFFFFFF, 0, kRangeOddWidth},       // odd wins over every other reason
        {16377, 1, kRangeOddWidth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " by " + std::to_string(c.height));
        EXPECT_EQ(checkImageRange(c.width, c.height), c.range);
    }
}

// The search runs from the left over the whole text, so "a.b.c.d" gives "a", and folder names in
// front of the dot stay in the root. Without a dot the whole name is the root.
TEST(RootNameOf, IsTheTextBeforeTheFirstDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"pic.c", "pic"},      {"out", "out"},          {".c", ""},
        {"dir\\x.y.c", "dir\\x"}, {"a.b.c.d", "a"},     {"sub/dir/name.c", "sub/dir/name"},
        {"", ""},
    };
    for (const auto& [name, root] : cases) EXPECT_EQ(rootNameOf(name), root) << name;
}

// A row has width / 2 pixel bytes, rounded up to the next multiple of four. Width 22 gives 11
// bytes and 1 of padding, width 2 gives 1 and 3, and width 8 gives 4 and none.
TEST(PaddingPerRow, PadsEachRowToAMultipleOfFourBytes) {
    const std::pair<std::uint16_t, int> cases[] = {
        {0, 0}, {2, 3}, {4, 2}, {6, 1}, {8, 0}, {22, 1}, {24, 0}, {320, 0}, {16374, 1}, {16376, 0},
    };
    for (const auto& [width, padding] : cases) EXPECT_EQ(paddingPerRow(width), padding) << width;
}

// The caller closes the stream. Every call uses the same name in the folder, so the tests close
// one stream before they open the next.
std::FILE* openBytes(const TempDir& dir, const Bytes& bytes) {
    writeFile(dir.file("rows.bin"), bytes);
    return std::fopen(dir.file("rows.bin").c_str(), "rb");
}

TEST(LoadPixelRows, StoresTheBottomRowOfTheFileLast) {
    TempDir dir;
    // Width 4: two bytes a row and two padding bytes; three rows, bottom first.
    std::FILE* in = openBytes(dir, {0x31, 0x32, 0, 0, 0x21, 0x22, 0, 0, 0x11, 0x12, 0, 0});
    ASSERT_NE(in, nullptr);
    PixelSource source = positionAt(in, 0);
    unsigned char store[6] = {};
    // The store holds 2 * 3 = 6 bytes: the padding is read and checked off but takes no room in
    // it.
    EXPECT_EQ(loadPixelRows(source, 4, 3, 2, store), kRowsLoaded);
    std::fclose(in);
    const unsigned char topFirst[6] = {0x11, 0x12, 0x21, 0x22, 0x31, 0x32};
    EXPECT_EQ(0, std::memcmp(store, topFirst, sizeof store));
}

// A row is two pixel bytes and two padding bytes here. Five bytes are one whole row and one pixel
// byte of the next, so the end falls in a row; three bytes stop after one of the two padding
// bytes. An offset past the end counts as an end in the first row.
TEST(LoadPixelRows, TellsWhereTheFileEnded) {
    TempDir dir;
    const Bytes twoRows = {0x11, 0x12, 0, 0, 0x21, 0x22, 0, 0};
    const struct {
        const char* name;
        std::size_t size;
        std::uint32_t offset;
        int result;
    } cases[] = {
        {"complete", 8, 0, kRowsLoaded},
        {"inside the second row", 5, 0, kEndInRow},
        {"inside the first row's padding", 3, 0, kEndInPadding},
        {"before the first byte", 0, 0, kEndInRow},
        {"offset past the end", 8, 9, kEndInRow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* in = openBytes(dir, Bytes(twoRows.begin(), twoRows.begin() + static_cast<long>(c.size)));
        ASSERT_NE(in, nullptr);
        PixelSource source = positionAt(in, c.offset);
        unsigned char store[4] = {};
        EXPECT_EQ(loadPixelRows(source, 4, 2, 2, store), c.result);
        std::fclose(in);
    }
}

TEST(LoadPixelRows, RowsWithoutPaddingComeTopRowFirstToo) {
    TempDir dir;
    // Width 8: four bytes a row and no padding; the file's rows bottom first.
    const Bytes fourRows = {0x41, 0x42, 0x43, 0x44, 0x31, 0x32, 0x33, 0x34,
                            0x21, 0x22, 0x23, 0x24, 0x11, 0x12, 0x13, 0x14};
    for (const std::uint16_t height : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{3}, std::uint16_t{4}}) {
        SCOPED_TRACE(height);
        std::FILE* in = openBytes(dir, fourRows);
        ASSERT_NE(in, nullptr);
        // Skips the rows that are not wanted, so that exactly `height` rows remain: for height 3
        // the offset is 16 - 12 = 4, just after the bottom row.
        PixelSource source = positionAt(in, static_cast<std::uint32_t>(16 - 4 * height));
        unsigned char store[16] = {};
        EXPECT_EQ(loadPixelRows(source, 8, height, 0, store), kRowsLoaded);
        std::fclose(in);
        // The last `height` rows of the file, the file's last row first.
        for (std::uint16_t y = 0; y < height; ++y) {
            // The file's last row starts with 0x11 and the one before it with 0x21, hence the step
            // of 0x10. Checking the first and the last byte of a row also shows a row that was
            // shifted or reversed.
            EXPECT_EQ(store[4 * y], 0x11 + 0x10 * y) << "row " << y;
            EXPECT_EQ(store[4 * y + 3], 0x14 + 0x10 * y) << "row " << y;
        }
    }
    // Without padding an early end can only be kEndInRow. Twelve bytes are three whole rows, and
    // the end is then met at the first byte of the fourth.
    const struct {
        const char* name;
        std::size_t size;
        int result;
    } cases[] = {
        {"complete", 16, kRowsLoaded},
        {"inside the last row", 15, kEndInRow},
        {"after a whole row", 12, kEndInRow},
        {"before the first byte", 0, kEndInRow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* in = openBytes(dir, Bytes(fourRows.begin(), fourRows.begin() + static_cast<long>(c.size)));
        ASSERT_NE(in, nullptr);
        PixelSource source = positionAt(in, 0);
        unsigned char store[16] = {};
        EXPECT_EQ(loadPixelRows(source, 8, 4, 0, store), c.result);
        std::fclose(in);
    }
}

// A stream that delivers `good` bytes and then fails as a damaged disk
// does: the read returns an error (EIO), not the end of the file.
std::FILE* failingAfter(std::size_t good) {
    // Static so that the lambda needs no capture and converts to the plain function pointer the
    // cookie interface takes. The count is shared by all streams made here, so only one can be in
    // use at a time; each call sets it anew.
    static std::size_t left;
    left = good;
    cookie_io_functions_t io{};
    io.read = [](void*, char* buf, std::size_t size) -> ssize_t {
        if (left == 0) {
            // A cookie read reports an error with -1 and errno; returning 0 would mean the end of
            // the file, the very case this stream must not look like.
            errno = EIO;
            return -1;
        }
        const std::size_t n = std::min(size, left);
        std::memset(buf, 0x11, n);
        left -= n;
        return static_cast<ssize_t>(n);
    };
    return fopencookie(nullptr, "rb", io);
}

TEST(LoadPixelRows, ReadErrorIsNotTheEndOfTheFile) {
    // Width 4: two pixel bytes and two padding bytes a row, two rows; width
    // 8: four pixel bytes a row and no padding.
    for (const std::uint16_t width : {std::uint16_t{4}, std::uint16_t{8}}) {
        // With 0 the first read fails. With 3 the error falls in the first row's padding at width
        // 4 and among its pixels at width 8. With 5 it falls in the second row at both widths.
        for (const std::size_t good : {0u, 3u, 5u}) {
            SCOPED_TRACE(std::to_string(width) + " wide, " + std::to_string(good) + " bytes read");
            std::FILE* in = failingAfter(good);
            ASSERT_NE(in, nullptr);
            // Filled in by hand because the cookie stream has no seek function for positionAt to
            // use.
            PixelSource source{in, false, 0};
            unsigned char store[8] = {};
            EXPECT_EQ(loadPixelRows(source, width, 2, paddingPerRow(width), store), kReadFailed);
            EXPECT_EQ(source.readErrno, EIO);
            std::fclose(in);
        }
    }
}

// The pipe holds all four bytes that a 2 by 1 image needs, yet loading must report the end,
// because the failed seek leaves the stream at the wrong place.
TEST(PositionAt, AnInputThatCannotSeekReadsAsEnded) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "\x11\x22\0\0", 4), 4);
    // With the write end closed, a read on the pipe would meet the end instead of waiting for more
    // bytes.
    close(fds[1]);
    std::FILE* in = fdopen(fds[0], "rb");
    ASSERT_NE(in, nullptr);
    PixelSource source = positionAt(in, 2);
    EXPECT_TRUE(source.pastEnd);
    unsigned char store[1] = {};
    EXPECT_EQ(loadPixelRows(source, 2, 1, 3, store), kEndInRow);
    // Nothing to read at all: an empty image still loads.
    EXPECT_EQ(loadPixelRows(source, 0, 3, 0, store), kRowsLoaded);
    std::fclose(in);
}

TEST(CTextOut, PassesTextLongerThanItsBlockThroughWhole) {
    TempDir dir;
    std::FILE* file = std::fopen(dir.file("long.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    static CTextOut out;
    ctextStart(out, file);
    const std::string head = "head;";
    // Longer than a whole block, and put while "head;" has gone before it, so neither an empty nor
    // a partly used block can take it in one piece. The order of the three parts must survive.
    const std::string longText(kCTextBlockSize + 123, 'n');
    ctextPut(out, head);
    ctextPut(out, longText);
    ctextPut(out, ";tail");
    ASSERT_TRUE(ctextClose(out));
    EXPECT_EQ(readText(dir.file("long.txt")), head + longText + ";tail");
}

// Everything printed on standard output while `work` runs.
template <typename Work>
std::string printedBy(const TempDir& dir, Work work) {
    // Text still in the buffer belongs to the real output and would otherwise land in the capture
    // file.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    std::FILE* capture = std::fopen(dir.file("stdout.txt").c_str(), "w");
    dup2(fileno(capture), STDOUT_FILENO);
    work();
    // Must come before the descriptor is restored, or the end of what `work` printed would go to
    // the real output and be missing from the result.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(capture);
    return readText(dir.file("stdout.txt"));
}

TEST(ProcessBMP, RefusesAnInputThatIsNoLongerTheInspectedFile) {
    // The report describes what the inspection read; the pixels must come
    // from that same file, not from one put in its place since.
    const Bytes inspected = encode(sampleImage(4, 2));
    const Bytes other = encode(sampleImage(6, 2));
    Bytes headerRewritten = inspected;
    // The height starts 8 bytes into the info header, which follows the 14-byte file header: 14 +
    // 8 = 22. This is its low byte, so the height goes from 2 to 3.
    headerRewritten[22] = 3;  // the height, rewritten in place
    const struct {
        const char* name;
        bool replaced;  // a new file renamed over the name, or the same file rewritten
        Bytes now;
    } cases[] = {
        {"another file renamed over it", true, other},
        {"the same bytes, but another file", true, inspected},
        {"its header rewritten in place", false, headerRewritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = dir.file("in.bmp");
        writeFile(in, inspected);
        // Has to run first, on the original file: processBMP compares the file it opens with what
        // this inspection saw.
        ASSERT_EQ(accessBMP(in.c_str()), kInspectConvertible);
        if (c.replaced) {
            // The new file is made while the old one still exists, so the two cannot share an
            // inode number, and the rename then puts it under the old name.
            writeFile(dir.file("new.bmp"), c.now);
            ASSERT_EQ(std::rename(dir.file("new.bmp").c_str(), in.c_str()), 0);
        } else {
            writeFile(in, c.now);
        }
        int status = 0;
        const std::string printed =
            printedBy(dir, [&] { status = processBMP(in.c_str(), dir.file("out.c").c_str()); });
        EXPECT_EQ(status, kConvertFailed);
        EXPECT_EQ(printed, "input file " + in + " changed after it was inspected; nothing was converted\n");
        // The comparison comes before the output is created, so a refusal leaves no file.
        EXPECT_FALSE(fileExists(dir.file("out.c")));
    }
}

TEST(ProcessBMP, InputThatCannotBeReopenedCreatesNoOutput) {
    TempDir dir;
    // No inspection runs in this test, so the size is set by hand; 4 by 2 is within range, which
    // leaves the failed reopening as the reason for the status.
    BMPInfo.biWidth = 4;
    BMPInfo.biHeight = 2;
    EXPECT_EQ(processBMP(dir.file("gone.bmp").c_str(), dir.file("out.c").c_str()), kConvertFailed);
    EXPECT_FALSE(fileExists(dir.file("out.c")));
}

}  // namespace
