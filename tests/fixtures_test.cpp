// SPDX-License-Identifier: MIT
// Real 16-colour BMPs written by independent encoders (see
// fixtures/README.md for how each was made) and the bundled example go
// through unchanged: checked against the model, and byte for byte against
// reviewed golden files.
#include <gtest/gtest.h>

#include <string>

#include "support/expected.h"
#include "support/run.h"

namespace {

struct Fixture {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t structureSize;  // bfSize - bfOffBits as stored
    std::uint32_t bitmapBytes;    // biSizeImage as stored
};

TEST(Fixtures, EncoderFilesReportTheirHeadersAndConvert) {
    const Fixture fixtures[] = {
        {"imagemagick-bmp3-24x10.bmp", 24, 10, 120, 120},
        {"imagemagick-bmp5-20x6.bmp", 20, 6, 72, 72},
        {"netpbm-14x5.bmp", 14, 5, 40, 0},
    };
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        const Bytes bytes = readFile(std::string(PELGEN_FIXTURES) + "/" + f.name);
        TempDir dir;
        writeFile(dir.file(f.name), bytes);

        const RunResult r = runPelgen({f.name, "img.c"}, {dir.path()});
        ReportValues report;
        report.file = f.name;
        report.structureSize = f.structureSize;
        report.width = f.width;
        report.height = f.height;
        report.bitmapBytes = f.bitmapBytes;
        EXPECT_EQ(r.out, expectedConversionConsole(report));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(readOutput(dir.file("img.c")), expectedCText("img", f.width, f.height, pixelsOf(bytes)));
    }
}

// The golden files in golden/ were written by pelgen and reviewed by hand
// (values checked against the BMP's bytes, line breaks after pairs 10, 20,
// ..., no ", " after the last value). From the Windows build every line
// must end in CR LF, on the console and in the file.
TEST(Fixtures, GoldenFilesByteForByte) {
    const struct {
        std::string bmp;
        std::string golden;
        std::string output;
    } cases[] = {
        {std::string(PELGEN_FIXTURES) + "/imagemagick-bmp3-24x10.bmp", "imagemagick-bmp3-24x10", "picture.c"},
        {std::string(PELGEN_FIXTURES) + "/imagemagick-bmp5-20x6.bmp", "imagemagick-bmp5-20x6", "picture.c"},
        {std::string(PELGEN_FIXTURES) + "/netpbm-14x5.bmp", "netpbm-14x5", "picture.c"},
        {std::string(PELGEN_EXAMPLES) + "/sunset.bmp", "sunset", "sunset.c"},
    };
    auto platformText = [](const std::string& text) {
        if (!testingWindowsBuild()) return text;
        std::string crlf;
        for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return crlf;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        TempDir dir;
        const std::string name = c.golden + ".bmp";
        writeFile(dir.file(name), readFile(c.bmp));
        const std::string golden = std::string(PELGEN_GOLDEN) + "/" + c.golden;
        const RunResult r = runPelgen({name, c.output}, {dir.path()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, readText(golden + ".console"));
        EXPECT_EQ(readText(dir.file(c.output)), platformText(readText(golden + ".c")));
    }
}

}  // namespace
