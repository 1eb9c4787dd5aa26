// The conversion's pieces, called directly: the index shift, the range of
// images handled, the identifier root, reading the rows and writing text.
#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(GetMappedColor, ShiftsEveryIndexByOneModuloSixteen) {
    for (int index = 0; index < 15; ++index) EXPECT_EQ(getMappedColor(index), index + 1);
    EXPECT_EQ(getMappedColor(15), 0);
}

struct RangeCase {
    std::uint32_t width;
    std::uint32_t height;
    int range;
};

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

TEST(RootNameOf, IsTheTextBeforeTheFirstDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"pic.c", "pic"},      {"out", "out"},          {".c", ""},
        {"dir\\x.y.c", "dir\\x"}, {"a.b.c.d", "a"},     {"sub/dir/name.c", "sub/dir/name"},
        {"", ""},
    };
    for (const auto& [name, root] : cases) EXPECT_EQ(rootNameOf(name), root) << name;
}

TEST(PaddingPerRow, PadsEachRowToAMultipleOfFourBytes) {
    const std::pair<std::uint16_t, int> cases[] = {
        {0, 0}, {2, 3}, {4, 2}, {6, 1}, {8, 0}, {22, 1}, {24, 0}, {320, 0}, {16374, 1}, {16376, 0},
    };
    for (const auto& [width, padding] : cases) EXPECT_EQ(paddingPerRow(width), padding) << width;
}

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
    EXPECT_EQ(loadPixelRows(source, 4, 3, 2, store), kRowsLoaded);
    std::fclose(in);
    const unsigned char topFirst[6] = {0x11, 0x12, 0x21, 0x22, 0x31, 0x32};
    EXPECT_EQ(0, std::memcmp(store, topFirst, sizeof store));
}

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

TEST(PositionAt, AnInputThatCannotSeekReadsAsEnded) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "\x11\x22\0\0", 4), 4);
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
    const std::string longText(kCTextBlockSize + 123, 'n');
    ctextPut(out, head);
    ctextPut(out, longText);
    ctextPut(out, ";tail");
    ASSERT_TRUE(ctextClose(out));
    EXPECT_EQ(readText(dir.file("long.txt")), head + longText + ";tail");
}

TEST(ProcessBMP, InputThatCannotBeReopenedCreatesNoOutput) {
    TempDir dir;
    BMPInfo.biWidth = 4;
    BMPInfo.biHeight = 2;
    EXPECT_EQ(processBMP(dir.file("gone.bmp").c_str(), dir.file("out.c").c_str()), kConvertFailed);
    EXPECT_FALSE(fileExists(dir.file("out.c")));
}

}  // namespace
