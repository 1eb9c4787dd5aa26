// SPDX-License-Identifier: MIT
// BMPs written by independent encoders, ImageMagick (40- and 124-byte info
// headers) and netpbm's ppmtobmp, made fresh at several sizes. Every pixel
// of the generated array, with the index shift undone and looked up in the
// file's own palette, must have the colour ImageMagick decodes there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/bmpfile.h"
#include "support/run.h"

namespace {

// For each size, encode makes one file per encoder, and each file in turn becomes in.bmp in the
// fixture's folder. pelgen turns it into out.c, arrayValues reads the numbers back, and
// ImageMagick decodes the same in.bmp to raw RGB for comparison. Both names are reused, so a file
// must be checked completely before the next is written.
const std::string kImageMagick = PELGEN_IMAGEMAGICK;
const std::string kPpmToBmp = PELGEN_PPMTOBMP;

// The values between the array's braces.
std::vector<unsigned> arrayValues(const std::string& cText) {
    // Takes the first "{\n" and the first "};" in the text, so the array has to be its first
    // braced block.
    const std::size_t open = cText.find("{\n");
    const std::size_t close = cText.find("};");
    std::istringstream body(cText.substr(open + 2, close - open - 2));
    std::vector<unsigned> values;
    // Words end at white space and stoul stops at the first character that is no digit, so "18,"
    // gives 18. The values must be decimal and spaced apart: "12,34" would count as one.
    for (std::string word; body >> word;) values.push_back(static_cast<unsigned>(std::stoul(word)));
    return values;
}

struct Encoded {
    std::string encoder;
    Bytes file;
};

class Encoders : public ::testing::Test {
protected:
    RunResult must(const std::string& program, const std::vector<std::string>& args) {
        RunResult r = runProgram(program, args, {dir.path()});
        // EXPECT, not ASSERT, because a fatal assertion can not be used in a function that returns
        // a value.
        EXPECT_EQ(r.status, 0) << program << ": " << r.err;
        return r;
    }

    // A 16-colour picture of this size from each encoder.
    std::vector<Encoded> encode(unsigned width, unsigned height) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        // The seed makes the random plasma repeatable, so all three commands draw the same
        // picture: 6x2 uses 6 * 31 + 2 = 188.
        const std::vector<std::string> picture = {"-seed", std::to_string(width * 31 + height), "-size",
                                                  size, "plasma:fractal", "-colors", "16"};
        std::vector<std::string> args = picture;
        args.insert(args.end(), {"-type", "Palette", "BMP3:im3.bmp"});
        must(kImageMagick, args);
        args = picture;
        args.insert(args.end(), {"-type", "Palette", "BMP:im5.bmp"});
        must(kImageMagick, args);
        args = picture;
        args.push_back("ppm:picture.ppm");
        must(kImageMagick, args);
        // Small pictures have few colours, at most four at 2x2, so the depth is set here and not
        // left to the encoder. The BMP arrives on standard output.
        const RunResult netpbm = must(kPpmToBmp, {"-bpp", "4", "picture.ppm"});
        return {{"ImageMagick BMP3", readFile(dir.file("im3.bmp"))},
                {"ImageMagick BMP", readFile(dir.file("im5.bmp"))},
                {"netpbm ppmtobmp", Bytes(netpbm.out.begin(), netpbm.out.end())}};
    }

    TempDir dir;
};

TEST_F(Encoders, EveryPixelHasTheColourAnIndependentDecoderSees) {
    REQUIRE_TOOL(!kImageMagick.empty(), "ImageMagick (Debian: imagemagick)");
    REQUIRE_TOOL(!kPpmToBmp.empty(), "ppmtobmp (Debian: netpbm)");
    // Rows are padded to 4 bytes, or 8 pixels. The even widths leave remainders 0, 2, 4 and 6, so
    // every padding occurs: 10 pixels are 5 bytes and 3 of padding.
    const std::pair<unsigned, unsigned> sizes[] = {
        {2, 2}, {6, 2}, {8, 4}, {10, 3}, {14, 5}, {20, 6}, {22, 3}, {24, 10},
        {30, 7}, {46, 9}, {64, 16}, {100, 3}, {126, 5}, {320, 240},
        {3, 2}, {13, 5}, {31, 2}, {45, 4},  // odd widths are refused
    };
    long files = 0;
    long pixels = 0;
    for (const auto& [width, height] : sizes) {
        for (const Encoded& e : encode(width, height)) {
            const std::string label = e.encoder + " " + std::to_string(width) + "x" + std::to_string(height);
            SCOPED_TRACE(label);
            ASSERT_EQ(getU16(e.file, 28), 4) << "the encoder did not write 4 bits per pixel";
            writeFile(dir.file("in.bmp"), e.file);
            const RunResult r = runPelgen({"in.bmp", "out.c"}, {dir.path()});
            ++files;
            // A refused file has no array to compare, so the round ends here.
            if (width % 2 != 0) {
                EXPECT_NE(r.out.find("unless the width is an even number"), std::string::npos) << r.out;
                EXPECT_EQ(r.status, 255);
                continue;
            }
            ASSERT_EQ(r.status, 0) << r.out;
            const std::vector<unsigned> values = arrayValues(readOutput(dir.file("out.c")));
            ASSERT_EQ(values.size(), width / 2 * height);

            // ImageMagick's reading of the same file, top row first, 3 bytes a pixel.
            const RunResult decoded = must(kImageMagick, {"in.bmp", "-depth", "8", "rgb:-"});
            ASSERT_EQ(decoded.out.size(), std::size_t{width} * height * 3);
            const std::size_t palette = 14 + getU32(e.file, 14);
            for (unsigned y = 0; y < height; ++y) {
                for (unsigned x = 0; x < width; ++x) {
                    // One value holds two pixels, the left one in the high four bits. At width 10,
                    // pixel 3,1 is in values[1 * 5 + 1], in the low half.
                    const unsigned value = values[y * (width / 2) + x / 2];
                    const unsigned shifted = x % 2 == 0 ? value >> 4 : value & 0x0F;
                    // The array stores each index plus one, modulo 16. Adding 15 takes the one off
                    // without going below zero: 1 becomes 0, and 0 becomes 15.
                    const unsigned index = (shifted + 15) % 16;
                    const std::size_t entry = palette + 4 * index;  // blue, green, red, 0
                    const std::size_t at = (std::size_t{y} * width + x) * 3;
                    // char may be signed; without the cast a byte of 200 could compare as -56.
                    const auto rgb = [&](std::size_t i) { return static_cast<unsigned char>(decoded.out[at + i]); };
                    ASSERT_EQ(e.file[entry + 2], rgb(0)) << "pixel " << x << "," << y;
                    ASSERT_EQ(e.file[entry + 1], rgb(1)) << "pixel " << x << "," << y;
                    ASSERT_EQ(e.file[entry + 0], rgb(2)) << "pixel " << x << "," << y;
                    ++pixels;
                }
            }
        }
    }
    // Reached only when no ASSERT ended the test early, so the counts cover a full run.
    RecordProperty("files", static_cast<int>(files));
    RecordProperty("pixels", static_cast<int>(pixels));
    std::cout << "checked " << files << " encoder files, " << pixels << " pixels\n";
}

}  // namespace
