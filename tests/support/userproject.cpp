// SPDX-License-Identifier: MIT
#include "support/userproject.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/docblocks.h"
#include "support/expected.h"

#if !defined(PELGEN_CMAKE) || !defined(PELGEN_SOURCE_DIR) || !defined(PELGEN_BUILD_DIR)
#error "the user-project support needs PELGEN_CMAKE, PELGEN_SOURCE_DIR and PELGEN_BUILD_DIR"
#endif

// Sets up a user's CMake project beside an installed pelgen and gives tests both ends of a
// comparison: printingProgram writes a source that prints the pictures, and expectedPrinting works
// out the same lines from the BMP bytes, so the two must change together. The install runs on the
// first call only, and its folder lives in a static until the test program ends; a failed install
// is recorded but not tried again. UserProject's methods work in its own temporary folder, where
// configure has to come before buildAll. Both return their result unchecked, while mustRun records
// a failure and still returns.
const std::string& installedPrefix() {
    static std::unique_ptr<TempDir> prefix;
    if (!prefix) {
        prefix = std::make_unique<TempDir>();
        mustRun(PELGEN_CMAKE, {"--install", PELGEN_BUILD_DIR, "--prefix", prefix->path()});
    }
    return prefix->path();
}

std::vector<Picture> samplePictures(const std::string& first, const std::string& firstRoot,
                                    const std::string& second, const std::string& secondRoot) {
    // Values stay within 0 to 15, and the factor 5 sets the rows apart: row 0 starts 0, 1, 2 and
    // row 1 starts 5, 6, 7.
    const auto other = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((x + 5 * y) % 16); };
    return {
        {first, firstRoot, encode(sampleImage(8, 3))},
        {second, secondRoot, encode(withPixelData(22, 2, packRows(22, 2, other)))},
    };
}

std::string printingProgram(const std::vector<Picture>& pictures, bool cplusplus) {
    std::string text;
    if (cplusplus) {
        // A byte holds two pixels, so a picture of 8 by 3 prints 4 * 3 = 12 numbers after its
        // size.
        text = "#include <cstdio>\n#include \"pelgen_bitmaps.h\"\n"
               "static void show(const char* name, const BitmapData& b) {\n"
               "    const unsigned n = static_cast<unsigned>(b.width / 2) * b.height;\n"
               "    std::printf(\"%s %u %u\", name, static_cast<unsigned>(b.width), static_cast<unsigned>(b.height));\n"
               "    for (unsigned i = 0; i < n; ++i) std::printf(\" %u\", static_cast<unsigned>(b.data[i]));\n"
               "    std::printf(\"\\n\");\n"
               "}\n"
               "int main() {\n";
        for (const Picture& p : pictures) text += "    show(\"" + p.root + "\", PX_" + p.root + ");\n";
    } else {
        // The same output in C: the index is declared ahead of the loop, and the bitmap is passed
        // by address.
        text = "#include <stdio.h>\n#include \"pelgen_bitmaps.h\"\n"
               "static void show(const char *name, const BitmapData *b) {\n"
               "    unsigned i;\n"
               "    const unsigned n = (unsigned)(b->width / 2) * b->height;\n"
               "    printf(\"%s %u %u\", name, (unsigned)b->width, (unsigned)b->height);\n"
               "    for (i = 0; i < n; ++i) printf(\" %u\", (unsigned)b->data[i]);\n"
               "    printf(\"\\n\");\n"
               "}\n"
               "int main(void) {\n";
        for (const Picture& p : pictures) text += "    show(\"" + p.root + "\", &PX_" + p.root + ");\n";
    }
    return text + "    return 0;\n}\n";
}

std::string expectedPrinting(const std::vector<Picture>& pictures) {
    std::string text;
    for (const Picture& p : pictures) {
        // In a BMP with the usual info header, the width is at byte 18 and the height at byte 22.
        const std::uint32_t width = getU32(p.bmp, 18);
        const std::uint32_t height = getU32(p.bmp, 22);
        const auto pixel = pixelsOf(p.bmp);
        text += p.root + " " + std::to_string(width) + " " + std::to_string(height);
        for (std::uint32_t y = 0; y < height; ++y) {
            // Takes two pixels at a time and reads x + 1, so the width must be even. The order,
            // row by row from y = 0, has to match that of the printed data.
            for (std::uint32_t x = 0; x < width; x += 2) text += " " + std::to_string(shiftedPair(pixel(x, y), pixel(x + 1, y)));
        }
        text += "\n";
    }
    return text;
}

std::string oneLine(const std::string& text) {
    std::string flat;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n';
        // A space or line break is dropped when the result already ends in a space, so a break
        // followed by an indent becomes one space.
        if (!(space && !flat.empty() && flat.back() == ' ')) flat += space ? ' ' : c;
    }
    return flat;
}

RunResult mustRun(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
    RunResult r = runProgram(program, args, {dir});
    std::string line = program;
    for (const std::string& arg : args) line += " " + arg;
    // EXPECT rather than ASSERT, which could not be used in a function that returns a value. A
    // caller that depends on success still has to look at the status.
    EXPECT_EQ(r.status, 0) << line << "\n" << r.out << r.err;
    return r;
}

UserProject::UserProject() = default;

void UserProject::write(const std::string& cmakeLists, const std::vector<Picture>& pictures) const {
    writeFile(source("CMakeLists.txt"), cmakeLists);
    writeFile(source("include/bitmaps.h"), docBlock("README.md", "c", "/* bitmaps.h").text);
    for (const Picture& p : pictures) writeFile(source(p.path), p.bmp);
}

void UserProject::expectRefusedWhenConfiguring(const std::string& cmakeLists, const std::string& message) const {
    // Replaces only CMakeLists.txt; pictures and the header from an earlier write stay where they
    // are.
    writeFile(source("CMakeLists.txt"), cmakeLists);
    const RunResult r = configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()});
    EXPECT_NE(r.status, 0);
    // The searched text has single spaces only, so message must not contain line breaks or double
    // spaces. The failure shows CMake's text unflattened.
    EXPECT_NE(oneLine(r.err).find(message), std::string::npos) << r.err;
}

RunResult UserProject::configure(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"-S", source(), "-B", build()};
    // The caller's arguments follow the two folders, so definitions such as CMAKE_PREFIX_PATH can
    // be added for each run.
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(PELGEN_CMAKE, all);
}

RunResult UserProject::buildAll(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"--build", build()};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(PELGEN_CMAKE, all);
}
