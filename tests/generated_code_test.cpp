// SPDX-License-Identifier: MIT
// The generated file is C that a user's program compiles and links: built
// here with the system C compiler against a bitmaps.h of the test's own, and
// run, so the values the program sees are checked, not just the text.
#include <gtest/gtest.h>

#include <string>

#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/run.h"

namespace {

const char* const kBitmapsHeader =
    "typedef struct {\n"
    "    unsigned short width;\n"
    "    unsigned short height;\n"
    "    const unsigned char *data;\n"
    "} BitmapData;\n";

const char* const kProgram =
    "#include <stdio.h>\n"
    "#include \"bitmaps.h\"\n"
    "extern const BitmapData PX_hero;\n"
    "int main(void) {\n"
    "    unsigned i, n = PX_hero.width / 2u * PX_hero.height;\n"
    "    printf(\"%u %u\\n\", PX_hero.width, PX_hero.height);\n"
    "    for (i = 0; i < n; ++i) printf(\"%u \", PX_hero.data[i]);\n"
    "    return 0;\n"
    "}\n";

TEST(GeneratedCode, CompilesLinksAndHoldsThePicture) {
    const std::string cc = PELGEN_TEST_CC;
    REQUIRE_TOOL(!cc.empty(), "a C compiler (found when the tests were configured)");

    TempDir dir;
    const std::uint32_t width = 46;
    const std::uint32_t height = 5;
    writeFile(dir.file("hero.bmp"), encode(sampleImage(width, height)));
    writeFile(dir.file("bitmaps.h"), std::string(kBitmapsHeader));
    writeFile(dir.file("main.c"), std::string(kProgram));

    ASSERT_EQ(runPelgen({"hero.bmp", "hero.c"}, {dir.path()}).status, 0);
    const RunResult build = runProgram(
        cc, {"-std=c99", "-Wall", "-Werror", "-o", "hero", "hero.c", "main.c"}, {dir.path()});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    const RunResult run = runProgram(dir.file("hero"), {}, {dir.path()});
    ASSERT_EQ(run.status, 0);

    std::string expected = std::to_string(width) + " " + std::to_string(height) + "\n";
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; x += 2) {
            expected += std::to_string(shiftedPair(samplePixel(x, y), samplePixel(x + 1, y))) + " ";
        }
    }
    EXPECT_EQ(run.out, expected);
}

}  // namespace
