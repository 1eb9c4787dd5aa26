// Real 16-colour BMPs written by independent encoders (see
// fixtures/README.md for how each was made) go through unchanged.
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

}  // namespace
