// SPDX-License-Identifier: MIT
// Malformed and hostile files, in tables: every one must give exactly the
// outcome the tool's rules give for its bytes (worked out byte by byte in
// expectedRun), a clear refusal or message and the right status, with the
// input unchanged and nothing but out.c created. Run under the sanitizers
// and valgrind as well, these also prove no read or write goes astray.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/run.h"

namespace {

class Hostile : public ::testing::Test {
protected:
    // Runs pelgen on the bytes and checks the whole outcome against the model.
    void check(const Bytes& file, const std::string& label) {
        SCOPED_TRACE(label);
        TempDir dir;
        writeFile(dir.file("in.bmp"), file);
        const RunResult r = runPelgen({"in.bmp", "out.c"}, {dir.path()});
        const ExpectedRun want = expectedRun(file, "in.bmp");
        EXPECT_EQ(r.out, want.console);
        EXPECT_EQ(r.status, want.status);
        EXPECT_EQ(r.err, "");
        auto after = dir.snapshot();
        EXPECT_EQ(after["in.bmp"], "file " + std::string(file.begin(), file.end()))
            << "the input must never change";
        if (want.output) {
            EXPECT_EQ(fromPlatformText(after["out.c"]), "file " + *want.output);
        } else {
            EXPECT_EQ(after.count("out.c"), 0u);
        }
        after.erase("in.bmp");
        after.erase("out.c");
        EXPECT_TRUE(after.empty()) << "pelgen created " << after.begin()->first;
        ++checked;
    }
    void TearDown() override { RecordProperty("files", checked); }
    int checked = 0;
};

// Six pixels a row: three pixel bytes and one padding byte, here non-zero,
// so the cuts fall in pixels, in padding and between rows.
Bytes smallFile() { return encode(withPixelData(6, 3, packRows(6, 3, samplePixel, 0x5A))); }

TEST_F(Hostile, CutAtEveryByte) {
    const Bytes whole = smallFile();
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        check(Bytes(whole.begin(), whole.begin() + static_cast<long>(size)), "cut to " + std::to_string(size));
    }
    EXPECT_EQ(checked, 131);
}

TEST_F(Hostile, PixelOffsetAnywhere) {
    const Bytes whole = smallFile();
    const auto size = static_cast<std::uint32_t>(whole.size());
    const std::uint32_t offsets[] = {
        0, 1, 10, 14, 53, 54, 117, 118, 119, size - 12, size - 1, size, size + 1,
        1u << 20, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFE, 0xFFFFFFFF,
    };
    for (const std::uint32_t offset : offsets) {
        Bytes file = whole;
        putU32(file, 10, offset);
        check(file, "bfOffBits " + std::to_string(offset));
    }
}

TEST_F(Hostile, DimensionsAtAndAroundEachLimit) {
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
        {16374, 1},  {16376, 1},  {16378, 1},  {16377, 1},  {16376, 4},   {16376, 5},
        {2, 32767},  {2, 32768},  {0, 32767},  {0, 32768},  {0, 1},       {4, 0},
        {4, 0xFFFFFFFF}, {4, 0xFFFFFF10}, {4, 0x80000000}, {0xFFFFFFFF, 1}, {0xFFFFFFFE, 2},
        {0x80000000, 1}, {0x00010004, 1},  // 65540: its low 16 bits would be 4
        {4, 0x00010002},                   // 65538: its low 16 bits would be 2
        {320, 240},  {150, 512},  {320, 241}, {22, 3491}, {2, 38401}, {76800, 1},
    };
    for (const auto& [width, height] : sizes) {
        // Enough real pixel data for the images that are converted.
        const bool small = width <= 16376 && height <= 32767 && std::uint64_t{width} / 2 * height <= 38400;
        const BmpFile bmp = small ? sampleImage(width, height) : claimingSize(width, height);
        check(encode(bmp), std::to_string(width) + " by " + std::to_string(height));
    }
}

TEST_F(Hostile, InfoHeaderSizesWithPixelsWhereTheOffsetSays) {
    for (const std::uint32_t infoSize : {12u, 40u, 52u, 56u, 64u, 108u, 124u, 0u, 0xFFFFFFFFu}) {
        BmpFile bmp = sampleImage(10, 3);
        bmp.biSize = infoSize;
        if (infoSize > 40 && infoSize <= 124) bmp.infoTail = Bytes(infoSize - 40, 0xEE);
        check(encode(bmp), "biSize " + std::to_string(infoSize));
    }
}

TEST_F(Hostile, RandomBytes) {
    std::mt19937 random(20261222);
    auto byte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
    auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    for (int i = 0; i < 60; ++i) {  // noise of any length
        Bytes file(below(300));
        for (auto& b : file) b = byte();
        check(file, "noise " + std::to_string(i));
    }
    for (int i = 0; i < 60; ++i) {  // noise that passes the inspection
        Bytes file(54 + below(300));
        for (auto& b : file) b = byte();
        putU16(file, 28, 4);
        putU32(file, 30, 0);
        putU32(file, 18, below(48));
        putU32(file, 22, below(12));
        putU32(file, 10, below(static_cast<std::uint32_t>(file.size()) + 16));
        check(file, "inspected noise " + std::to_string(i));
    }
    for (int i = 0; i < 60; ++i) {  // valid files with bytes flipped, then cut
        Bytes file = encode(sampleImage(2 + 2 * below(20), 1 + below(6)));
        for (int flips = 0; flips < 3; ++flips) file[54 + below(static_cast<std::uint32_t>(file.size()) - 54)] = byte();
        file.resize(file.size() - below(static_cast<std::uint32_t>(file.size()) / 4));
        check(file, "damaged file " + std::to_string(i));
    }
}

}  // namespace
