// SPDX-License-Identifier: MIT
// pelgen inside other people's builds: installing it, the CMake package and
// pelgen_add_bitmap, the example program, and the Debian package. Each test
// drives real cmake, cpack and dpkg-deb runs in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/run.h"
#include "support/userproject.h"

namespace {

// Most steps run outside programs, and the tests judge them by exit status, output text and the
// files left behind. The fixture ties this together: prefix() gives the installed copy, and dir is
// a fresh folder for each test, since GoogleTest builds a new fixture object every time.
// checkExample goes from configuring to comparing pictures in one call. The tests with a project
// of their own call writeProject, add the bitmap, then call configureProject and buildProject in
// that order, because each step works on the folders the one before it filled.
const std::string kCMake = PELGEN_CMAKE;
const std::string kCPack = PELGEN_CPACK;
const std::string kSourceDir = PELGEN_SOURCE_DIR;
const std::string kBuildDir = PELGEN_BUILD_DIR;

class Ecosystem : public ::testing::Test {
protected:
    static const std::string& prefix() { return installedPrefix(); }

    // Builds the example program and checks, pixel for pixel, that its PPM
    // and its terminal drawing show both bundled pictures in the colours
    // their own BMPs give them: sunset.bmp, and sunset-resaved.bmp, whose
    // colour table ImageMagick reordered and the build remapped.
    void checkExample(const std::vector<std::string>& configureArgs) {
        // Only configureArgs differs between the two callers: it tells the example's CMake project
        // where pelgen comes from.
        std::vector<std::string> configure = {"-S", kSourceDir + "/examples", "-B", dir.file("build")};
        configure.insert(configure.end(), configureArgs.begin(), configureArgs.end());
        mustRun(kCMake, configure);
        mustRun(kCMake, {"--build", dir.file("build")});
        const std::string program = dir.file("build/show_sunset");
        for (const std::string picture : {"sunset", "sunset-resaved"}) {
            SCOPED_TRACE(picture);
            std::vector<std::string> which;
            if (picture != "sunset") which.push_back("--resaved");
            // A copy, because the arguments without --ppm are needed again below for the terminal
            // drawing.
            std::vector<std::string> toPpm = which;
            toPpm.insert(toPpm.end(), {"--ppm", dir.file(picture + ".ppm")});
            mustRun(program, toPpm);

            const Bytes bmp = readFile(kSourceDir + "/examples/" + picture + ".bmp");
            const auto index = pixelsOf(bmp);
            const std::uint32_t width = getU32(bmp, 18);
            const std::uint32_t height = getU32(bmp, 22);
            // The colour table follows the 14-byte file header and the info header, whose first
            // field is its own size: 40 puts the table at 54, 124 at 138.
            const std::size_t palette = 14 + getU32(bmp, 14);
            // A binary PPM is this text header, then three raw bytes a pixel, top row first, so
            // index(x, 0) has to be the top row too.
            std::string want = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
            std::string drawing;
            for (std::uint32_t y = 0; y < height; ++y) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    // The file's own colour table, blue green red: the colour the picture really has.
                    const std::size_t entry = palette + 4 * index(x, y);
                    const unsigned red = bmp[entry + 2], green = bmp[entry + 1], blue = bmp[entry];
                    // The casts are required: a braced list does not narrow unsigned to char by
                    // itself.
                    want += {static_cast<char>(red), static_cast<char>(green), static_cast<char>(blue)};
                    // Each pixel is two spaces on a 24-bit background colour, as a character cell
                    // is about twice as high as it is wide. Navy gives "\033[48;2;0;0;128m" and
                    // the two spaces.
                    drawing += "\033[48;2;" + std::to_string(red) + ";" + std::to_string(green) + ";" +
                               std::to_string(blue) + "m  ";
                }
                // The reset comes before the line break, so that the last colour does not run on
                // past the picture's edge.
                drawing += "\033[0m\n";
            }
            const std::string ppm = readText(dir.file(picture + ".ppm"));
            // The sizes are compared on their own to tell a cut-off file from wrong colours. The
            // contents go through EXPECT_TRUE, since EXPECT_EQ would print both binary strings on
            // a failure.
            EXPECT_EQ(ppm.size(), want.size());
            EXPECT_TRUE(ppm == want) << "the PPM differs from the picture";
            EXPECT_TRUE(mustRun(program, which).out == drawing) << "the terminal drawing differs from the picture";
        }
        // Both are one picture, though their colour tables differ.
        EXPECT_EQ(readText(dir.file("sunset.ppm")), readText(dir.file("sunset-resaved.ppm")));
    }

    // A small project of the test's own that uses pelgen_add_bitmap.
    void writeProject(const std::string& call, const std::string& languages = "C") {
        // The call goes last because it names the target app, which must exist by then. CMake, not
        // C++, expands ${CMAKE_CURRENT_SOURCE_DIR}. main.c finds bitmaps.h beside itself; the
        // include directory serves sources elsewhere, such as the hero.c generated in the build
        // folder.
        writeFile(dir.file("project/CMakeLists.txt"),
                  "cmake_minimum_required(VERSION 3.25)\n"
                  "project(user LANGUAGES " + languages + ")\n"
                  "find_package(pelgen 1 REQUIRED)\n"
                  "add_executable(app main.c)\n"
                  "target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})\n" +
                      call + "\n");
        writeFile(dir.file("project/bitmaps.h"),
                  std::string("typedef struct { unsigned short width, height; const unsigned char *data; } "
                              "BitmapData;\n"));
        // PX_hero is only declared here, so the program links only if the generated C file is part
        // of app and defines that name.
        writeFile(dir.file("project/main.c"),
                  std::string("#include <stdio.h>\n#include \"bitmaps.h\"\n"
                              "extern const BitmapData PX_hero;\n"
                              "int main(void) { printf(\"%u %u %u\", PX_hero.width, PX_hero.height, "
                              "PX_hero.data[0]); return 0; }\n"));
    }
    // Returns the result instead of demanding success, since one test expects configuring to fail.
    // The prefix path is how find_package reaches the installed package.
    RunResult configureProject() {
        return runProgram(kCMake, {"-S", dir.file("project"), "-B", dir.file("project-build"),
                                   "-DCMAKE_PREFIX_PATH=" + prefix()});
    }
    // Reuses the same build folder, so a second call is an incremental build, which the test of
    // the edited bitmap depends on.
    RunResult buildProject() { return runProgram(kCMake, {"--build", dir.file("project-build")}); }

    TempDir dir;
};

TEST_F(Ecosystem, InstallsTheToolItsManPageAndACMakePackage) {
    for (const char* file : {"bin/pelgen", "bin/pelgen-palette", "libexec/pelgen/pelgen-run",
                             "share/man/man1/pelgen.1.gz", "share/man/man1/pelgen-palette.1.gz",
                             "share/pelgen/palettes/vga.gpl", "share/pelgen/palettes/cga.gpl",
                             "share/cmake/pelgen/pelgenConfig.cmake", "share/cmake/pelgen/pelgenConfigVersion.cmake",
                             "share/cmake/pelgen/pelgenBitmap.cmake", "share/doc/pelgen/README.md",
                             "share/doc/pelgen/docs/art-to-build.md"}) {
        EXPECT_TRUE(fileExists(prefix() + "/" + file)) << file;
    }
    // Running it shows that the program starts from the prefix, not merely that the file is there.
    const RunResult usage = runProgram(prefix() + "/bin/pelgen", {});
    EXPECT_EQ(usage.out, kUsageLine);
    EXPECT_EQ(usage.status, 255);
}

// The installed pelgen-palette finds its palettes by name from its own
// folder, also when it is started through a link; a copy of the program
// alone, away from them, reads the name as a file.
TEST_F(Ecosystem, TheInstalledPaletteToolFindsItsPalettesByName) {
    BmpFile art = withPixelData(4, 2, packRows(4, 2, [](std::uint32_t x, std::uint32_t) {
        return static_cast<std::uint8_t>(x % 3);
    }));
    // Must agree with the table below: three entries of four bytes each. The pixels x % 3 use just
    // these, as 0, 1, 2, 0 in each row.
    art.biClrUsed = 3;
    art.palette = {128, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0};  // navy, red, white (blue green red 0)
    writeFile(dir.file("work/art.bmp"), encode(art));
    const std::string installed = prefix() + "/bin/pelgen-palette";
    std::filesystem::create_directories(dir.file("links"));
    std::filesystem::create_symlink(installed, dir.file("links/pelgen-palette"));
    std::filesystem::create_directories(dir.file("alone"));
    std::filesystem::copy_file(installed, dir.file("alone/pelgen-palette"));
    for (const std::string& program : {installed, dir.file("links/pelgen-palette")}) {
        SCOPED_TRACE(program);
        // The command runs inside the work folder, so bare file names suffice and the messages
        // checked below hold no temporary path.
        const RunResult remapped = runProgram(program, {"remap", "art.bmp", "vga", "out.bmp"}, {dir.file("work")});
        EXPECT_EQ(remapped.status, 0) << remapped.err;
        EXPECT_EQ(remapped.out + remapped.err, "");
        // Navy, red and white are VGA's 4, 9 and 15.
        const auto index = pixelsOf(readFile(dir.file("work/out.bmp")));
        const std::uint8_t vga[4] = {4, 9, 15, 4};
        for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(index(x, 0), vga[x]) << x;
        const RunResult checked = runProgram(program, {"check", "out.bmp", "vga"}, {dir.file("work")});
        EXPECT_EQ(checked.status, 0);
        EXPECT_EQ(checked.out + checked.err, "");
        // Status 1 means that the picture was read but does not match; the unreadable palette
        // further down gives 2. Navy at index 0 already differs from CGA's black. Only the first
        // 55 characters are compared, up to the space after #000000.
        const RunResult cga = runProgram(program, {"check", "art.bmp", "cga"}, {dir.file("work")});
        EXPECT_EQ(cga.status, 1);
        EXPECT_EQ(cga.out.substr(0, 55), "art.bmp: index 0 is #000080 in the picture but #000000 ");
        // Without this, the second round could pass on the first round's output, and the last
        // check, that the lone copy writes nothing, would find a leftover.
        std::filesystem::remove(dir.file("work/out.bmp"));
    }
    const RunResult alone = runProgram(dir.file("alone/pelgen-palette"), {"remap", "art.bmp", "vga", "out.bmp"},
                                       {dir.file("work")});
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.err, "pelgen-palette: can not read vga: No such file or directory\n");
    EXPECT_FALSE(fileExists(dir.file("work/out.bmp")));
}

TEST_F(Ecosystem, ExampleAgainstTheInstalledPackageShowsThePicture) {
    checkExample({"-DCMAKE_PREFIX_PATH=" + prefix()});
}

TEST_F(Ecosystem, ExampleWithPelgenFromTheSourceTreeShowsThePicture) {
    checkExample({"-DPELGEN_EXAMPLE_FROM_SOURCE=ON"});
}

TEST_F(Ecosystem, EditedBitmapRegeneratesAndAFailedConversionFailsTheBuild) {
    writeProject("pelgen_add_bitmap(app art/hero.bmp)");
    writeFile(dir.file("project/art/hero.bmp"), encode(sampleImage(8, 2)));
    // These are ASSERTs because everything after them reads what the first build made.
    ASSERT_EQ(configureProject().status, 0);
    ASSERT_EQ(buildProject().status, 0);
    const std::string generated = dir.file("project-build/pelgen/app/hero.c");
    EXPECT_EQ(readText(generated), expectedCText("hero", 8, 2, samplePixel));
    // The third number is the first data byte, which packs the top row's first two pixels.
    EXPECT_EQ(runProgram(dir.file("project-build/app"), {}).out,
              "8 2 " + std::to_string(shiftedPair(samplePixel(0, 0), samplePixel(1, 0))));

    // An odd width: the build fails and leaves no C file, stale or partial.
    writeFile(dir.file("project/art/hero.bmp"), encode(sampleImage(7, 2)));
    // Nothing is configured again, so the build itself has to notice that the bitmap changed.
    const RunResult failed = buildProject();
    EXPECT_NE(failed.status, 0);
    // Both streams are searched, as it depends on the build tool which one carries a failed
    // command's message.
    EXPECT_NE((failed.out + failed.err).find("has an odd width (7), which pelgen does not convert; PAD adds a column"),
              std::string::npos)
        << failed.out << failed.err;
    // A C file left here could count as up to date in a later build and put the old picture into
    // the program.
    EXPECT_FALSE(fileExists(generated));

    // Mended, it is converted again.
    writeFile(dir.file("project/art/hero.bmp"), encode(sampleImage(12, 3)));
    ASSERT_EQ(buildProject().status, 0);
    EXPECT_EQ(readText(generated), expectedCText("hero", 12, 3, samplePixel));
    // "12 3 " is five characters. It shows that app was linked again with the new picture, not
    // just that the C file changed.
    EXPECT_EQ(runProgram(dir.file("project-build/app"), {}).out.substr(0, 5), "12 3 ");
}

TEST_F(Ecosystem, AProjectWithoutCIsToldToEnableIt) {
    // The descriptor is const: compiled as C++ it could not be linked to.
    writeProject("add_executable(tool tool.cpp)\npelgen_add_bitmap(tool hero.bmp)", "CXX");
    writeFile(dir.file("project/hero.bmp"), encode(sampleImage(4, 1)));
    const RunResult r = configureProject();
    EXPECT_NE(r.status, 0);
    // The status alone would prove little: tool.cpp is never written, and CMake refuses a missing
    // source too. The message shows that the language was the cause.
    EXPECT_NE(r.err.find("the generated file is C"), std::string::npos) << r.err;
}

TEST_F(Ecosystem, DebianPackageHoldsTheToolAndRuns) {
    // CPackConfig.cmake comes from configuring pelgen's own build folder, so that must have been
    // done before this test runs.
    mustRun(kCPack, {"-G", "DEB", "-B", dir.file("deb"), "--config", kBuildDir + "/CPackConfig.cmake"});
    // The shell is needed to expand *.deb, which spares the test from knowing the package's full
    // file name.
    const RunResult found = mustRun("sh", {"-c", "ls " + dir.file("deb") + "/*.deb"});
    const std::string deb = found.out.substr(0, found.out.find('\n'));
    // Two fields are asked for on purpose: for a single one dpkg-deb prints the bare value,
    // without the "Package: " searched for below.
    const RunResult info = mustRun("dpkg-deb", {"--field", deb, "Package", "Depends"});
    EXPECT_NE(info.out.find("Package: pelgen"), std::string::npos) << info.out;
    const std::string contents = mustRun("dpkg-deb", {"--contents", deb}).out;
    for (const char* file : {"./usr/bin/pelgen", "./usr/bin/pelgen-palette", "./usr/libexec/pelgen/pelgen-run",
                             "./usr/share/man/man1/pelgen.1.gz", "./usr/share/man/man1/pelgen-palette.1.gz",
                             "./usr/share/pelgen/palettes/vga.gpl", "./usr/share/cmake/pelgen/pelgenConfig.cmake",
                             "./usr/share/cmake/pelgen/pelgenBitmap.cmake"}) {
        EXPECT_NE(contents.find(file), std::string::npos) << file << " missing from\n" << contents;
    }
    // Extracting only unpacks the files, so it needs no root rights and installs nothing. The
    // program then has to start from a folder other than /usr.
    mustRun("dpkg-deb", {"--extract", deb, dir.file("root")});
    const RunResult usage = runProgram(dir.file("root/usr/bin/pelgen"), {});
    EXPECT_EQ(usage.out, kUsageLine);
    EXPECT_EQ(usage.status, 255);
}

}  // namespace
