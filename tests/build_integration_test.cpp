// SPDX-License-Identifier: MIT
// pelgen_add_bitmap in the builds its users have: C and C++ programs built
// with strict warnings by GCC and clang on every generator, cross builds for
// 32- and 64-bit Windows that run under wine, names made from file names,
// the build log, pelgen_bitmaps.h, a picture library shared by programs, and
// the guide's Makefile. Every program built prints the values it sees,
// which must be the pictures' own.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bmpfile.h"
#include "support/docblocks.h"
#include "support/expected.h"
#include "support/quality.h"
#include "support/run.h"
#include "support/userproject.h"

namespace {

const std::string kSourceDir = PELGEN_SOURCE_DIR;
const std::string kGcc = PELGEN_GCC;
const std::string kGxx = PELGEN_GXX;
const std::string kClang = PELGEN_CLANG;
const std::string kClangxx = PELGEN_CLANGXX;
const std::string kNinja = PELGEN_NINJA;
const std::string kMake = PELGEN_MAKE;
const std::string kMingw64 = PELGEN_MINGW64_GCC;
const std::string kMingw32 = PELGEN_MINGW32_GCC;
const std::string kWine64 = PELGEN_WINE64;
const std::string kWine32 = PELGEN_WINE32;
const std::string kImageMagick = PELGEN_IMAGEMAGICK;

const std::string kGccWarnings = "-Wall -Wextra -Wpedantic -Werror";
const std::string kClangWarnings = "-Weverything -Werror";

// A Windows program's console text, with CR LF line ends made plain.
std::string fromCrLf(std::string text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
    }
    return plain;
}

// The lines of a project that bring pelgen in.
std::string pelgenFromInstall() { return "find_package(pelgen 1 REQUIRED)\n"; }
std::string pelgenFromSource() { return "add_subdirectory(\"" + kSourceDir + "\" pelgen)\n"; }
std::string pelgenFromFetchContent() {
    return "include(FetchContent)\n"
           "FetchContent_Declare(pelgen SOURCE_DIR \"" + kSourceDir + "\")\n"
           "FetchContent_MakeAvailable(pelgen)\n";
}

// A game with two pictures whose names are made from their file names.
std::string gameProject(const std::string& pelgen, const std::string& languages, const std::string& main) {
    return "cmake_minimum_required(VERSION 3.25)\n"
           "project(game LANGUAGES " + languages + ")\n" + pelgen +
           "add_executable(game " + main + ")\n"
           "target_include_directories(game PRIVATE include)\n"
           "# The user's own struct has padding on 64-bit targets, which clang's\n"
           "# -Weverything reports in the user's own source.\n"
           "if(CMAKE_C_COMPILER_ID MATCHES \"Clang\")\n"
           "  set_source_files_properties(" + main + " PROPERTIES COMPILE_OPTIONS -Wno-padded)\n"
           "endif()\n"
           "pelgen_add_bitmap(game assets/title-screen.bmp)\n"
           "pelgen_add_bitmap(game assets/3d-map.bmp)\n";
}

std::vector<Picture> gamePictures() {
    return samplePictures("assets/title-screen.bmp", "title_screen", "assets/3d-map.bmp", "3d_map");
}

// The program a build made: multi-config generators put it in a folder
// named after the configuration.
std::string builtProgram(const UserProject& project, const std::string& generator, const std::string& name) {
    return project.build(generator == "Ninja Multi-Config" ? "Release/" + name : name);
}

TEST(BuildIntegration, CAndCppWithStrictWarningsOnEveryGenerator) {
    REQUIRE_TOOL(!kNinja.empty(), "ninja (Debian: ninja-build)");
    REQUIRE_TOOL(!kClang.empty() && !kClangxx.empty(), "clang");
    const struct {
        std::string generator;
        std::string cc;
        std::string cxx;
        std::string warnings;
        bool cplusplus;
    } cases[] = {
        {"Ninja", kGcc, kGxx, kGccWarnings, true},
        {"Unix Makefiles", kGcc, kGxx, kGccWarnings, false},
        {"Ninja Multi-Config", kGcc, kGxx, kGccWarnings, true},
        {"Ninja", kClang, kClangxx, kClangWarnings, true},
        {"Unix Makefiles", kClang, kClangxx, kClangWarnings, false},
    };
    const std::vector<Picture> pictures = gamePictures();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.generator + " " + c.cc + (c.cplusplus ? " C++" : " C"));
        UserProject project;
        const std::string main = c.cplusplus ? "main.cpp" : "main.c";
        project.write(gameProject(pelgenFromInstall(), "C CXX", main), pictures);
        writeFile(project.source(main), printingProgram(pictures, c.cplusplus));
        const RunResult configured = project.configure(
            {"-G", c.generator, "-DCMAKE_C_COMPILER=" + c.cc, "-DCMAKE_CXX_COMPILER=" + c.cxx,
             "-DCMAKE_C_FLAGS=" + c.warnings, "-DCMAKE_CXX_FLAGS=" + c.warnings,
             "-DCMAKE_PREFIX_PATH=" + installedPrefix()});
        ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
        const RunResult built = project.buildAll({"--config", "Release"});
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        EXPECT_EQ(built.out.find("warning"), std::string::npos) << built.out;
        EXPECT_EQ(built.out.find("FILE:"), std::string::npos) << "pelgen's report reached the log:\n" << built.out;
        EXPECT_EQ(mustRun(builtProgram(project, c.generator, "game"), {}).out, expectedPrinting(pictures));
    }
}

TEST(BuildIntegration, TheUsersOwnSourcesKeepEveryWarning) {
    UserProject project;
    const std::vector<Picture> pictures = gamePictures();
    project.write(gameProject(pelgenFromInstall(), "C", "main.c"), pictures);
    writeFile(project.source("main.c"), std::string("int main(void) { int unused; return 0; }\n"));
    ASSERT_EQ(project.configure({"-DCMAKE_C_FLAGS=" + kGccWarnings, "-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
    const RunResult built = project.buildAll();
    EXPECT_NE(built.status, 0);
    EXPECT_NE((built.out + built.err).find("unused"), std::string::npos) << built.out << built.err;
}

TEST(BuildIntegration, CrossBuildsRunThePelgenOfTheBuildMachine) {
    REQUIRE_TOOL(!kMingw64.empty() && !kMingw32.empty(),
                 "mingw-w64 (Debian: g++-mingw-w64-x86-64, g++-mingw-w64-i686)");
    REQUIRE_TOOL(!kWine64.empty() && !kWine32.empty(), "wine (Debian: wine, wine64, wine32:i386)");
    const std::string hostPelgen = std::string(PELGEN_BUILD_DIR) + "/pelgen";
    const struct {
        std::string toolchain;
        std::string wine;
        std::string pelgen;
        std::string generator;
        std::vector<std::string> options;
    } cases[] = {
        {"mingw-w64-x86_64.cmake", kWine64, "installed", "Ninja", {}},
        {"mingw-w64-i686.cmake", kWine32, "installed", "Unix Makefiles", {}},
        // From source: a second build of pelgen with the build machine's compiler.
        {"mingw-w64-x86_64.cmake", kWine64, "add_subdirectory", "Unix Makefiles", {}},
        {"mingw-w64-i686.cmake", kWine32, "add_subdirectory", "Ninja", {}},
        {"mingw-w64-x86_64.cmake", kWine64, "FetchContent", "Ninja", {}},
        {"mingw-w64-i686.cmake", kWine32, "FetchContent", "Ninja", {}},
        // A host pelgen named by the user, its pelgen-run found beside it.
        {"mingw-w64-x86_64.cmake", kWine64, "add_subdirectory", "Ninja", {"-DPELGEN_EXECUTABLE=" + hostPelgen}},
        // No host build: the target's own pelgen-run and pelgen, under the emulator.
        {"mingw-w64-x86_64.cmake", kWine64, "add_subdirectory", "Ninja",
         {"-DPELGEN_HOST_BUILD=OFF", "-DCMAKE_CROSSCOMPILING_EMULATOR=" + kWine64}},
    };
    const std::vector<Picture> pictures = gamePictures();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toolchain + ", pelgen " + c.pelgen + ", " + c.generator +
                     (c.options.empty() ? "" : ", " + c.options.front()));
        UserProject project;
        const std::string from = c.pelgen == "installed" ? pelgenFromInstall()
                                 : c.pelgen == "FetchContent" ? pelgenFromFetchContent()
                                                              : pelgenFromSource();
        project.write(gameProject(from, "C", "main.c"), pictures);
        writeFile(project.source("main.c"), printingProgram(pictures, false));
        std::vector<std::string> args = {"-G", c.generator,
                                         "-DCMAKE_TOOLCHAIN_FILE=" + kSourceDir + "/cmake/" + c.toolchain,
                                         "-DCMAKE_C_FLAGS=" + kGccWarnings};
        // The toolchain confines package searches to the target's root, so
        // the package is named directly, as the guide shows.
        if (c.pelgen == "installed") args.push_back("-Dpelgen_DIR=" + installedPrefix() + "/share/cmake/pelgen");
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult configured = project.configure(args);
        ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
        const RunResult built = project.buildAll();
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        const RunResult ran = mustRun(c.wine, {project.build("game.exe")});
        EXPECT_EQ(fromCrLf(ran.out), expectedPrinting(pictures));
    }
}

TEST(BuildIntegration, ACrossBuildWithNoWayToRunPelgenSaysWhatToDo) {
    REQUIRE_TOOL(!kMingw64.empty(), "mingw-w64 (Debian: g++-mingw-w64-x86-64)");
    UserProject project;
    project.write(gameProject(pelgenFromSource(), "C", "main.c"), gamePictures());
    writeFile(project.source("main.c"), printingProgram(gamePictures(), false));
    const RunResult r = project.configure(
        {"-DCMAKE_TOOLCHAIN_FILE=" + kSourceDir + "/cmake/mingw-w64-x86_64.cmake", "-DPELGEN_HOST_BUILD=OFF"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(oneLine(r.err).find("pelgen_add_bitmap: no pelgen that runs on this machine is known: this is a "
                                  "cross build, and pelgen built for Windows cannot run here."),
              std::string::npos)
        << r.err;
    EXPECT_NE(oneLine(r.err).find("or set PELGEN_EXECUTABLE to a pelgen built for this machine"), std::string::npos);
}

TEST(BuildIntegration, NamesComeFromFileNamesAndCollisionsAreRefused) {
    const struct {
        std::string calls;
        std::string outcome;  // a declaration the header must hold, or the start of the refusal
        bool accepted;
    } cases[] = {
        {"pelgen_add_bitmap(app art/title-screen.bmp)", "extern const BitmapData PX_title_screen;", true},
        {"pelgen_add_bitmap(app art/3d-map.bmp)", "extern const BitmapData PX_3d_map;", true},
        {"pelgen_add_bitmap(app art/hero.v2.bmp)", "extern const BitmapData PX_hero;", true},
        {"pelgen_add_bitmap(app art/title-screen.bmp NAME title)", "extern const BitmapData PX_title;", true},
        {"pelgen_add_bitmap(app art/hero.v2.bmp NAME 9lives)", "extern const BitmapData PX_9lives;", true},
        {"pelgen_add_bitmap(app art/hero.v2.bmp NAME _hero_2)", "extern const BitmapData PX__hero_2;", true},
        {"pelgen_add_bitmap(app art/.bmp)", "pelgen_add_bitmap: art/.bmp has no name before its first '.'", false},
        {"pelgen_add_bitmap(app art/hero.v2.bmp NAME \"he ro\")", "pelgen_add_bitmap: NAME \"he ro\"", false},
        {"pelgen_add_bitmap(app art/hero.v2.bmp NAME hero-2)", "pelgen_add_bitmap: NAME \"hero-2\"", false},
        {"pelgen_add_bitmap(app art/title-screen.bmp)\npelgen_add_bitmap(app art/title_screen.bmp)",
         "pelgen_add_bitmap: art/title_screen.bmp and art/title-screen.bmp would both be named", false},
        {"pelgen_add_bitmap(app art/hero.v2.bmp)\npelgen_add_bitmap(app art/title-screen.bmp NAME HERO)",
         "pelgen_add_bitmap: art/title-screen.bmp and art/hero.v2.bmp would both be named", false},
    };
    const Bytes bmp = encode(sampleImage(4, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        UserProject project;
        project.write("cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n" + pelgenFromInstall() +
                          "add_executable(app main.c)\n" + c.calls + "\n",
                      {});
        writeFile(project.source("main.c"), std::string("int main(void) { return 0; }\n"));
        for (const char* name : {"title-screen.bmp", "title_screen.bmp", "3d-map.bmp", "hero.v2.bmp", ".bmp"}) {
            writeFile(project.source("art/") + name, bmp);
        }
        const RunResult r = project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()});
        EXPECT_EQ(r.status == 0, c.accepted) << r.out << r.err;
        if (c.accepted) {
            EXPECT_NE(readText(project.build("pelgen/app/include/pelgen_bitmaps.h")).find(c.outcome), std::string::npos);
        } else {
            EXPECT_NE(oneLine(r.err).find(c.outcome), std::string::npos) << r.err;
        }
    }
}

TEST(BuildIntegration, BuildLogIsQuietWarnsAndExplainsOnEveryGenerator) {
    REQUIRE_TOOL(!kNinja.empty(), "ninja (Debian: ninja-build)");
    for (const std::string generator : {"Ninja", "Unix Makefiles", "Ninja Multi-Config"}) {
        SCOPED_TRACE(generator);
        UserProject project;
        std::vector<Picture> pictures = samplePictures("art/hero.bmp", "hero", "art/map.bmp", "map");
        project.write("cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n" + pelgenFromInstall() +
                          "add_executable(app main.c)\ntarget_include_directories(app PRIVATE include)\n"
                          "pelgen_add_bitmap(app art/hero.bmp)\npelgen_add_bitmap(app art/map.bmp)\n",
                      pictures);
        writeFile(project.source("main.c"), printingProgram(pictures, false));
        ASSERT_EQ(project.configure({"-G", generator, "-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
        const std::string heroC = project.build("pelgen/app/hero.c");

        const RunResult quiet = project.buildAll({"--config", "Release"});
        ASSERT_EQ(quiet.status, 0) << quiet.out << quiet.err;
        EXPECT_EQ(quiet.out.find("FILE:"), std::string::npos) << quiet.out;
        EXPECT_EQ(quiet.out.find("Conversion complete"), std::string::npos) << quiet.out;
        EXPECT_NE(quiet.out.find("pelgen: art/hero.bmp -> hero.c"), std::string::npos) << quiet.out;

        // Non-zero row padding: converted, with a warning naming the picture.
        writeFile(project.source("art/hero.bmp"), encode(withPixelData(2, 2, {0x12, 0x00, 0x07, 0x00, 0x34, 0, 0, 0})));
        const RunResult warned = project.buildAll({"--config", "Release"});
        ASSERT_EQ(warned.status, 0) << warned.out << warned.err;
        EXPECT_NE((warned.out + warned.err).find(project.source("art/hero.bmp") +
                                  ": warning: 1 padding byte at the end of a row is not zero (pelgen: \"EOL "
                                  "non-zero\"); the picture was converted\n"),
                  std::string::npos)
            << warned.out << warned.err;

        // An odd width: the build fails, says why and what to add, and
        // leaves no C file; mended, it builds again.
        writeFile(project.source("art/hero.bmp"), encode(sampleImage(7, 2)));
        const RunResult failed = project.buildAll({"--config", "Release"});
        EXPECT_NE(failed.status, 0);
        const std::string log = failed.out + failed.err;
        EXPECT_NE(log.find(project.source("art/hero.bmp") + " has an odd width (7), which pelgen does not convert; "
                                                           "PAD adds a column\n"),
                  std::string::npos)
            << log;
        EXPECT_FALSE(fileExists(heroC)) << "a failed conversion left its C file";

        pictures[0].bmp = encode(sampleImage(12, 1));
        writeFile(project.source("art/hero.bmp"), pictures[0].bmp);
        ASSERT_EQ(project.buildAll({"--config", "Release"}).status, 0);
        EXPECT_EQ(mustRun(builtProgram(project, generator, "app"), {}).out, expectedPrinting(pictures));
    }
}

// A path that no build rule can carry (CMake takes a ';' for a list's
// divider, the generators a '\' for a folder's, and a line break ends a
// rule) is refused when configuring, with the name as the project gives
// it and the line that gives it, rather than a build that looks for
// another file.
TEST(BuildIntegration, PathsNoBuildRuleCanCarryAreRefusedWhenConfiguring) {
    const std::string head = "cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n" + pelgenFromInstall() +
                             "add_executable(app main.c)\n";
    const struct {
        std::string arguments;  // pelgen_add_bitmap's, after the target, as CMakeLists.txt has them
        std::string file;       // the file that the project has
        std::string message;
    } cases[] = {
        {R"("art/a\;b.bmp")", "art/a;b.bmp", R"(the picture "art/a\;b.bmp" has a ';' and a '\' in its path)"},
        {R"(art/a\;b.bmp)", "art/a;b.bmp", R"(the picture "art/a;b.bmp" has a ';' in its path)"},
        {R"("art/a;b.bmp")", "art/a;b.bmp", R"(the picture "art/a;b.bmp" has a ';' in its path)"},
        {R"("art/b\\slash.bmp")", R"(art/b\slash.bmp)", R"(the picture "art/b\slash.bmp" has a '\' in its path)"},
        {R"("art/new\nline.bmp")", "art/new\nline.bmp",
         R"(the picture "art/new\nline.bmp" has a line break in its path)"},
        {R"(art/hero.bmp PALETTE "colours\\old.hex")", R"(colours\old.hex)",
         R"(the palette "colours\old.hex" for art/hero.bmp has a '\' in its path)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        UserProject project;
        project.write(head + "pelgen_add_bitmap(app " + c.arguments + ")\n",
                      {{"art/hero.bmp", "hero", encode(sampleImage(8, 2))}});
        writeFile(project.source(c.file), c.file.find(".hex") != std::string::npos
                                              ? Bytes{'0', '0', '0', '0', '0', '0', '\n'}
                                              : encode(sampleImage(8, 2)));
        writeFile(project.source("main.c"), std::string("int main(void) { return 0; }\n"));
        const RunResult r = project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()});
        EXPECT_NE(r.status, 0) << r.out << r.err;
        const std::string err = oneLine(r.err);
        EXPECT_NE(err.find("pelgen_add_bitmap: " + c.message + ", which a build rule cannot carry; rename it"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(err.find("CMakeLists.txt:5 (pelgen_add_bitmap)"), std::string::npos) << r.err;
    }
}

// pelgen_bitmaps.h of the target app, with these declarations.
std::string appHeader(const std::string& declarations) {
    return "/* The pictures that pelgen converts for app; written by\n"
           "   pelgen_add_bitmap, do not edit. */\n"
           "#ifndef PELGEN_BITMAPS_H\n"
           "#define PELGEN_BITMAPS_H\n"
           "\n"
           "#include \"bitmaps.h\"\n"
           "\n"
           "#ifdef __cplusplus\n"
           "extern \"C\" {\n"
           "#endif\n"
           "\n" +
           declarations +
           "\n"
           "#ifdef __cplusplus\n"
           "}\n"
           "#endif\n"
           "\n"
           "#endif\n";
}

TEST(BuildIntegration, DeclarationsFollowThePictures) {
    UserProject project;
    const std::vector<Picture> pictures = samplePictures("art/hero.bmp", "hero", "art/map.bmp", "map");
    const std::string head = "cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n" + pelgenFromInstall() +
                             "add_executable(app main.c)\ntarget_include_directories(app PRIVATE include)\n";
    project.write(head + "pelgen_add_bitmap(app art/hero.bmp)\n", pictures);
    writeFile(project.source("main.c"), printingProgram({pictures[0]}, false));
    ASSERT_EQ(project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
    ASSERT_EQ(project.buildAll().status, 0);
    const std::string header = project.build("pelgen/app/include/pelgen_bitmaps.h");
    EXPECT_EQ(readText(header), appHeader("extern const BitmapData PX_hero;\n"));

    // A picture added: declared at once.
    writeFile(project.source("CMakeLists.txt"), head + "pelgen_add_bitmap(app art/hero.bmp)\npelgen_add_bitmap(app art/map.bmp)\n");
    writeFile(project.source("main.c"), printingProgram(pictures, false));
    ASSERT_EQ(project.buildAll().status, 0);
    EXPECT_EQ(mustRun(project.build("app"), {}).out, expectedPrinting(pictures));
    EXPECT_EQ(readText(header), appHeader("extern const BitmapData PX_hero;\nextern const BitmapData PX_map;\n"));

    // Renamed: the old name is gone from the header, so the program that
    // still uses it fails to compile rather than to link.
    writeFile(project.source("CMakeLists.txt"), head + "pelgen_add_bitmap(app art/hero.bmp NAME player)\npelgen_add_bitmap(app art/map.bmp)\n");
    const RunResult stale = project.buildAll();
    EXPECT_NE(stale.status, 0);
    EXPECT_EQ(readText(header), appHeader("extern const BitmapData PX_player;\nextern const BitmapData PX_map;\n"));
    const std::string log = stale.out + stale.err;
    EXPECT_NE(log.find("PX_hero"), std::string::npos) << log;
    EXPECT_NE(log.find("main.c"), std::string::npos) << "a compile error, not a link error:\n" << log;

    // Exported palettes are declared after the pictures, and only while
    // some picture exports one.
    std::vector<Picture> renamed = pictures;
    renamed[0].root = "player";
    writeFile(project.source("main.c"), printingProgram(renamed, false));
    const std::string pictureDeclarations = "extern const BitmapData PX_player;\nextern const BitmapData PX_map;\n";
    const std::string paletteComment = "\n/* Each picture's colours by the values that pelgen writes: red green blue. */\n";
    const struct {
        std::string calls;
        std::string declarations;
    } steps[] = {
        {"pelgen_add_bitmap(app art/hero.bmp NAME player)\npelgen_add_bitmap(app art/map.bmp EXPORT_PALETTE)\n",
         pictureDeclarations + paletteComment + "extern const unsigned char PAL_map[16][3];\n"},
        {"pelgen_add_bitmap(app art/hero.bmp NAME player EXPORT_PALETTE)\npelgen_add_bitmap(app art/map.bmp EXPORT_PALETTE)\n",
         pictureDeclarations + paletteComment +
             "extern const unsigned char PAL_player[16][3];\nextern const unsigned char PAL_map[16][3];\n"},
        {"pelgen_add_bitmap(app art/hero.bmp NAME player)\npelgen_add_bitmap(app art/map.bmp)\n", pictureDeclarations},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.calls);
        writeFile(project.source("CMakeLists.txt"), head + step.calls);
        const RunResult built = project.buildAll();
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        EXPECT_EQ(readText(header), appHeader(step.declarations));
        EXPECT_EQ(mustRun(project.build("app"), {}).out, expectedPrinting(renamed));
    }
}

TEST(BuildIntegration, APictureLibraryServesSeveralPrograms) {
    UserProject project;
    const std::vector<Picture> pictures = samplePictures("assets/hero.bmp", "hero", "assets/font.bmp", "font");
    // The guide's own pattern, with the programs' sources made here.
    project.write("cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C CXX)\n" + pelgenFromInstall() +
                      docBlock("docs/art-to-build.md", "cmake", "add_library(art STATIC)").text,
                  pictures);
    writeFile(project.source("game.c"), printingProgram(pictures, false));
    writeFile(project.source("editor.cpp"), printingProgram(pictures, true));
    ASSERT_EQ(project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
    const RunResult built = project.buildAll();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_EQ(mustRun(project.build("game"), {}).out, expectedPrinting(pictures));
    EXPECT_EQ(mustRun(project.build("editor"), {}).out, expectedPrinting(pictures));
    // Converted once, for the library, not once per program.
    EXPECT_TRUE(fileExists(project.build("pelgen/art/hero.c")));
    EXPECT_FALSE(fileExists(project.build("pelgen/game")));
}

TEST(BuildIntegration, TheGuidesCMakeProjectWorksAsTyped) {
    UserProject project;
    const std::vector<Picture> pictures = samplePictures("assets/hero.bmp", "hero", "assets/title-screen.bmp",
                                                         "title_screen");
    project.write(docBlock("docs/art-to-build.md", "cmake", "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C CXX)").text, pictures);
    writeFile(project.source("assets/logo.bmp"), encode(sampleImage(4, 4)));
    writeFile(project.source("main.cpp"), docBlock("docs/art-to-build.md", "cpp", "// main.cpp").text);
    ASSERT_EQ(project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
    const RunResult built = project.buildAll();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    mustRun(project.build("game"), {});
    const std::string header = readText(project.build("pelgen/game/include/pelgen_bitmaps.h"));
    for (const char* name : {"PX_hero;", "PX_title_screen;", "PX_intro;"}) {
        EXPECT_NE(header.find(std::string("extern const BitmapData ") + name), std::string::npos) << name;
    }
}

TEST(BuildIntegration, TheGuidesMakefileWorksWithMakeJ) {
    REQUIRE_TOOL(!kMake.empty(), "make");
    TempDir dir;
    writeFile(dir.file("Makefile"), docBlock("docs/art-to-build.md", "make", "# Plain `make` builds the program").text);
    writeFile(dir.file("bitmaps.h"), docBlock("README.md", "c", "/* bitmaps.h").text);
    writeFile(dir.file("main.c"), docBlock("docs/art-to-build.md", "c", "/* main.c").text);
    const std::vector<Picture> pictures = samplePictures("assets/hero.bmp", "hero", "assets/title.bmp", "title");
    for (const Picture& p : pictures) writeFile(dir.file(p.path), p.bmp);
    // pelgen found on the PATH, as the recipe expects.
    const std::string path = "PATH=" + std::string(PELGEN_BUILD_DIR) + ":" + std::getenv("PATH");

    const RunResult built = mustRun("env", {path, kMake, "-j4"}, dir.path());
    EXPECT_EQ(built.out.find("FILE:"), std::string::npos) << "the recipe is quiet:\n" << built.out;
    EXPECT_EQ(mustRun(dir.file("game"), {}).out, "8 2\n");
    EXPECT_TRUE(fileExists(dir.file("hero.c")));

    // Strict warnings, on make's command line or from the environment,
    // with GCC and clang: the generated files build, main.c is checked.
    const std::string strict = "-Wall -Wextra -Werror -pedantic";
    REQUIRE_TOOL(!kGcc.empty(), "gcc");
    EXPECT_NE(runProgram(kGcc, {"-Wall", "-Wextra", "-Werror", "-pedantic", "-c", "hero.c", "-o", "alone.o"},
                         {dir.path()}).status,
              0)
        << "pelgen's C text no longer warns; this check shows nothing";
    for (const std::string& cc : {kGcc, kClang}) {
        if (cc.empty()) continue;
        for (const bool fromEnvironment : {false, true}) {
            SCOPED_TRACE(cc + (fromEnvironment ? ", CFLAGS from the environment" : ", CFLAGS on the command line"));
            std::vector<std::string> args = {path};
            if (fromEnvironment) args.push_back("CFLAGS=" + strict);
            args.insert(args.end(), {kMake, "-B", "-j4", "CC=" + cc});
            if (!fromEnvironment) args.push_back("CFLAGS=" + strict);
            const RunResult r = runProgram("env", args, {dir.path()});
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_NE(r.out.find(cc + " " + strict + " -w   -c -o hero.o hero.c"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(cc + " " + strict + "   -c -o main.o main.c"), std::string::npos) << r.out;
            EXPECT_EQ(mustRun(dir.file("game"), {}).out, "8 2\n");
        }
    }
    // ... and main.c keeps its warnings.
    writeFile(dir.file("main.c"), docBlock("docs/art-to-build.md", "c", "/* main.c").text + "static int unused;\n");
    const RunResult warned = runProgram("env", {path, kMake, "-j4", "CC=" + kGcc, "CFLAGS=" + strict}, {dir.path()});
    EXPECT_NE(warned.status, 0);
    EXPECT_NE(warned.err.find("unused"), std::string::npos) << warned.err;
    writeFile(dir.file("main.c"), docBlock("docs/art-to-build.md", "c", "/* main.c").text);

    // A picture pelgen refuses: make fails, shows pelgen's text with its
    // last line ended, and leaves no C file.
    writeFile(dir.file("assets/title.bmp"), encode(withFormat(8)));
    const RunResult failed = runProgram("env", {path, kMake, "-j4"}, {dir.path()});
    EXPECT_NE(failed.status, 0);
    EXPECT_NE(failed.out.find("\taccomodate 16-Color BMP's.\n"), std::string::npos) << failed.out;
    EXPECT_FALSE(fileExists(dir.file("title.c")));
    EXPECT_FALSE(fileExists(dir.file("title.c.log")));
}

// A program that prints every pixel of PX_<root> in the colour that
// PAL_<root> gives its value, as RRGGBB a line.
std::string colourProgram(const std::string& root) {
    return "#include <stdio.h>\n#include \"pelgen_bitmaps.h\"\n"
           "int main(void) {\n"
           "    unsigned x, y;\n"
           "    for (y = 0; y < PX_" + root + ".height; ++y) {\n"
           "        for (x = 0; x < PX_" + root + ".width; ++x) {\n"
           "            unsigned char pair = PX_" + root + ".data[y * (PX_" + root + ".width / 2u) + x / 2u];\n"
           "            unsigned v = x % 2u == 0 ? pair >> 4 : pair & 15u;\n"
           "            printf(\"%02X%02X%02X\\n\", PAL_" + root + "[v][0], PAL_" + root + "[v][1], PAL_" + root + "[v][2]);\n"
           "        }\n"
           "    }\n"
           "    return 0;\n"
           "}\n";
}

// The colours a BMP's own colour table gives its pixels, as that program prints them.
std::string coloursOf(const Bytes& bmp) {
    const auto index = pixelsOf(bmp);
    const std::size_t table = 14 + getU32(bmp, 14);
    std::string text;
    for (std::uint32_t y = 0; y < getU32(bmp, 22); ++y) {
        for (std::uint32_t x = 0; x < getU32(bmp, 18); ++x) {
            const std::size_t entry = table + 4 * index(x, y);
            char line[8];
            std::snprintf(line, sizeof line, "%02X%02X%02X", bmp[entry + 2], bmp[entry + 1], bmp[entry]);
            text += std::string(line) + "\n";
        }
    }
    return text;
}

TEST(BuildIntegration, PalettesAreCheckedRemappedAndExportedInTheBuild) {
    // The bundled picture, saved again by ImageMagick in another colour order.
    const Bytes resaved = readFile(kSourceDir + "/examples/sunset-resaved.bmp");
    const Bytes sunset = readFile(kSourceDir + "/examples/sunset.bmp");
    UserProject project;
    const std::vector<Picture> pictures = {{"art/title.bmp", "title", resaved}, {"art/sunset.bmp", "sunset", sunset}};
    const std::string head = "cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n" + pelgenFromInstall() +
                             "add_executable(app main.c)\ntarget_include_directories(app PRIVATE include)\n";
    auto withCalls = [&](const std::string& calls) { writeFile(project.source("CMakeLists.txt"), head + calls); };
    project.write(head, pictures);
    writeFile(project.source("main.c"), colourProgram("title"));
    const std::string titleC = project.build("pelgen/app/title.c");

    // PALETTE alone: the colour order differs, so the build fails with the
    // check's lines and the picture's path, and leaves no C file.
    withCalls("pelgen_add_bitmap(app art/title.bmp PALETTE vga EXPORT_PALETTE)\n");
    ASSERT_EQ(project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
    const RunResult refused = project.buildAll();
    EXPECT_NE(refused.status, 0);
    const std::string log = refused.out + refused.err;
    EXPECT_NE(log.find(project.source("art/title.bmp") + ": index 2 is #FF0000 in the picture but #008000 in " +
                       installedPrefix() + "/share/pelgen/palettes/vga.gpl (68 pixels)\n"),
              std::string::npos)
        << log;
    // Every colour is in VGA, at other indices: the log names REMAP.
    EXPECT_NE(log.find(project.source("art/title.bmp") + ": every colour it uses is in " + installedPrefix() +
                       "/share/pelgen/palettes/vga.gpl, at other indices; remap (REMAP in pelgen_add_bitmap) gives "
                       "it the palette's indices\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fileExists(titleC));

    // With REMAP it builds, and shows the colours the BMP shows; the BMP is untouched.
    withCalls("pelgen_add_bitmap(app art/title.bmp PALETTE vga REMAP EXPORT_PALETTE)\n");
    const RunResult remapped = project.buildAll();
    ASSERT_EQ(remapped.status, 0) << remapped.out << remapped.err;
    EXPECT_EQ(mustRun(project.build("app"), {}).out, coloursOf(resaved));
    EXPECT_EQ(readFile(project.source("art/title.bmp")), resaved);
    EXPECT_NE(readText(project.build("pelgen/app/include/pelgen_bitmaps.h")).find(
                  "extern const unsigned char PAL_title[16][3];"),
              std::string::npos);

    // A palette of the project's own, the default for every picture: editing
    // it re-runs the check.
    std::string vgaHex;
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::size_t entry = 54 + 4 * i;
        char line[8];
        std::snprintf(line, sizeof line, "%02X%02X%02X", sunset[entry + 2], sunset[entry + 1], sunset[entry]);
        vgaHex += std::string(line) + "\n";
    }
    writeFile(project.source("colours.hex"), vgaHex);
    withCalls("set(PELGEN_PALETTE ${CMAKE_CURRENT_SOURCE_DIR}/colours.hex)\n"
              "pelgen_add_bitmap(app art/sunset.bmp EXPORT_PALETTE)\n"
              "pelgen_add_bitmap(app art/title.bmp PALETTE cga REMAP EXPORT_PALETTE)\n");
    writeFile(project.source("main.c"), colourProgram("sunset"));
    const RunResult matching = project.buildAll();
    EXPECT_NE(matching.status, 0) << "cga lacks the picture's colours";
    // Every colour of the picture that CGA lacks is named, with its pixels.
    const std::string lacking = matching.out + matching.err;
    EXPECT_NE(lacking.find("cga.gpl lacks colours that the picture uses: #"), std::string::npos) << lacking;
    std::map<std::string, unsigned> uses;
    const auto titleIndex = pixelsOf(resaved);
    for (std::uint32_t y = 0; y < getU32(resaved, 22); ++y) {
        for (std::uint32_t x = 0; x < getU32(resaved, 18); ++x) {
            const std::size_t entry = 14 + getU32(resaved, 14) + 4 * titleIndex(x, y);
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%02X%02X%02X", resaved[entry + 2], resaved[entry + 1], resaved[entry]);
            ++uses[colour];
        }
    }
    const std::string cga = readText(kSourceDir + "/palettes/cga.gpl");
    for (const auto& [colour, pixels] : uses) {
        unsigned red = 0, green = 0, blue = 0;
        std::sscanf(colour.c_str(), "#%2x%2x%2x", &red, &green, &blue);
        char line[16];
        std::snprintf(line, sizeof line, "%3u %3u %3u\t", red, green, blue);
        if (cga.find(line) != std::string::npos) continue;
        EXPECT_NE(lacking.find(colour + " (" + std::to_string(pixels) + (pixels == 1 ? " pixel)" : " pixels)")), std::string::npos) << colour;
    }
    withCalls("set(PELGEN_PALETTE ${CMAKE_CURRENT_SOURCE_DIR}/colours.hex)\n"
              "pelgen_add_bitmap(app art/sunset.bmp EXPORT_PALETTE)\n");
    ASSERT_EQ(project.buildAll().status, 0);
    EXPECT_EQ(mustRun(project.build("app"), {}).out, coloursOf(sunset));
    writeFile(project.source("colours.hex"), "000080\n" + vgaHex.substr(7, 3 * 7) + "000000\n" + vgaHex.substr(35));
    const RunResult edited = project.buildAll();
    EXPECT_NE(edited.status, 0) << "the edited palette is checked again";
    EXPECT_NE((edited.out + edited.err).find("art/sunset.bmp: index 0 is #000000 in the picture but #000080 in"),
              std::string::npos) << edited.out << edited.err;
    EXPECT_FALSE(fileExists(project.build("pelgen/app/sunset.c")));
}

using Colour = std::array<std::uint8_t, 3>;  // red, green, blue

std::string hexOf(const Colour& c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", c[0], c[1], c[2]);
    return text;
}

// The colours of one of pelgen's palettes, in its order.
std::vector<Colour> shippedPalette(const std::string& name) {
    std::istringstream lines(readText(kSourceDir + "/palettes/" + name + ".gpl"));
    std::vector<Colour> colours;
    for (std::string line; std::getline(lines, line);) {
        unsigned red = 0, green = 0, blue = 0;
        if (std::sscanf(line.c_str(), " %u %u %u", &red, &green, &blue) == 3) {
            colours.push_back({static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                               static_cast<std::uint8_t>(blue)});
        }
    }
    EXPECT_EQ(colours.size(), 16u) << name;
    return colours;
}

// A picture's size and the colour of every pixel, "RRGGBB", top row first.
struct Drawn {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::string> pixels;
    bool operator==(const Drawn& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

std::ostream& operator<<(std::ostream& out, const Drawn& d) {
    out << d.width << " by " << d.height << ":";
    for (const std::string& pixel : d.pixels) out << " " << pixel;
    return out;
}

// A binary PPM of these pixels, for ImageMagick to save in another format.
Bytes ppmOf(unsigned width, unsigned height, const std::function<Colour(unsigned, unsigned)>& pixel) {
    const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes ppm(head.begin(), head.end());
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const Colour c = pixel(x, y);
            ppm.insert(ppm.end(), c.begin(), c.end());
        }
    }
    return ppm;
}

// ImageMagick's reading of a file, as <format>:<file> says.
Drawn decodedByImageMagick(const std::string& format, const std::string& file) {
    TempDir dir;
    mustRun(kImageMagick, {format + ":" + file, "-depth", "8", "PPM:" + dir.file("out.ppm")});
    const Bytes ppm = readFile(dir.file("out.ppm"));
    std::istringstream head(std::string(ppm.begin(), ppm.end()));
    std::string magic;
    unsigned maximum = 0;
    Drawn drawn;
    head >> magic >> drawn.width >> drawn.height >> maximum;
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maximum, 255u);
    // One whitespace byte after the maximum, then red, green, blue a pixel.
    std::size_t at = static_cast<std::size_t>(head.tellg()) + 1;
    EXPECT_EQ(ppm.size(), at + 3u * drawn.width * drawn.height) << file;
    for (; at + 3 <= ppm.size(); at += 3) drawn.pixels.push_back(hexOf({ppm[at], ppm[at + 1], ppm[at + 2]}));
    return drawn;
}

// An 8-bit BMP with a full table of 256 colours, bottom row first.
Bytes eightBitBmp(unsigned width, unsigned height, const std::vector<Colour>& table,
                  const std::function<std::uint8_t(unsigned, unsigned)>& index) {
    BmpFile bmp;
    bmp.biWidth = width;
    bmp.biHeight = height;
    bmp.biBitCount = 8;
    bmp.biClrUsed = static_cast<std::uint32_t>(table.size());
    bmp.palette.clear();
    for (const Colour& c : table) bmp.palette.insert(bmp.palette.end(), {c[2], c[1], c[0], 0});
    const unsigned rowBytes = (width + 3) / 4 * 4;
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned x = 0; x < rowBytes; ++x) bmp.pixelData.push_back(x < width ? index(x, height - 1 - row) : 0);
    }
    return encode(bmp);
}

// A program that draws each picture with its exported palette (value v has
// the colour PAL_<root>[v]): "<root> <width> <height>", then each pixel's
// colour as RRGGBB, a line each.
std::string drawingProgram(const std::vector<std::string>& roots) {
    std::string text =
        "#include <stdio.h>\n#include \"pelgen_bitmaps.h\"\n"
        "static void draw(const char *root, const BitmapData *b, const unsigned char (*pal)[3]) {\n"
        "    unsigned x, y;\n"
        "    printf(\"%s %u %u\\n\", root, (unsigned)b->width, (unsigned)b->height);\n"
        "    for (y = 0; y < b->height; ++y) {\n"
        "        for (x = 0; x < b->width; ++x) {\n"
        "            unsigned char pair = b->data[y * (b->width / 2u) + x / 2u];\n"
        "            unsigned v = x % 2u == 0 ? pair >> 4 : pair & 15u;\n"
        "            printf(\"%02X%02X%02X\\n\", pal[v][0], pal[v][1], pal[v][2]);\n"
        "        }\n"
        "    }\n"
        "}\n"
        "int main(void) {\n";
    for (const std::string& root : roots) text += "    draw(\"" + root + "\", &PX_" + root + ", PAL_" + root + ");\n";
    return text + "    return 0;\n}\n";
}

// What that program printed, picture by picture.
std::map<std::string, Drawn> drawnPictures(const std::string& printed) {
    std::map<std::string, Drawn> pictures;
    std::istringstream lines(printed);
    for (std::string root; lines >> root;) {
        Drawn& d = pictures[root];
        lines >> d.width >> d.height;
        for (unsigned i = 0; i < d.width * d.height; ++i) {
            std::string pixel;
            lines >> pixel;
            d.pixels.push_back(pixel);
        }
    }
    return pictures;
}

bool isPng(const Bytes& file) { return file.size() > 25 && file[0] == 0x89 && file[1] == 'P' && file[2] == 'N'; }

TEST(BuildIntegration, PicturesOfEveryKindAreDrawnInTheirColours) {
    REQUIRE_TOOL(!kImageMagick.empty(), "ImageMagick (Debian: imagemagick)");
    REQUIRE_TOOL(!kNinja.empty(), "ninja (Debian: ninja-build)");
    REQUIRE_TOOL(mustRun(std::string(PELGEN_BUILD_DIR) + "/pelgen-palette", {"--version"}).out.find("reads PNG") !=
                     std::string::npos,
                 "a pelgen-palette that reads PNG (Debian: libpng-dev)");
    const std::vector<Colour> vga = shippedPalette("vga");
    UserProject project;
    const std::string art = project.source("art/");
    std::filesystem::create_directories(art);
    TempDir work;
    auto imageMagick = [&](const Bytes& ppm, const std::vector<std::string>& options, const std::string& out) {
        writeFile(work.file("in.ppm"), ppm);
        std::vector<std::string> args = {work.file("in.ppm")};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(out);
        mustRun(kImageMagick, args);
    };

    // An indexed PNG in colours of its own, none of them VGA's.
    const std::vector<Colour> heroColours = {
        {0x12, 0x34, 0x56}, {0xFE, 0xDC, 0xBA}, {0x00, 0xFF, 0x7F}, {0x80, 0x40, 0x20}, {0xF0, 0xF0, 0xF0}};
    const Bytes heroPixels = ppmOf(6, 3, [&](unsigned x, unsigned y) { return heroColours[(x + 2 * y) % 5]; });
    imageMagick(heroPixels, {}, "PNG8:" + art + "hero.png");
    ASSERT_TRUE(isPng(readFile(art + "hero.png")));
    ASSERT_EQ(readFile(art + "hero.png")[25], 3) << "not an indexed PNG";

    // An 8-bit BMP whose 256 entries hold six of VGA's colours at indices
    // far beyond 16, and other colours that no pixel uses.
    std::vector<Colour> scanTable;
    for (unsigned i = 0; i < 256; ++i) {
        scanTable.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7});
    }
    const std::uint8_t scanIndices[] = {3, 17, 100, 200, 255, 42};
    const unsigned scanVga[] = {15, 4, 9, 10, 1, 7};
    for (unsigned i = 0; i < 6; ++i) scanTable[scanIndices[i]] = vga[scanVga[i]];
    auto scanIndex = [&](unsigned x, unsigned y) { return scanIndices[(3 * x + y) % 6]; };
    writeFile(art + "scan.bmp", eightBitBmp(10, 3, scanTable, scanIndex));

    // A 4-bit BMP already in VGA's order.
    BmpFile tiles;
    tiles.biWidth = 8;
    tiles.biHeight = 4;
    tiles.palette.clear();
    for (const Colour& c : vga) tiles.palette.insert(tiles.palette.end(), {c[2], c[1], c[0], 0});
    auto tileIndex = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((3 * x + 5 * y) % 16); };
    tiles.pixelData = packRows(8, 4, tileIndex);
    const Bytes tilesBmp = encode(tiles);
    writeFile(art + "tiles.bmp", tilesBmp);

    // A truecolour PNG of thousands of colours, dithered onto VGA.
    mustRun(kImageMagick, {"-size", "12x6", "gradient:red-blue", "PNG24:" + art + "photo.png"});
    ASSERT_EQ(readFile(art + "photo.png")[25], 2) << "not a truecolour PNG";

    const std::string calls =
        "pelgen_add_bitmap(app art/hero.png EXPORT_PALETTE)\n"
        "pelgen_add_bitmap(app art/scan.bmp PALETTE vga REMAP EXPORT_PALETTE)\n"
        "pelgen_add_bitmap(app art/tiles.bmp PALETTE vga EXPORT_PALETTE)\n"
        "pelgen_add_bitmap(app art/photo.png PALETTE vga DITHER EXPORT_PALETTE)\n";
    project.write("cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n" + pelgenFromInstall() +
                      "add_executable(app main.c)\ntarget_include_directories(app PRIVATE include)\n" + calls,
                  {});
    writeFile(project.source("main.c"), drawingProgram({"hero", "scan", "tiles", "photo"}));
    ASSERT_EQ(project.configure({"-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);

    // Each picture as the program must draw it, in the format its file has now.
    std::map<std::string, std::string> formats = {{"hero", "PNG"}, {"scan", "BMP"}, {"tiles", "BMP"}};
    const std::map<std::string, std::string> files = {
        {"hero", "art/hero.png"}, {"scan", "art/scan.bmp"}, {"tiles", "art/tiles.bmp"}};
    const Drawn photo = decodedByImageMagick("PNG", art + "photo.png");
    ASSERT_EQ(photo.pixels.front(), "FF0000");
    auto checkDrawing = [&](const RunResult& built) {
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        // Quiet: the generator's own lines and nothing else.
        std::istringstream lines(built.out + built.err);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(line.empty() || line[0] == '[' || line.rfind("ninja: ", 0) == 0) << line;
        }
        std::map<std::string, Drawn> drawn = drawnPictures(mustRun(project.build("app"), {}).out);
        for (const auto& [root, file] : files) {
            SCOPED_TRACE(root);
            EXPECT_EQ(drawn[root], decodedByImageMagick(formats[root], project.source(file)));
        }
        // Dithered: the picture's size, every pixel one of the palette's
        // colours, and the first, which no other pixel's error reaches,
        // the colour it has, since VGA has it.
        const Drawn& dithered = drawn["photo"];
        EXPECT_EQ(dithered.width, photo.width);
        EXPECT_EQ(dithered.height, photo.height);
        EXPECT_EQ(dithered.pixels.size(), photo.pixels.size());
        std::set<std::string> palette;
        for (const Colour& c : vga) palette.insert(hexOf(c));
        for (const std::string& pixel : dithered.pixels) EXPECT_EQ(palette.count(pixel), 1u) << pixel;
        ASSERT_FALSE(dithered.pixels.empty());
        EXPECT_EQ(dithered.pixels.front(), photo.pixels.front());
    };
    const RunResult built = project.buildAll();
    checkDrawing(built);
    EXPECT_NE(built.out.find("pelgen: art/hero.png -> hero.c"), std::string::npos) << built.out;
    // Converted as it stands: pelgen's BMP is the picture, byte for byte.
    EXPECT_EQ(readFile(project.build("pelgen/app/tiles.prepared.bmp")), tilesBmp);

    // Saved again in another format or depth under the same name: the next
    // build converts the picture as it is now, and only that one.
    std::vector<Colour> tilesTable(vga.begin(), vga.end());
    const struct {
        const char* what;
        std::string root;
        std::string format;  // what the file is now
        std::function<void()> resave;
    } resaves[] = {
        {"the 8-bit BMP saved as a PNG of the same pixels", "scan", "PNG",
         [&] {
             imageMagick(ppmOf(10, 3, [&](unsigned x, unsigned y) { return scanTable[scanIndex(x, y)]; }), {},
                         "PNG8:" + art + "scan.bmp");
             ASSERT_TRUE(isPng(readFile(art + "scan.bmp")));
         }},
        {"the 4-bit BMP saved at 8 bits, with the same indices", "tiles", "BMP",
         [&] {
             writeFile(art + "tiles.bmp", eightBitBmp(8, 4, tilesTable, tileIndex));
         }},
        {"the indexed PNG saved as a 24-bit BMP of other pixels", "hero", "BMP",
         [&] {
             imageMagick(ppmOf(4, 2, [&](unsigned x, unsigned y) { return heroColours[(x + y) % 3]; }),
                         {"-type", "TrueColor"}, "BMP3:" + art + "hero.png");
             const Bytes now = readFile(art + "hero.png");
             ASSERT_EQ(getU16(now, 0), 0x4D42);
             ASSERT_EQ(getU16(now, 28), 24);
         }},
    };
    for (const auto& r : resaves) {
        SCOPED_TRACE(r.what);
        r.resave();
        formats[r.root] = r.format;
        const RunResult rebuilt = project.buildAll();
        checkDrawing(rebuilt);
        for (const auto& [root, file] : files) {
            EXPECT_EQ(rebuilt.out.find("pelgen: " + file + " -> " + root + ".c") != std::string::npos, root == r.root)
                << rebuilt.out;
        }
        EXPECT_EQ(rebuilt.out.find("pelgen: art/photo.png"), std::string::npos) << rebuilt.out;
    }
}

// A picture that pelgen converts as it stands, with nothing to check or
// change, goes to pelgen alone: pelgen-palette is not started, there is no
// prepared copy, and a build with nothing new does nothing. The step still
// decides when it runs: saved again as a PNG the picture is prepared, and
// saved as a 4-bit BMP once more it goes to pelgen alone again, the copy
// gone; all with no new configure. A picture with EXPORT_PALETTE always
// has its copy, whose table is exported.
TEST(BuildIntegration, APictureConvertedAsItStandsStartsNoPaletteTool) {
    REQUIRE_TOOL(!kNinja.empty(), "ninja (Debian: ninja-build)");
    REQUIRE_TOOL(!kImageMagick.empty(), "ImageMagick (Debian: imagemagick)");
    REQUIRE_TOOL(mustRun(std::string(PELGEN_BUILD_DIR) + "/pelgen-palette", {"--version"}).out.find("reads PNG") !=
                     std::string::npos,
                 "a pelgen-palette that reads PNG (Debian: libpng-dev)");
    // The installed tools, with a pelgen-palette that notes each start.
    TempDir tools;
    const std::string bin = installedPrefix() + "/bin/";
    std::filesystem::create_symlink(bin + "pelgen", tools.file("pelgen"));
    std::filesystem::create_symlink(installedPrefix() + "/libexec/pelgen/pelgen-run", tools.file("pelgen-run"));
    const std::string started = tools.file("palette-tool-started");
    writeFile(tools.file("pelgen-palette"), "#!/bin/sh\necho \"$*\" >> '" + started + "'\nexec '" + bin +
                                                "pelgen-palette' \"$@\"\n");
    std::filesystem::permissions(tools.file("pelgen-palette"), std::filesystem::perms::owner_all);
    const auto startsOfPaletteTool = [&] {
        const std::string text = fileExists(started) ? readText(started) : "";
        std::filesystem::remove(started);
        return text;
    };
    const std::vector<Picture> pictures = samplePictures("art/hero.bmp", "hero", "art/tiles.bmp", "tiles");
    for (const std::string generator : {"Ninja", "Unix Makefiles"}) {
        SCOPED_TRACE(generator);
        UserProject project;
        project.write("cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n" + pelgenFromInstall() +
                          "add_executable(app main.c)\ntarget_include_directories(app PRIVATE include)\n"
                          "pelgen_add_bitmap(app art/hero.bmp)\npelgen_add_bitmap(app art/tiles.bmp EXPORT_PALETTE)\n",
                      pictures);
        writeFile(project.source("main.c"), printingProgram(pictures, false));
        ASSERT_EQ(project.configure({"-G", generator, "-DCMAKE_PREFIX_PATH=" + installedPrefix(),
                                     "-DPELGEN_EXECUTABLE=" + tools.file("pelgen")})
                      .status,
                  0);
        const std::string heroC = project.build("pelgen/app/hero.c");
        const std::string heroCopy = project.build("pelgen/app/hero.prepared.bmp");
        const std::string tilesPicture = project.source("art/tiles.bmp");

        const RunResult built = project.buildAll();
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        EXPECT_EQ(mustRun(project.build("app"), {}).out, expectedPrinting(pictures));
        EXPECT_EQ(readText(heroC), expectedCText("hero", 8, 3, samplePixel));
        EXPECT_FALSE(fileExists(heroCopy));
        // tiles, and only tiles, is prepared, and its table exported.
        const std::string tilesStarts = startsOfPaletteTool();
        EXPECT_NE(tilesStarts.find("prepare " + tilesPicture + " own "), std::string::npos) << tilesStarts;
        EXPECT_EQ(tilesStarts.find("hero"), std::string::npos) << tilesStarts;
        EXPECT_EQ(readFile(project.build("pelgen/app/tiles.prepared.bmp")), pictures[1].bmp);

        // Nothing changed, nothing runs.
        const RunResult again = project.buildAll();
        ASSERT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_EQ(again.out.find("pelgen: "), std::string::npos) << again.out;
        EXPECT_EQ(startsOfPaletteTool(), "");

        // Saved again as a PNG under the same name: prepared.
        TempDir work;
        writeFile(work.file("hero.ppm"), ppmOf(6, 2, [](unsigned x, unsigned y) {
                      return (x + y) % 2 == 0 ? Colour{0xFF, 0x80, 0x00} : Colour{0x10, 0x20, 0x30};
                  }));
        mustRun(kImageMagick, {work.file("hero.ppm"), "PNG24:" + project.source("art/hero.bmp")});
        ASSERT_TRUE(isPng(readFile(project.source("art/hero.bmp"))));
        const RunResult asPng = project.buildAll();
        ASSERT_EQ(asPng.status, 0) << asPng.out << asPng.err;
        EXPECT_NE(startsOfPaletteTool().find("prepare " + project.source("art/hero.bmp") + " own "), std::string::npos);
        ASSERT_TRUE(fileExists(heroCopy));
        EXPECT_EQ(decodedByImageMagick("BMP", heroCopy), decodedByImageMagick("PNG", project.source("art/hero.bmp")));
        EXPECT_NE(readText(heroC).find("const BitmapData PX_hero = {\n6, 2, "), std::string::npos) << readText(heroC);

        // A 4-bit BMP again: pelgen alone, and the copy of the PNG gone.
        const Picture hero{"art/hero.bmp", "hero", encode(sampleImage(12, 3))};
        writeFile(project.source(hero.path), hero.bmp);
        const RunResult asBmp = project.buildAll();
        ASSERT_EQ(asBmp.status, 0) << asBmp.out << asBmp.err;
        EXPECT_EQ(startsOfPaletteTool(), "");
        EXPECT_FALSE(fileExists(heroCopy));
        EXPECT_EQ(readText(heroC), expectedCText("hero", 12, 3, samplePixel));
        EXPECT_EQ(mustRun(project.build("app"), {}).out, expectedPrinting({hero, pictures[1]}));
    }
}

// PALETTE own keeps one picture's own colours where the project names a
// palette for every picture; its EXPORT_PALETTE table is its own.
TEST(BuildIntegration, PaletteOwnKeepsAPicturesColoursWhateverTheProjectsPalette) {
    const std::vector<Colour> vga = shippedPalette("vga");
    // Colours of its own, none of them VGA's order: checked against VGA it
    // would fail the build.
    BmpFile own = sampleImage(8, 2);
    for (std::size_t i = 0; i < 16; ++i) {
        own.palette[4 * i] = static_cast<std::uint8_t>(15 * i);
        own.palette[4 * i + 1] = static_cast<std::uint8_t>(200 - 7 * i);
        own.palette[4 * i + 2] = 99;
    }
    BmpFile inVga = sampleImage(6, 2);
    inVga.palette.clear();
    for (const Colour& c : vga) inVga.palette.insert(inVga.palette.end(), {c[2], c[1], c[0], 0});
    UserProject project;
    project.write("cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n" + pelgenFromInstall() +
                      "add_executable(app main.c)\ntarget_include_directories(app PRIVATE include)\n"
                      "set(PELGEN_PALETTE vga)\n"
                      "pelgen_add_bitmap(app art/own.bmp PALETTE own EXPORT_PALETTE)\n"
                      "pelgen_add_bitmap(app art/game.bmp EXPORT_PALETTE)\n",
                  {{"art/own.bmp", "own", encode(own)}, {"art/game.bmp", "game", encode(inVga)}});
    writeFile(project.source("main.c"), drawingProgram({"own", "game"}));
    const RunResult configured = project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()});
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    const RunResult built = project.buildAll();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    std::map<std::string, Drawn> drawn = drawnPictures(mustRun(project.build("app"), {}).out);
    for (const auto& [root, bmp] : std::map<std::string, BmpFile>{{"own", own}, {"game", inVga}}) {
        SCOPED_TRACE(root);
        Drawn want;
        want.width = bmp.biWidth;
        want.height = bmp.biHeight;
        for (std::uint32_t y = 0; y < bmp.biHeight; ++y) {
            for (std::uint32_t x = 0; x < bmp.biWidth; ++x) {
                const std::size_t entry = 4u * samplePixel(x, y);
                want.pixels.push_back(hexOf({bmp.palette[entry + 2], bmp.palette[entry + 1], bmp.palette[entry]}));
            }
        }
        EXPECT_EQ(drawn[root], want);
    }
    // Against VGA, the picture's own order is refused: the project's
    // palette does reach the other pictures.
    writeFile(project.source("art/game.bmp"), encode(own));
    const RunResult checked = project.buildAll();
    EXPECT_NE(checked.status, 0);
    EXPECT_NE((checked.out + checked.err).find("art/game.bmp: index 0 is #"), std::string::npos)
        << checked.out << checked.err;
}

// What a configure accepts, and the command the build then runs; what it
// refuses, and why.
TEST(BuildIntegration, PicturesAndTheirOptionsAreCheckedWhenConfiguring) {
    REQUIRE_TOOL(!kNinja.empty(), "ninja (Debian: ninja-build)");
    const std::string vga = installedPrefix() + "/share/pelgen/palettes/vga.gpl";
    const struct {
        std::string calls;
        std::string outcome;  // accepted: prepare's options and palette; refused: the message
        bool accepted;
    } cases[] = {
        {"pelgen_add_bitmap(app art/hero.bmp)", "@hero own", true},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE vga)", "@hero " + vga, true},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE vga REMAP)", "--remap @hero " + vga, true},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE vga NEAREST)", "--nearest @hero " + vga, true},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE vga REMAP NEAREST)", "--nearest @hero " + vga, true},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE vga DITHER TRANSPARENT 15)",
         "--dither --transparent 15 @hero " + vga, true},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE vga ORDERED)", "--ordered @hero " + vga, true},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE vga REMAP ORDERED TRANSPARENT 15)",
         "--ordered --transparent 15 @hero " + vga, true},
        {"pelgen_add_bitmap(app art/hero.bmp TRANSPARENT 0)", "--transparent 0 @hero own", true},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE vga TRANSPARENT 07)", "--transparent 07 @hero " + vga, true},
        {"set(PELGEN_PALETTE vga)\npelgen_add_bitmap(app art/hero.bmp REMAP)", "--remap @hero " + vga, true},
        {"set(PELGEN_PALETTE vga)\npelgen_add_bitmap(app art/hero.bmp PALETTE own)", "@hero own", true},
        {"set(PELGEN_PALETTE vga)\npelgen_add_bitmap(app art/hero.bmp PALETTE own TRANSPARENT 3)",
         "--transparent 3 @hero own", true},
        // Pictures the build makes.
        {"add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/made/hero.bmp\n"
         "  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/art/hero.bmp made/hero.bmp\n"
         "  DEPENDS art/hero.bmp)\n"
         "pelgen_add_bitmap(app ${CMAKE_CURRENT_BINARY_DIR}/made/hero.bmp)",
         "@made own", true},
        {"add_custom_command(OUTPUT ${CMAKE_CURRENT_SOURCE_DIR}/art/later.bmp\n"
         "  COMMAND ${CMAKE_COMMAND} -E copy art/hero.bmp art/later.bmp WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}\n"
         "  DEPENDS art/hero.bmp)\n"
         "set_source_files_properties(art/later.bmp PROPERTIES GENERATED TRUE)\n"
         "pelgen_add_bitmap(app art/later.bmp NAME hero)",
         "@later own", true},
        {"pelgen_add_bitmap(app art/missing.png)",
         "pelgen_add_bitmap: the picture art/missing.png does not exist (@missing); if the build makes it, mark "
         "it so with set_source_files_properties(art/missing.png PROPERTIES GENERATED TRUE)",
         false},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE vga NEAREST DITHER)",
         "pelgen_add_bitmap: NEAREST and DITHER for art/hero.bmp can not be given together", false},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE vga ORDERED NEAREST)",
         "pelgen_add_bitmap: NEAREST and ORDERED for art/hero.bmp can not be given together; NEAREST takes each "
         "colour's nearest, DITHER spreads the difference, ORDERED mixes colours by a fixed pattern",
         false},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE vga DITHER ORDERED)",
         "pelgen_add_bitmap: DITHER and ORDERED for art/hero.bmp can not be given together", false},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE vga NEAREST DITHER ORDERED)",
         "pelgen_add_bitmap: NEAREST, DITHER and ORDERED for art/hero.bmp can not be given together", false},
        {"pelgen_add_bitmap(app art/hero.bmp ORDERED)",
         "pelgen_add_bitmap: ORDERED for art/hero.bmp needs a PALETTE (or PELGEN_PALETTE) to remap to", false},
        // The picture's own palette, made for it as make would.
        {"set(PELGEN_PALETTE vga)\npelgen_add_bitmap(app art/hero.bmp PALETTE own ORDERED)", "--ordered @hero own",
         true},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE own REMAP NEAREST TRANSPARENT 3)",
         "--nearest --transparent 3 @hero own", true},
        // A made palette, by PALETTE and by PELGEN_PALETTE, its TRANSPARENT the picture's.
        {"pelgen_make_palette(set art/hero.bmp TRANSPARENT 3)\npelgen_add_bitmap(app art/hero.bmp PALETTE set NEAREST)",
         "--nearest --transparent 3 @hero @set", true},
        {"pelgen_make_palette(set art/hero.bmp TRANSPARENT 3)\nset(PELGEN_PALETTE set)\n"
         "pelgen_add_bitmap(app art/hero.bmp DITHER TRANSPARENT 03)",
         "--dither --transparent 03 @hero @set", true},
        {"pelgen_add_bitmap(app art/hero.bmp REMAP)",
         "pelgen_add_bitmap: REMAP for art/hero.bmp needs a PALETTE (or PELGEN_PALETTE) to remap to", false},
        {"pelgen_add_bitmap(app art/hero.bmp NEAREST)",
         "pelgen_add_bitmap: NEAREST for art/hero.bmp needs a PALETTE (or PELGEN_PALETTE) to remap to, or PALETTE "
         "own to make the picture a palette of its own", false},
        {"set(PELGEN_PALETTE vga)\npelgen_add_bitmap(app art/hero.bmp PALETTE own DITHER)", "--dither @hero own", true},
        {"set(PELGEN_PALETTE vga)\npelgen_add_bitmap(app art/hero.bmp PALETTE own REMAP)",
         "pelgen_add_bitmap: REMAP for art/hero.bmp maps it onto a palette, but PALETTE own keeps the picture's "
         "own colours; name the palette to remap to, or give NEAREST, DITHER or ORDERED",
         false},
        {"pelgen_add_bitmap(app art/hero.bmp DITHER TRANSPARENT 3)",
         "pelgen_add_bitmap: DITHER for art/hero.bmp needs a PALETTE (or PELGEN_PALETTE) to remap to", false},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE vga TRANSPARENT 16)",
         "pelgen_add_bitmap: TRANSPARENT \"16\" for art/hero.bmp is no palette index; it takes one from 0 to 15",
         false},
        {"pelgen_add_bitmap(app art/hero.bmp TRANSPARENT 015)",
         "pelgen_add_bitmap: TRANSPARENT \"015\" for art/hero.bmp is no palette index; it takes one from 0 to 15",
         false},
        {"pelgen_add_bitmap(app art/hero.bmp TRANSPARENT -1)",
         "pelgen_add_bitmap: TRANSPARENT \"-1\" for art/hero.bmp is no palette index; it takes one from 0 to 15",
         false},
        {"pelgen_add_bitmap(app art/hero.bmp TRANSPARENT)",
         "pelgen_add_bitmap: TRANSPARENT for art/hero.bmp needs a value", false},
    };
    // A picture in VGA's order, which every palette above accepts.
    BmpFile hero = sampleImage(8, 2);
    hero.palette.clear();
    for (const Colour& c : shippedPalette("vga")) hero.palette.insert(hero.palette.end(), {c[2], c[1], c[0], 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        UserProject project;
        project.write("cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n" + pelgenFromInstall() +
                          "add_executable(app main.c)\ntarget_include_directories(app PRIVATE include)\n" +
                          c.calls + "\n",
                      {{"art/hero.bmp", "hero", encode(hero)}});
        writeFile(project.source("main.c"), std::string("int main(void) { return 0; }\n"));
        // @name: the picture's path in the project.
        std::string outcome = c.outcome;
        for (const auto& [mark, path] : std::map<std::string, std::string>{
                 {"@hero", project.source("art/hero.bmp")},
                 {"@made", project.build("made/hero.bmp")},
                 {"@later", project.source("art/later.bmp")},
                 {"@missing", project.source("art/missing.png")},
                 {"@set", project.build("pelgen/palettes/set.gpl")}}) {
            const std::size_t at = outcome.find(mark);
            if (at != std::string::npos) outcome.replace(at, mark.size(), path);
        }
        const RunResult r = project.configure({"-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + installedPrefix()});
        ASSERT_EQ(r.status == 0, c.accepted) << r.out << r.err;
        if (!c.accepted) {
            EXPECT_NE(oneLine(r.err).find(outcome), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("CMakeLists.txt:"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_NE(readText(project.build("build.ninja"))
                      .find("pelgen-palette prepare " + outcome + " " + project.build("pelgen/app/hero.prepared.bmp") +
                            " -- "),
                  std::string::npos)
            << "no step prepare " << outcome;
        const RunResult built = project.buildAll();
        EXPECT_EQ(built.status, 0) << built.out << built.err;
        EXPECT_TRUE(fileExists(project.build("pelgen/app/hero.c")));
    }
}

// ORDERED in a project: the C file is what pelgen-palette remap --ordered,
// then pelgen, make of the picture, and the build says nothing else; a
// frame that differs from another in one corner keeps every other pixel.
TEST(BuildIntegration, OrderedIsRemapOrderedThenPelgen) {
    REQUIRE_TOOL(!kNinja.empty(), "ninja (Debian: ninja-build)");
    // A gradient from red to navy, and the same with a white corner.
    const auto sky = [](std::uint32_t x, std::uint32_t y) {
        return Srgb{static_cast<std::uint8_t>(255 - x * 8), 0, static_cast<std::uint8_t>(y * 16)};
    };
    const auto later = [&](std::uint32_t x, std::uint32_t y) {
        return x >= 28 && y < 4 ? Srgb{255, 255, 255} : sky(x, y);
    };
    UserProject project;
    project.write("cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n" + pelgenFromInstall() +
                      "add_executable(app main.c)\ntarget_include_directories(app PRIVATE include)\n"
                      "pelgen_add_bitmap(app art/frame1.bmp PALETTE vga ORDERED)\n"
                      "pelgen_add_bitmap(app art/frame2.bmp PALETTE vga ORDERED)\n",
                  {{"art/frame1.bmp", "frame1", bmpOf(32, 8, sky)},
                   {"art/frame2.bmp", "frame2", bmpOf(32, 8, later)}});
    writeFile(project.source("main.c"), std::string("#include \"pelgen_bitmaps.h\"\n"
                                                    "int main(void) { return PX_frame1.width != PX_frame2.width; }\n"));
    ASSERT_EQ(project.configure({"-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
    const RunResult built = project.buildAll();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_EQ((built.out + built.err).find("warning"), std::string::npos) << built.out << built.err;
    mustRun(project.build("app"), {});
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string root : {"frame1", "frame2"}) {
        SCOPED_TRACE(root);
        TempDir by;
        writeFile(by.file(root + ".bmp"), readFile(project.source("art/" + root + ".bmp")));
        mustRun(installedPrefix() + "/bin/pelgen-palette",
                {"remap", "--ordered", root + ".bmp", "vga", root + ".prepared.bmp"}, by.path());
        mustRun(installedPrefix() + "/bin/pelgen", {root + ".prepared.bmp", root + ".c"}, by.path());
        const std::string c = readText(project.build("pelgen/app/" + root + ".c"));
        EXPECT_EQ(c, readText(by.file(root + ".c")));
        // The pixel bytes, a row (16 bytes) a line.
        const std::size_t start = c.find('{');
        std::istringstream bytes(c.substr(start + 1, c.find('}') - start - 1));
        std::string row, byte;
        for (int n = 1; std::getline(bytes, byte, ','); ++n) {
            row += byte;
            if (n % 16 == 0) {
                rows[root].push_back(row);
                row.clear();
            }
        }
        ASSERT_EQ(rows[root].size(), 8u) << c;
    }
    // The corner is the last four pixels (two bytes) of the top four rows.
    for (std::size_t y = 0; y < 8; ++y) {
        SCOPED_TRACE(y);
        if (y >= 4) {
            EXPECT_EQ(rows["frame1"][y], rows["frame2"][y]);
        } else {
            EXPECT_NE(rows["frame1"][y], rows["frame2"][y]);
        }
    }
}

// The warning of a colour moved far reaches the build log, Ninja's and
// make's, once, naming the user's picture, and the build succeeds; a small
// change, and a dither that keeps its colours, print nothing.
TEST(BuildIntegration, AColourMovedFarIsAWarningInTheBuildLog) {
    REQUIRE_TOOL(!kNinja.empty(), "ninja (Debian: ninja-build)");
    const auto hill = [](std::uint32_t x, std::uint32_t) { return x < 6 ? Srgb{0x1E, 0x3C, 0x1E} : Srgb{0x7C, 0x04, 0x02}; };
    const auto nearMaroon = [](std::uint32_t x, std::uint32_t y) {
        return (x + y) % 2 == 0 ? Srgb{0x7C, 0x04, 0x02} : Srgb{0, 0, 128};
    };
    const auto gradient = [](std::uint32_t x, std::uint32_t) {
        return Srgb{static_cast<std::uint8_t>(255 - x * 16), 0, static_cast<std::uint8_t>(x * 16)};
    };
    for (const std::string generator : {"Ninja", "Unix Makefiles"}) {
        SCOPED_TRACE(generator);
        UserProject project;
        project.write("cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n" + pelgenFromInstall() +
                          "add_executable(app main.c)\ntarget_include_directories(app PRIVATE include)\n"
                          "set(PELGEN_PALETTE vga)\n"
                          "pelgen_add_bitmap(app art/hill.bmp NEAREST)\n"
                          "pelgen_add_bitmap(app art/near.bmp NEAREST)\n"
                          "pelgen_add_bitmap(app art/sky.bmp DITHER)\n",
                      {{"art/hill.bmp", "hill", bmpOf(8, 4, hill)},
                       {"art/near.bmp", "near", bmpOf(8, 4, nearMaroon)},
                       {"art/sky.bmp", "sky", bmpOf(16, 4, gradient)}});
        writeFile(project.source("main.c"),
                  std::string("#include <stdio.h>\n#include \"pelgen_bitmaps.h\"\n"
                              "int main(void) { printf(\"%u %u %u\\n\", PX_hill.width, PX_near.width, PX_sky.width); "
                              "return 0; }\n"));
        ASSERT_EQ(project.configure({"-G", generator, "-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
        const RunResult built = project.buildAll();
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        const std::string log = built.out + built.err;
        const std::string warning = project.source("art/hill.bmp") +
                                    ": warning: NEAREST made #1E3C1E (24 pixels) #000000, a CIEDE2000 difference of 23.2\n";
        const std::size_t at = log.find(warning);
        ASSERT_NE(at, std::string::npos) << log;
        // The one warning of the build.
        EXPECT_EQ(log.find("warning"), log.find("warning", at)) << log;
        EXPECT_EQ(log.find("warning", at + warning.size()), std::string::npos) << log;
        EXPECT_EQ(mustRun(project.build("app"), {}).out, "8 8 16\n");
    }
}

TEST(BuildIntegration, TheManPageExampleWorksAsTyped) {
    const std::string man = readText(kSourceDir + "/man/pelgen.1");
    const std::string header = docBlock("README.md", "c", "/* bitmaps.h").text;
    for (std::size_t at = 0, end; at < header.size(); at = end + 1) {
        end = header.find('\n', at);
        const std::string line = header.substr(at, end - at);
        if (!line.empty()) {
            EXPECT_NE(man.find("\n" + line + "\n"), std::string::npos) << "not in the man page: " << line;
        }
    }
    ASSERT_NE(man.find("\n$ pelgen hero.bmp hero.c\n$ cc \\-c hero.c\n"), std::string::npos);
    TempDir dir;
    writeFile(dir.file("bitmaps.h"), header);
    writeFile(dir.file("hero.bmp"), encode(sampleImage(8, 2)));
    mustRun(std::string(PELGEN_BUILD_DIR) + "/pelgen", {"hero.bmp", "hero.c"}, dir.path());
    mustRun(kGcc, {"-c", "hero.c"}, dir.path());
    EXPECT_TRUE(fileExists(dir.file("hero.o")));
}

// pelgen-palette's man page example, each command as typed, after the
// README's install (into a prefix, whose bin/ is on the PATH).
TEST(BuildIntegration, ThePaletteManPageExampleWorksAsTyped) {
    const std::string man = readText(kSourceDir + "/man/pelgen-palette.1");
    const std::size_t from = man.find("\n.SH EXAMPLE\n");
    ASSERT_NE(from, std::string::npos);
    std::istringstream lines(man.substr(from, man.find("\n.SH ", from + 1) - from));
    std::vector<std::string> commands;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 2, "$ ") != 0) continue;
        // roff's \- is the hyphen one types.
        for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
        commands.push_back(line.substr(2));
    }
    ASSERT_EQ(commands.size(), 8u) << "the example has changed; so must this test";
    TempDir dir;
    // The bundled picture saved again by ImageMagick: VGA's colours in another order.
    writeFile(dir.file("title.bmp"), readFile(kSourceDir + "/examples/sunset-resaved.bmp"));
    const std::string path = "PATH=" + installedPrefix() + "/bin:" + std::getenv("PATH");
    const int statuses[] = {1, 0, 0, 0, 0, 0, 0, 0};  // check finds the order differs
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i]);
        const RunResult r = runProgram("env", {path, "sh", "-c", commands[i]}, {dir.path()});
        EXPECT_EQ(r.status, statuses[i]) << r.out << r.err;
        if (i == 0) {
            EXPECT_NE(r.out.find("title.bmp: every colour it uses is in vga, at other indices; remap"),
                      std::string::npos)
                << r.out;
        }
    }
    EXPECT_EQ(runProgram("env", {path, "sh", "-c", "pelgen-palette check title-vga.bmp vga"}, {dir.path()}).status, 0);
    EXPECT_NE(readText(dir.file("title.c")).find("const BitmapData PX_title = {\n48, 24, \n"), std::string::npos);
    EXPECT_NE(readText(dir.file("title_palette.c")).find("const unsigned char PAL_title[16][3] = {\n"),
              std::string::npos);
    EXPECT_NE(readText(dir.file("lcd_palette.c")).find("const unsigned short PAL_lcd[16] = {\n"), std::string::npos);
    // The palette made for the picture, kept black first, as the hardware loads it.
    EXPECT_EQ(readText(dir.file("game.gpl")).find("GIMP Palette\nName: game\n"), 0u);
    EXPECT_NE(readText(dir.file("game_palette.c")).find("const unsigned short PAL_game[16] = {\n"), std::string::npos);
    EXPECT_NE(readText(dir.file("game_palette.c")).find("\n    0x0000,  /* value 1: index 0 */\n"), std::string::npos);
    // The C file and the picture it was made from give the same digits.
    const std::string digits = readText(dir.file("title.txt"));
    EXPECT_EQ(digits.size(), std::size_t{(48 + 1) * 24});
    EXPECT_EQ(runProgram("env", {path, "sh", "-c", "pelgen-palette view title.c vga"}, {dir.path()}).out, digits);
}

// A 4-bit picture whose table is these colours, with varied indices.
Bytes pictureIn(const std::vector<Colour>& table, std::uint32_t width, std::uint32_t height,
                const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& index) {
    BmpFile bmp;
    bmp.biWidth = width;
    bmp.biHeight = height;
    bmp.palette.clear();
    for (const Colour& c : table) bmp.palette.insert(bmp.palette.end(), {c[2], c[1], c[0], 0});
    bmp.pixelData = packRows(width, height, index);
    return encode(bmp);
}

// The program of printingProgram, which also prints each palette entry as
// "<root> <entry> <values>" (three for a [16][3] table, one for [16]).
std::string paletteProgram(const std::vector<Picture>& pictures,
                           const std::vector<std::pair<std::string, bool>>& palettes) {
    // Without pictures the header declares no BitmapData, and needs none.
    std::string text = pictures.empty()
                           ? "#include <stdio.h>\n#include \"pelgen_bitmaps.h\"\nint main(void) {\n    return 0;\n}\n"
                           : printingProgram(pictures, false);
    std::string lines;
    for (const auto& [root, bytes] : palettes) {
        lines += "    for (i = 0; i < 16u; ++i) {\n";
        if (bytes) {
            lines += "        unsigned r = PAL_" + root + "[i][0], g = PAL_" + root + "[i][1], b = PAL_" + root +
                     "[i][2];\n        printf(\"" + root + " %u %u %u %u\\n\", i, r, g, b);\n";
        } else {
            lines += "        unsigned v = PAL_" + root + "[i];\n        printf(\"" + root + " %u %u\\n\", i, v);\n";
        }
        lines += "    }\n";
    }
    const std::size_t end = text.rfind("    return 0;");
    return text.substr(0, end) + "    {\n    unsigned i;\n" + lines + "    }\n" + text.substr(end);
}

// What it prints for a palette, worked out from the colours: shifted puts
// colour n at entry (n + 1) mod 16.
std::string expectedTable(const std::string& root, const std::vector<Colour>& colours, const std::string& format,
                          bool shifted) {
    std::string text;
    for (unsigned entry = 0; entry < 16; ++entry) {
        const Colour& c = colours[shifted ? (entry + 15) % 16 : entry];
        const unsigned r = c[0], g = c[1], b = c[2];
        std::string values;
        if (format == "rgb888") values = std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b);
        if (format == "vga6") values = std::to_string(r / 4) + " " + std::to_string(g / 4) + " " + std::to_string(b / 4);
        if (format == "rgb565") values = std::to_string(r / 8 * 2048 + g / 4 * 32 + b / 8);
        if (format == "bgr555") values = std::to_string(b / 8 * 1024 + g / 8 * 32 + r / 8);
        if (format == "rgb444") values = std::to_string(r / 16 * 256 + g / 16 * 16 + b / 16);
        text += root + " " + std::to_string(entry) + " " + values + "\n";
    }
    return text;
}

TEST(BuildIntegration, OnePaletteIsCompiledOnceForEveryPicture) {
    const std::vector<Colour> vga = shippedPalette("vga");
    std::vector<Colour> reversed(vga.rbegin(), vga.rend());
    auto title = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((x + 3 * y) % 16); };
    auto hero = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((2 * x + y) % 16); };
    // The title already in VGA's order; the hero in the reverse order, which
    // REMAP gives VGA's indices (colour i of its table is VGA's 15 - i).
    const std::vector<Picture> pictures = {{"assets/title.bmp", "title", pictureIn(vga, 16, 3, title)},
                                           {"assets/hero.bmp", "hero", pictureIn(reversed, 6, 4, hero)}};
    const std::vector<Picture> drawn = {
        pictures[0],
        {"", "hero", pictureIn(vga, 6, 4, [&](std::uint32_t x, std::uint32_t y) {
             return static_cast<std::uint8_t>(15 - hero(x, y));
         })}};
    UserProject project;
    const std::string head = "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\n" + pelgenFromInstall() +
                             "add_executable(game main.c)\ntarget_include_directories(game PRIVATE include)\n";
    // One palette checked against and compiled once for every picture.
    project.write(head +
                      "set(PELGEN_PALETTE vga)\n"
                      "pelgen_add_bitmap(game assets/title.bmp)\n"
                      "pelgen_add_bitmap(game assets/hero.bmp REMAP)\n"
                      "pelgen_add_palette(game vga FORMAT rgb565)\n",
                  pictures);
    writeFile(project.source("main.c"), paletteProgram(drawn, {{"vga", false}}));
    ASSERT_EQ(project.configure({"-DCMAKE_C_FLAGS=" + kGccWarnings, "-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
    const RunResult built = project.buildAll();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_NE(built.out.find("pelgen-palette: vga -> PAL_vga (rgb565, shifted)"), std::string::npos) << built.out;
    EXPECT_EQ(mustRun(project.build("game"), {}).out, expectedPrinting(drawn) + expectedTable("vga", vga, "rgb565", true));
    const std::string header = readText(project.build("pelgen/game/include/pelgen_bitmaps.h"));
    EXPECT_NE(header.find("extern const BitmapData PX_title;\nextern const BitmapData PX_hero;\n\n"
                          "/* The palettes of pelgen_add_palette, in the formats they were given. */\n"
                          "extern const unsigned short PAL_vga[16];\n\n#ifdef __cplusplus\n"),
              std::string::npos)
        << header;
    // One table, however many pictures.
    std::set<std::string> tables;
    for (const auto& entry : std::filesystem::directory_iterator(project.build("pelgen/game"))) {
        const std::string name = entry.path().filename().string();
        if (name.find("palette") != std::string::npos) tables.insert(name);
    }
    EXPECT_EQ(tables, std::set<std::string>({"vga.palette.c"}));

    // Beside a picture's EXPORT_PALETTE, in another format and order, under
    // names that $<BOOL> would take for false.
    std::vector<Picture> renamed = drawn;
    renamed[0].root = "no";
    writeFile(project.source("CMakeLists.txt"),
              head + "set(PELGEN_PALETTE vga)\n"
                     "pelgen_add_bitmap(game assets/title.bmp NAME no EXPORT_PALETTE)\n"
                     "pelgen_add_bitmap(game assets/hero.bmp REMAP)\n"
                     "pelgen_add_palette(game vga NAME off FORMAT vga6 ORDER index)\n"
                     "pelgen_add_palette(game cga FORMAT bgr555)\n");
    writeFile(project.source("main.c"), paletteProgram(renamed, {{"no", true}, {"off", true}, {"cga", false}}));
    const RunResult both = project.buildAll();
    ASSERT_EQ(both.status, 0) << both.out << both.err;
    EXPECT_EQ(mustRun(project.build("game"), {}).out,
              expectedPrinting(renamed) + expectedTable("no", vga, "rgb888", true) +
                  expectedTable("off", vga, "vga6", false) + expectedTable("cga", shippedPalette("cga"), "bgr555", true));
    EXPECT_NE(readText(project.build("pelgen/game/include/pelgen_bitmaps.h"))
                  .find("extern const unsigned char PAL_no[16][3];\n\n"
                        "/* The palettes of pelgen_add_palette, in the formats they were given. */\n"
                        "extern const unsigned char PAL_off[16][3];\nextern const unsigned short PAL_cga[16];\n"),
              std::string::npos);

    // A palette of the project's own: editing it rebuilds the table with no
    // new configure; a broken one fails the build, naming it, and every
    // build after it until it is mended (the table of the last good build
    // is left as it was: the export writes a whole file or nothing).
    writeFile(project.source("art/lcd.hex"), std::string("FF0000\n"));
    writeFile(project.source("CMakeLists.txt"), head + "pelgen_add_palette(game art/lcd.hex ORDER index FORMAT rgb444)\n");
    writeFile(project.source("main.c"), paletteProgram({}, {{"lcd", false}}));
    ASSERT_EQ(project.buildAll().status, 0);
    std::vector<Colour> lcd(16, Colour{0, 0, 0});
    lcd[0] = {0xFF, 0, 0};
    EXPECT_EQ(mustRun(project.build("game"), {}).out, expectedTable("lcd", lcd, "rgb444", false));
    writeFile(project.source("art/lcd.hex"), std::string("00FF00\n"));
    ASSERT_EQ(project.buildAll().status, 0);
    lcd[0] = {0, 0xFF, 0};
    EXPECT_EQ(mustRun(project.build("game"), {}).out, expectedTable("lcd", lcd, "rgb444", false));
    writeFile(project.source("art/lcd.hex"), std::string("00FF00\nteal\n"));
    const RunResult broken = project.buildAll();
    EXPECT_NE(broken.status, 0);
    EXPECT_NE((broken.out + broken.err).find("pelgen-palette: " + project.source("art/lcd.hex") + ":2: "),
              std::string::npos)
        << broken.out << broken.err;
    const std::string table = project.build("pelgen/game/lcd.palette.c");
    EXPECT_NE(readText(table).find("0x00F0,  /* index 0 */"), std::string::npos) << readText(table);
    EXPECT_NE(project.buildAll().status, 0) << "a failed export is not taken for done";
    writeFile(project.source("art/lcd.hex"), std::string("0000FF\n"));
    ASSERT_EQ(project.buildAll().status, 0);
    lcd[0] = {0, 0, 0xFF};
    EXPECT_EQ(mustRun(project.build("game"), {}).out, expectedTable("lcd", lcd, "rgb444", false));
}

TEST(BuildIntegration, BadPaletteCallsAreRefusedWhenConfiguring) {
    UserProject project;
    const std::vector<Picture> pictures = samplePictures("assets/title.bmp", "title", "assets/map.bmp", "map");
    const std::string head = "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\n" + pelgenFromInstall() +
                             "add_executable(game main.c)\n";
    const std::string again = "; give one of them a different NAME";
    const struct {
        std::string calls;
        std::string message;
    } cases[] = {
        {"pelgen_add_palette(game vga FORMAT rgb555)",
         "pelgen_add_palette: FORMAT \"rgb555\" for the palette vga is no format; it takes one of rgb888, vga6, rgb565, "
         "bgr555, rgb444"},
        {"pelgen_add_palette(game vga FORMAT RGB565)", "pelgen_add_palette: FORMAT \"RGB565\" for the palette vga is no format"},
        {"pelgen_add_palette(game vga ORDER reversed)",
         "pelgen_add_palette: ORDER \"reversed\" for the palette vga is no order; it takes shifted or index"},
        {"pelgen_add_palette(game vga FORMAT)", "pelgen_add_palette: FORMAT for the palette vga needs a value"},
        {"pelgen_add_palette(game vga rgb565)", "pelgen_add_palette: unexpected arguments: rgb565"},
        // A word CMake takes for false is still a word too many.
        {"pelgen_add_palette(game vga OFF)", "pelgen_add_palette: unexpected arguments: OFF"},
        {"pelgen_add_palette(game vga NAME x-y)",
         "pelgen_add_palette: NAME \"x-y\" (for the palette vga) would make the C identifier PAL_x-y; a NAME is made "
         "of letters, digits and '_'"},
        {"pelgen_add_palette(game .hex)",
         "pelgen_add_palette: the palette \".hex\" is no file (" + project.source(".hex") +
             ") and none of pelgen's palettes (cga, vga)"},
        {"pelgen_add_palette(nothing vga)", "pelgen_add_palette: \"nothing\" is not a target"},
        {"pelgen_add_palette(game vga)\npelgen_add_palette(game cga NAME vga)",
         "pelgen_add_palette: the palette cga and the palette vga would both make PAL_vga in game" + again},
        {"pelgen_add_palette(game vga)\npelgen_add_palette(game cga NAME VGA)",
         "pelgen_add_palette: the palette cga and the palette vga would both make PAL_VGA in game (the other as "
         "PAL_vga, which one file system can take for the same name)" + again},
        {"pelgen_add_palette(game vga NAME title)\npelgen_add_bitmap(game assets/title.bmp EXPORT_PALETTE)",
         "pelgen_add_bitmap: the picture assets/title.bmp (EXPORT_PALETTE) and the palette vga would both make "
         "PAL_title in game" + again},
        {"pelgen_add_bitmap(game assets/map.bmp EXPORT_PALETTE)\npelgen_add_palette(game cga NAME map)",
         "pelgen_add_palette: the palette cga and the picture assets/map.bmp (EXPORT_PALETTE) would both make PAL_map "
         "in game" + again},
    };
    project.write(head, pictures);
    writeFile(project.source("main.c"), std::string("int main(void) { return 0; }\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        project.expectRefusedWhenConfiguring(head + c.calls + "\n", c.message);
    }
    // And a name that is no one else's configures.
    writeFile(project.source("CMakeLists.txt"),
              head + "pelgen_add_bitmap(game assets/map.bmp EXPORT_PALETTE)\npelgen_add_palette(game cga NAME map2)\n");
    EXPECT_EQ(project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
}

}  // namespace
