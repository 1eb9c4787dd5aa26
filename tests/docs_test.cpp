// SPDX-License-Identifier: MIT
// The documentation as a newcomer follows it: every sh, cmake and make block
// of README.md and the guides in docs/ is run as typed, by a test here or by
// the suites that build users' projects, or is marked as waiting for a
// feature; every relative link of the README, the guides and the man pages
// leads to a file, and to a heading where it names one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bmpfile.h"
#include "support/docblocks.h"
#include "support/expected.h"
#include "support/run.h"
#include "support/userproject.h"

namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = PELGEN_SOURCE_DIR;
const std::string kGcc = PELGEN_GCC;
const std::string kClang = PELGEN_CLANG;
const std::string kClangxx = PELGEN_CLANGXX;
const std::string kNinja = PELGEN_NINJA;
const std::string kImageMagick = PELGEN_IMAGEMAGICK;
const std::string kMingw64 = PELGEN_MINGW64_GCC;
const std::string kMingw32 = PELGEN_MINGW32_GCC;
const std::string kWine64 = PELGEN_WINE64;
const std::string kWine32 = PELGEN_WINE32;

bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// Runs a shell block in `dir` with `sh -e`, so that a failing command fails
// the block; `variables` (NAME=value) are set for it.
RunResult runBlock(const DocBlock& block, const std::string& dir, const std::vector<std::string>& variables) {
    // More than one job, as Ninja takes by itself: the environment, not the commands, says so.
    const unsigned jobs = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::string> args = {"CMAKE_BUILD_PARALLEL_LEVEL=" + std::to_string(jobs)};
    args.insert(args.end(), variables.begin(), variables.end());
    args.insert(args.end(), {"sh", "-ec", block.text});
    RunOptions options(dir);
    options.deadlineSeconds = 900;
    return runProgram("env", args, options);
}

std::string pathWith(const std::string& bin) { return "PATH=" + bin + ":" + std::getenv("PATH"); }

// A home folder whose ~/.local is the install the README makes.
struct Home {
    TempDir dir;
    Home() { fs::create_directory_symlink(installedPrefix(), dir.file(".local")); }
    std::string variable() const { return "HOME=" + dir.path(); }
    std::string path() const { return pathWith(dir.file(".local/bin")); }
};

bool readsPng() {
    return mustRun(std::string(PELGEN_BUILD_DIR) + "/pelgen-palette", {"--version"}).out.find("reads PNG") !=
           std::string::npos;
}

#define REQUIRE_PNG_TOOLS()                                                                           \
    REQUIRE_TOOL(!kImageMagick.empty(), "ImageMagick (Debian: imagemagick)");                         \
    REQUIRE_TOOL(readsPng(), "a pelgen-palette that reads PNG (Debian: libpng-dev)")

// The pictures the command-line examples start from, in `dir`: title.png
// and title.bmp, the bundled picture in VGA's colours saved again by
// ImageMagick (its colour table reordered); photo.png, a gradient of
// thousands of colours.
void writeArt(const std::string& dir) {
    const std::string resaved = kSourceDir + "/examples/sunset-resaved.bmp";
    writeFile(dir + "/title.bmp", readFile(resaved));
    mustRun(kImageMagick, {resaved, "PNG24:" + dir + "/title.png"});
    mustRun(kImageMagick, {"-size", "32x8", "gradient:red-blue", "PNG24:" + dir + "/photo.png"});
}

// ---- the blocks and the links themselves

TEST(DocsTest, EveryCodeBlockIsRun) {
    const std::set<std::string> checked = {"sh", "cmake", "make"};
    std::map<const ListedBlock*, int> found;
    for (const std::string& page : documentationPages()) {
        for (const DocBlock& block : codeBlocks(page)) {
            SCOPED_TRACE(page + ":" + std::to_string(block.line));
            std::vector<const ListedBlock*> matches;
            for (const ListedBlock& listed : listedBlocks()) {
                if (page == listed.page && block.language == listed.language && startsWith(block.text, listed.opening)) {
                    matches.push_back(&listed);
                    ++found[&listed];
                }
            }
            if (checked.count(block.language) != 0) {
                EXPECT_EQ(matches.size(), 1u) << "a " << block.language
                                              << " block must be listed once in tests/support/docblocks.cpp:\n"
                                              << block.text;
            }
        }
    }
    for (const ListedBlock& listed : listedBlocks()) {
        EXPECT_EQ(found[&listed], 1) << listed.page << ": one " << listed.language << " block must start with "
                                     << listed.opening;
    }
}

// The commands of a block, one a line or between &&, comments left off.
std::vector<std::string> commandsOf(const std::string& text) {
    std::vector<std::string> commands;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find(" #"));
        for (std::size_t at = 0; at <= line.size();) {
            const std::size_t end = std::min(line.find("&&", at), line.size());
            std::string command = line.substr(at, end - at);
            command.erase(0, command.find_first_not_of(' '));
            command.erase(command.find_last_not_of(' ') + 1);
            if (!command.empty()) commands.push_back(command);
            at = end + 2;
        }
    }
    return commands;
}

TEST(DocsTest, TheTestCommandsAreTheScriptsCommands) {
    for (const ListedBlock& listed : listedBlocks()) {
        if (listed.runBy != RunBy::TestCommand) continue;
        SCOPED_TRACE(std::string(listed.page) + ": " + listed.opening);
        const std::string script = readText(kSourceDir + "/" + listed.by);
        const DocBlock block = docBlock(listed.page, listed.language, listed.opening);
        const std::vector<std::string> commands = commandsOf(block.text);
        EXPECT_FALSE(commands.empty());
        for (const std::string& command : commands) {
            // The script runs the command on a line of its own, with as many jobs as the machine has.
            const bool runs = script.find("\n" + command + "\n") != std::string::npos ||
                              script.find("\n" + command + " -j \"$jobs\"\n") != std::string::npos;
            EXPECT_TRUE(runs) << listed.by << " does not run " << command;
        }
    }
}

// The anchor GitHub gives a heading: lower case, punctuation left out,
// spaces made hyphens.
std::string anchorOf(const std::string& heading) {
    std::string anchor;
    for (const char c : heading) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || u >= 0x80) anchor += static_cast<char>(std::tolower(u));
        else if (c == ' ') anchor += '-';
    }
    return anchor;
}

// A page's lines outside its fenced blocks, with inline code left out:
// where a link is a link and a heading a heading.
std::vector<std::string> proseOf(const std::string& text) {
    std::vector<std::string> prose;
    std::istringstream lines(text);
    std::size_t open = 0;  // the opening fence's length while inside a block
    for (std::string line; std::getline(lines, line);) {
        std::size_t fence = 0;
        while (fence < line.size() && line[fence] == '`') ++fence;
        if (open == 0 && fence >= 3) {
            open = fence;
        } else if (open != 0 && fence >= open && fence == line.size()) {
            open = 0;
        } else if (open == 0) {
            prose.push_back(std::regex_replace(line, std::regex("`[^`]*`"), ""));
        }
    }
    return prose;
}

// The anchors of a Markdown page's headings.
std::set<std::string> anchorsOf(const std::string& file) {
    std::set<std::string> anchors;
    std::map<std::string, int> seen;
    for (const std::string& line : proseOf(readText(file))) {
        if (!startsWith(line, "#")) continue;
        std::string heading = line.substr(line.find_first_not_of('#'));
        heading.erase(0, heading.find_first_not_of(' '));
        const std::string anchor = anchorOf(heading);
        const int n = seen[anchor]++;
        anchors.insert(n == 0 ? anchor : anchor + "-" + std::to_string(n));
    }
    return anchors;
}

TEST(DocsTest, EveryRelativeLinkResolves) {
    std::size_t links = 0;
    const std::regex link(R"(\]\(([^)\s]+)\))");
    for (const std::string& page : documentationPages()) {
        const fs::path folder = fs::path(kSourceDir + "/" + page).parent_path();
        std::string prose;
        for (const std::string& line : proseOf(readText(kSourceDir + "/" + page))) prose += line + "\n";
        for (auto it = std::sregex_iterator(prose.begin(), prose.end(), link); it != std::sregex_iterator(); ++it) {
            const std::string target = (*it)[1];
            if (target.find("://") != std::string::npos || startsWith(target, "mailto:")) continue;
            ++links;
            SCOPED_TRACE(page + ": " + target);
            const std::size_t hash = target.find('#');
            const std::string file = target.substr(0, hash);
            const fs::path resolved = file.empty() ? fs::path(kSourceDir + "/" + page) : folder / file;
            EXPECT_TRUE(fs::exists(resolved)) << "no such file";
            if (hash != std::string::npos && fs::exists(resolved)) {
                EXPECT_EQ(resolved.extension(), ".md") << "an anchor into a file that has no headings";
                const std::set<std::string> anchors = anchorsOf(resolved.string());
                EXPECT_EQ(anchors.count(target.substr(hash + 1)), 1u) << "no such heading";
            }
        }
    }
    EXPECT_GT(links, 20u) << "the links were not found";

    // The man pages name other pages as .BR name (1) and the guides by path.
    for (const char* page : {"man/pelgen.1", "man/pelgen-palette.1"}) {
        const std::string man = readText(kSourceDir + "/" + page);
        const std::regex reference(R"(\n\.BR (pelgen[a-z-]*) \(([1-8])\))");
        for (auto it = std::sregex_iterator(man.begin(), man.end(), reference); it != std::sregex_iterator(); ++it) {
            EXPECT_TRUE(fileExists(kSourceDir + "/man/" + (*it)[1].str() + "." + (*it)[2].str()))
                << page << " names " << (*it)[1] << "(" << (*it)[2] << ")";
        }
        const std::regex guide(R"(docs/[a-z-]+\.md)");
        std::size_t guides = 0;
        for (auto it = std::sregex_iterator(man.begin(), man.end(), guide); it != std::sregex_iterator(); ++it) {
            ++guides;
            EXPECT_TRUE(fileExists(kSourceDir + "/" + (*it)[0].str())) << page << " names " << (*it)[0];
        }
        EXPECT_GT(guides, 0u) << page << " names no guide";
    }
}

// ---- a newcomer's commands, in a copy of the source folder

// pelgen's source as a newcomer has it: without build folders and git.
void copySource(const std::string& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(kSourceDir)) {
        const std::string name = entry.path().filename().string();
        if (startsWith(name, "build") || name == ".git") continue;
        fs::copy(entry.path(), to + "/" + name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

TEST(DocsTest, TheNewcomersCommandsWorkAsTyped) {
    TempDir dir;
    const std::string source = dir.file("pelgen");
    copySource(source);
    fs::create_directories(dir.file("home"));
    const std::vector<std::string> variables = {"HOME=" + dir.file("home")};
    auto run = [&](const std::string& page, const std::string& opening) {
        SCOPED_TRACE(page + ": " + opening);
        const DocBlock block = docBlock(page, "sh", opening);
        const RunResult r = runBlock(block, source, variables);
        EXPECT_EQ(r.status, 0) << block.text << r.out << r.err;
        return r;
    };

    // The quick start: the example's C file, as reviewed.
    run("README.md", "cmake -S . -B build && cmake --build build --target pelgen && (cd build");
    EXPECT_EQ(readText(source + "/build/sunset.c"), readText(kSourceDir + "/tests/golden/sunset.c"));

    // The install, which the man pages' examples and the guides start from.
    run("README.md",
        "cmake -S . -B build && cmake --build build --target pelgen pelgen-run pelgen-palette\n"
        "cmake --install build --prefix \"$HOME/.local\"   #");
    for (const char* file : {"bin/pelgen", "bin/pelgen-palette", "libexec/pelgen/pelgen-run",
                             "share/cmake/pelgen/pelgenConfig.cmake", "share/pelgen/palettes/vga.gpl",
                             "share/man/man1/pelgen-palette.1.gz", "share/doc/pelgen/docs/palettes.md"}) {
        EXPECT_TRUE(fileExists(dir.file("home/.local/") + file)) << file;
    }

    // The example program, built against that install, draws the picture.
    const RunResult example = run("docs/art-to-build.md",
                                  "cmake -S . -B build && cmake --build build --target pelgen pelgen-run pelgen-palette\n"
                                  "cmake --install build --prefix \"$HOME/.local\"\ncmake -S examples");
    EXPECT_NE(example.out.find("\033[48;2;"), std::string::npos) << "no picture drawn:\n" << example.out;

    // The Debian package.
    run("docs/cross-builds.md", "cmake -S . -B build-deb -DBUILD_TESTING=OFF && cmake --build build-deb\n");
    bool packaged = false;
    for (const auto& entry : fs::directory_iterator(source + "/build-deb")) {
        packaged = packaged || (startsWith(entry.path().filename().string(), "pelgen_" PELGEN_VERSION "_") &&
                                entry.path().extension() == ".deb");
    }
    EXPECT_TRUE(packaged) << "no pelgen_" PELGEN_VERSION "_<arch>.deb in build-deb/";
}

// ---- the README's short examples, after its install

TEST(DocsTest, TheReadmeCMakeExampleBuildsAPng) {
    REQUIRE_PNG_TOOLS();
    const DocBlock block = docBlock("README.md", "cmake", "cmake_minimum_required(VERSION 3.25)\nproject(game C)");
    UserProject project;
    project.write(block.text, {});
    // "your bitmaps.h beside main.c"
    fs::rename(project.source("include/bitmaps.h"), project.source("bitmaps.h"));
    writeArt(project.source());
    writeFile(project.source("main.c"),
              std::string("#include <stdio.h>\n#include \"pelgen_bitmaps.h\"\n"
                          "int main(void) { printf(\"%u %u\\n\", PX_title.width, PX_title.height); return 0; }\n"));
    const RunResult configured = project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()});
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    const RunResult built = project.buildAll();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_EQ(mustRun(project.build("game"), {}).out, "48 24\n");
}

TEST(DocsTest, TheReadmeCommandLineWorksAsTyped) {
    const DocBlock block = docBlock("README.md", "sh", "pelgen-palette remap --nearest title.png");
    REQUIRE_PNG_TOOLS();
    Home home;
    TempDir work;
    writeArt(work.path());
    std::filesystem::remove(work.file("title.bmp"));
    writeFile(work.file("bitmaps.h"), docBlock("README.md", "c", "/* bitmaps.h").text);
    const RunResult r = runBlock(block, work.path(), {home.variable(), home.path(), "NO_COLOR=1"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(readText(work.file("title.c")).find("const BitmapData PX_title = {\n48, 24, \n"), std::string::npos);
    EXPECT_TRUE(fileExists(work.file("title.o")));
}

// ---- the guides

TEST(DocsTest, TheGuidesPaletteCallsBuild) {
    REQUIRE_PNG_TOOLS();
    const DocBlock block = docBlock("docs/art-to-build.md", "cmake",
                                    "set(PELGEN_PALETTE vga)");
    UserProject project;
    project.write("cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\nfind_package(pelgen 1 REQUIRED)\n"
                  "add_executable(game main.c)\ntarget_include_directories(game PRIVATE include)\n" + block.text,
                  {});
    const std::string assets = project.source("assets/");
    fs::create_directories(assets);
    // Drawn in VGA's order; the same saved again in another order; a
    // photograph; an icon in CGA's white with a transparent border.
    writeFile(assets + "hero.bmp", readFile(kSourceDir + "/examples/sunset.bmp"));
    writeFile(assets + "scanned.bmp", readFile(kSourceDir + "/examples/sunset-resaved.bmp"));
    mustRun(kImageMagick, {"-size", "32x8", "gradient:red-blue", "PNG24:" + assets + "photo.png"});
    mustRun(kImageMagick, {"-size", "6x6", "xc:none", "-fill", "white", "-draw", "rectangle 1,1 4,4",
                           "PNG32:" + assets + "icon.png"});
    writeFile(project.source("main.c"),
              std::string("#include <stdio.h>\n#include \"pelgen_bitmaps.h\"\n"
                          "int main(void) {\n"
                          "    printf(\"%u %u %u %u %02X%02X%02X\\n\", PX_hero.width, PX_scanned.width, PX_photo.width,\n"
                          "           PX_icon.width, PAL_hero[1][0], PAL_hero[1][1], PAL_hero[1][2]);\n"
                          "    return 0;\n}\n"));
    const RunResult configured = project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()});
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    const RunResult built = project.buildAll();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    // PAL_hero[1] holds the colour of the picture's index 0 (its table: blue, green, red).
    const Bytes hero = readFile(assets + "hero.bmp");
    const std::size_t table = 14 + getU32(hero, 14);
    char colour[8];
    std::snprintf(colour, sizeof colour, "%02X%02X%02X", hero[table + 2], hero[table + 1], hero[table]);
    EXPECT_EQ(mustRun(project.build("game"), {}).out, "48 48 32 6 " + std::string(colour) + "\n");
    // The icon's transparent border is index 0, its white CGA's 15.
    const Bytes icon = readFile(project.build("pelgen/game/icon.prepared.bmp"));
    const auto index = pixelsOf(icon);
    EXPECT_EQ(index(0, 0), 0);
    EXPECT_EQ(index(2, 2), 15);
}

// Transparent pixels as the value 0, which is index 15: the guide's call
// builds a sprite whose transparent border is stored as 0 and whose
// opaque pixels never are, VGA's white (entry 15) among them.
TEST(DocsTest, TransparentFifteenIsTheValueZero) {
    REQUIRE_PNG_TOOLS();
    const DocBlock block = docBlock("docs/art-to-build.md", "cmake", "# A sprite for hardware that draws nothing for the value 0");
    UserProject project;
    project.write("cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\nfind_package(pelgen 1 REQUIRED)\n"
                  "add_executable(game main.c)\ntarget_include_directories(game PRIVATE include)\n" + block.text,
                  {});
    fs::create_directories(project.source("assets"));
    // White with one red pixel, in a transparent border.
    mustRun(kImageMagick, {"-size", "6x6", "xc:none", "-fill", "white", "-draw", "rectangle 1,1 4,4", "-fill", "red",
                           "-draw", "point 2,2", "PNG32:" + project.source("assets/sprite.png")});
    writeFile(project.source("main.c"),
              std::string("#include <stdio.h>\n#include \"pelgen_bitmaps.h\"\n"
                          "int main(void) {\n    unsigned x, y;\n"
                          "    for (y = 0; y < PX_sprite.height; ++y) {\n"
                          "        for (x = 0; x < PX_sprite.width; ++x) {\n"
                          "            unsigned char pair = PX_sprite.data[y * (PX_sprite.width / 2u) + x / 2u];\n"
                          "            printf(\"%u \", x % 2u == 0 ? pair >> 4 : pair & 15u);\n"
                          "        }\n        printf(\"\\n\");\n    }\n    return 0;\n}\n"));
    const RunResult configured = project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()});
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    const RunResult built = project.buildAll();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    std::istringstream values(mustRun(project.build("game"), {}).out);
    for (unsigned y = 0; y < 6; ++y) {
        for (unsigned x = 0; x < 6; ++x) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            unsigned value = 99;
            ASSERT_TRUE(values >> value);
            const bool transparent = x == 0 || y == 0 || x == 5 || y == 5;
            EXPECT_EQ(value == 0, transparent) << value;
            // Red is VGA's index 9, stored as 10.
            if (x == 2 && y == 2) {
                EXPECT_EQ(value, 10u);
            }
        }
    }
}

// The guide's bitmaps.h under clang's -Weverything -Werror, in C and in
// C++: the program builds, generated C and all, and prints its pictures.
// The README's, which pads on a 64-bit machine, fails there, as the guide
// says.
TEST(DocsTest, TheStrictBitmapsHPassesEveryClangWarning) {
    REQUIRE_TOOL(!kClang.empty() && !kClangxx.empty(), "clang");
    REQUIRE_TOOL(!kNinja.empty(), "ninja (Debian: ninja-build)");
    const std::string strict =
        docBlock("docs/art-to-build.md", "c", "/* bitmaps.h: what the program knows of a picture that pelgen made,\n").text;
    const std::string readme = docBlock("README.md", "c", "/* bitmaps.h").text;
    const std::vector<Picture> pictures = samplePictures("assets/hero.bmp", "hero", "assets/title.bmp", "title");
    const bool padded = sizeof(void*) == 8;
    for (const bool cplusplus : {false, true}) {
        for (const bool guides : {true, false}) {
            SCOPED_TRACE(std::string(cplusplus ? "C++" : "C") + (guides ? ", the guide's bitmaps.h" : ", the README's"));
            const std::string main = cplusplus ? "main.cpp" : "main.c";
            UserProject project;
            project.write("cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C CXX)\n"
                          "find_package(pelgen 1 REQUIRED)\nadd_executable(game " + main + ")\n"
                          "target_include_directories(game PRIVATE include)\n"
                          "pelgen_add_bitmap(game assets/hero.bmp)\npelgen_add_bitmap(game assets/title.bmp)\n",
                          pictures);
            writeFile(project.source("include/bitmaps.h"), guides ? strict : readme);
            writeFile(project.source(main), printingProgram(pictures, cplusplus));
            const RunResult configured = project.configure(
                {"-G", "Ninja", "-DCMAKE_C_COMPILER=" + kClang, "-DCMAKE_CXX_COMPILER=" + kClangxx,
                 "-DCMAKE_C_FLAGS=-Weverything -Werror", "-DCMAKE_CXX_FLAGS=-Weverything -Werror",
                 "-DCMAKE_PREFIX_PATH=" + installedPrefix()});
            ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
            const RunResult built = project.buildAll();
            if (guides || !padded) {
                ASSERT_EQ(built.status, 0) << built.out << built.err;
                EXPECT_EQ(built.out.find("warning"), std::string::npos) << built.out;
                EXPECT_EQ(mustRun(project.build("game"), {}).out, expectedPrinting(pictures));
            } else {
                EXPECT_NE(built.status, 0);
                EXPECT_NE((built.out + built.err).find("[-Werror,-Wpadded]"), std::string::npos) << built.out << built.err;
            }
        }
    }
}

// The prepared BMP of a picture the build remapped is where the guide
// says, and the guide's commands, run beside the build folder, show the
// C file holds its indices.
TEST(DocsTest, ThePreparedBmpIsWhereTheGuideSays) {
    REQUIRE_PNG_TOOLS();
    const DocBlock block = docBlock("docs/looks-wrong.md", "sh", "pelgen-palette view build/pelgen/game/title.prepared.bmp");
    Home home;
    UserProject project;
    project.write("cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\nfind_package(pelgen 1 REQUIRED)\n"
                  "add_executable(game main.c)\ntarget_include_directories(game PRIVATE include)\n"
                  "pelgen_add_bitmap(game assets/title.png PALETTE vga NEAREST)\n",
                  {});
    fs::create_directories(project.source("assets"));
    writeArt(project.source("assets"));
    writeFile(project.source("main.c"), std::string("#include \"pelgen_bitmaps.h\"\nint main(void) { return PX_title.width == 0; }\n"));
    const RunResult configured = project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()});
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    const RunResult built = project.buildAll();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    // The folder that holds the build folder, `build`.
    const std::string beside = fs::path(project.build()).parent_path().parent_path().string();
    const RunResult r = runBlock(block, beside, {home.variable(), home.path()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(readText(beside + "/prepared.txt").size(), 24u * 49u) << "48 digits and a line break a row";
    // The BMP is VGA's colours for the picture, not the picture itself.
    const Bytes prepared = readFile(beside + "/build/pelgen/game/title.prepared.bmp");
    EXPECT_EQ(getU16(prepared, 28), 4);
}

TEST(DocsTest, TheGuidesProjectPaletteBuilds) {
    const DocBlock block = docBlock("docs/art-to-build.md", "cmake", "pelgen_add_palette(game vga");
    UserProject project;
    project.write("cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\nfind_package(pelgen 1 REQUIRED)\n"
                  "add_executable(game main.c)\ntarget_include_directories(game PRIVATE include)\n" + block.text,
                  {});
    fs::create_directories(project.source("assets"));
    writeFile(project.source("assets/hero.bmp"), readFile(kSourceDir + "/examples/sunset.bmp"));
    writeFile(project.source("assets/scanned.bmp"), readFile(kSourceDir + "/examples/sunset-resaved.bmp"));
    // VGA's white, FFFFFF, is 0xFFFF in RGB565; index 15 is entry 0 in the shifted order.
    writeFile(project.source("main.c"),
              std::string("#include <stdio.h>\n#include \"pelgen_bitmaps.h\"\n"
                          "int main(void) { printf(\"%u %u %04X\\n\", PX_hero.width, PX_scanned.height,\n"
                          "                        (unsigned)PAL_game[0]); return 0; }\n"));
    const RunResult configured = project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()});
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    const RunResult built = project.buildAll();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_EQ(mustRun(project.build("game"), {}).out, "48 24 FFFF\n");
}

TEST(DocsTest, ThePaletteCommandsWorkAsTyped) {
    REQUIRE_PNG_TOOLS();
    Home home;
    TempDir work;
    writeArt(work.path());
    const DocBlock commands = docBlock("docs/palettes.md", "sh", "pelgen-palette show title.png");
    const RunResult r = runBlock(commands, work.path(), {home.variable(), home.path()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* made : {"title-4bit.bmp", "title-vga.bmp", "photo.bmp"}) {
        EXPECT_EQ(getU16(readFile(work.file(made)), 28), 4) << made << " is no 4-bit BMP";
    }
    EXPECT_NE(readText(work.file("title_palette.c")).find("const unsigned char PAL_title[16][3] = {\n"),
              std::string::npos);

    // The guide's drawing code, with the C pelgen and export wrote, shows
    // every pixel in the colour it has in the picture.
    mustRun(std::string(PELGEN_BUILD_DIR) + "/pelgen", {"title-vga.bmp", "title.c"}, work.path());
    writeFile(work.file("bitmaps.h"), docBlock("README.md", "c", "/* bitmaps.h").text);
    writeFile(work.file("draw.c"),
              "#include <stdio.h>\n#include \"bitmaps.h\"\n"
              "extern const BitmapData PX_title;\nextern const unsigned char PAL_title[16][3];\n"
              "static void put_pixel(unsigned x, unsigned y, unsigned r, unsigned g, unsigned b) {\n"
              "    (void)x; (void)y; printf(\"%02X%02X%02X\\n\", r, g, b);\n}\n"
              "static void draw(unsigned x, unsigned y) {\n" +
                  docBlock("docs/palettes.md", "c", "/* One pixel of PX_title").text +
                  "}\n"
                  "int main(void) {\n    unsigned x, y;\n"
                  "    for (y = 0; y < PX_title.height; ++y) for (x = 0; x < PX_title.width; ++x) draw(x, y);\n"
                  "    return 0;\n}\n");
    REQUIRE_TOOL(!kGcc.empty(), "gcc");
    mustRun(kGcc, {"-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic", "-c", "draw.c"}, work.path());
    mustRun(kGcc, {"-w", "-o", "draw", "draw.o", "title.c", "title_palette.c"}, work.path());
    const Bytes title = readFile(work.file("title.bmp"));
    const auto index = pixelsOf(title);
    const std::size_t table = 14 + getU32(title, 14);
    std::string colours;
    for (std::uint32_t y = 0; y < getU32(title, 22); ++y) {
        for (std::uint32_t x = 0; x < getU32(title, 18); ++x) {
            const std::size_t entry = table + 4 * index(x, y);
            char line[8];
            std::snprintf(line, sizeof line, "%02X%02X%02X", title[entry + 2], title[entry + 1], title[entry]);
            colours += std::string(line) + "\n";
        }
    }
    EXPECT_TRUE(mustRun(work.file("draw"), {}).out == colours) << "the drawing shows other colours";

    // The check of "it looks wrong on the device", on the remapped picture.
    const DocBlock check = docBlock("docs/looks-wrong.md", "sh", "pelgen-palette check title-vga.bmp vga");
    const RunResult checked = runBlock(check, work.path(), {home.variable(), home.path()});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out + checked.err, "");
}

TEST(DocsTest, TheExportFormatsWorkAsTyped) {
    const DocBlock block = docBlock("docs/palettes.md", "sh", "pelgen-palette export --format");
    Home home;
    TempDir work;
    const RunResult r = runBlock(block, work.path(), {home.variable(), home.path()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(readText(work.file("palette.c")).find("const unsigned short PAL_game[16]"), std::string::npos);
    EXPECT_NE(readText(work.file("dac.c")).find("const unsigned char PAL_ega[16][3]"), std::string::npos);
    for (const char* file : {"palette.c", "dac.c"}) {
        mustRun(kGcc, {"-std=c99", "-Wall", "-Wextra", "-Werror", "-c", file}, work.path());
    }
}

TEST(DocsTest, TheMadePaletteCommandsWorkAsTyped) {
    REQUIRE_PNG_TOOLS();
    const DocBlock block = docBlock("docs/palettes.md", "sh", "pelgen-palette make title.png photo.png game.gpl");
    Home home;
    TempDir work;
    writeArt(work.path());
    const RunResult r = runBlock(block, work.path(), {home.variable(), home.path()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Its lines, as the guide shows them: one a picture and the total.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("^title\\.png: \\d+ colours; .*\nphoto\\.png: \\d+ colours; .*\n"
                                                    "game\\.gpl: 16 colours for 2 pictures; no entry is spare\n")))
        << r.out;
    for (const char* made : {"game.gpl", "gba.gpl", "game-new.gpl"}) {
        EXPECT_EQ(readText(work.file(made)).find("GIMP Palette\n"), 0u) << made;
    }
    // The same pictures again, like the palette they were made for: the same palette.
    EXPECT_EQ(readText(work.file("game-new.gpl")).substr(readText(work.file("game-new.gpl")).find("\n# ")),
              readText(work.file("game.gpl")).substr(readText(work.file("game.gpl")).find("\n# ")));
    EXPECT_EQ(getU16(readFile(work.file("photo-gba.bmp")), 28), 4);
    EXPECT_NE(readText(work.file("gba_palette.c")).find("const unsigned short PAL_gba[16]"), std::string::npos);
    mustRun(kGcc, {"-std=c99", "-Wall", "-Wextra", "-Werror", "-c", "gba_palette.c"}, work.path());
}

TEST(DocsTest, TheFramesCommandsWorkAsTyped) {
    REQUIRE_PNG_TOOLS();
    const DocBlock block = docBlock("docs/palettes.md", "sh", "pelgen-palette frames --size 16x24 walk.png own walk");
    Home home;
    TempDir work;
    // Eight cells of 16x24, the third a repeat of the first; a 15 wide coin.
    std::vector<std::string> sheet = {"-size", "128x24", "xc:#000080"};
    for (int cell = 0; cell < 8; ++cell) {
        const int left = cell * 16 + 1 + (cell == 2 ? 0 : cell);
        sheet.insert(sheet.end(), {"-fill", "#FFFF00", "-draw",
                                   "rectangle " + std::to_string(left) + ",4 " + std::to_string(left + 6) + ",19"});
    }
    sheet.push_back("PNG24:" + work.file("walk.png"));
    mustRun(kImageMagick, sheet);
    mustRun(kImageMagick, {"-size", "15x15", "xc:#FFD700", "PNG24:" + work.file("coin.png")});
    const RunResult r = runBlock(block, work.path(), {home.variable(), home.path()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("frame 2 of walk.png is frame 0 again (walk/walk_0.bmp)\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fileExists(work.file("walk/walk_2.bmp")));
    EXPECT_EQ(getU32(readFile(work.file("coin.bmp")), 18), 16u);
    // pelgen converts each BMP, and the tables compile beside them.
    writeFile(work.file("walk/bitmaps.h"), docBlock("README.md", "c", "/* bitmaps.h").text);
    std::vector<std::string> sources = {"-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic", "-c", "walk_frames.c"};
    for (const char* n : {"0", "1", "3", "4", "5", "6", "7"}) {
        mustRun(std::string(PELGEN_BUILD_DIR) + "/pelgen",
                {std::string("walk_") + n + ".bmp", std::string("walk_") + n + ".c"}, work.file("walk"));
    }
    mustRun(kGcc, sources, work.file("walk"));
    EXPECT_NE(readText(work.file("walk/walk_frames.h")).find("enum { PX_walk_frame_count = 8 };\n"), std::string::npos);
}

TEST(DocsTest, TheViewsWorkAsTyped) {
    const DocBlock block = docBlock("docs/looks-wrong.md", "sh", "pelgen-palette view title.bmp ");
    Home home;
    TempDir work;
    writeFile(work.file("title.bmp"), readFile(kSourceDir + "/examples/sunset.bmp"));
    mustRun(std::string(PELGEN_BUILD_DIR) + "/pelgen", {"title.bmp", "title.c"}, work.path());
    // The block ends with a diff of the picture's and the C file's digits.
    const RunResult r = runBlock(block, work.path(), {home.variable(), home.path()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(readText(work.file("picture.txt")).size(), 24u * 49u) << "48 digits and a line break a row";
}

// A project whose program prints its two pictures, for the cross builds.
std::vector<Picture> crossPictures() { return samplePictures("assets/hero.bmp", "hero", "assets/title.bmp", "title"); }
std::string crossProject(const std::string& pelgen) {
    return "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\n" + pelgen +
           "add_executable(game main.c)\ntarget_include_directories(game PRIVATE include)\n"
           "pelgen_add_bitmap(game assets/hero.bmp)\npelgen_add_bitmap(game assets/title.bmp)\n";
}
std::string withoutCr(const std::string& text) { return std::regex_replace(text, std::regex("\r\n"), "\n"); }

TEST(DocsTest, TheCrossBuildRoutesWorkAsTyped) {
    REQUIRE_TOOL(!kMingw64.empty() && !kMingw32.empty(),
                 "mingw-w64 (Debian: g++-mingw-w64-x86-64, g++-mingw-w64-i686)");
    REQUIRE_TOOL(!kWine64.empty() && !kWine32.empty(), "wine (Debian: wine, wine64, wine32:i386)");
    Home home;
    // "with pelgen's source in ~/src/pelgen"
    fs::create_directories(home.dir.file("src"));
    fs::create_directory_symlink(kSourceDir, home.dir.file("src/pelgen"));
    const std::vector<Picture> pictures = crossPictures();

    // An installed pelgen, for 32-bit Windows.
    UserProject installed;
    installed.write(crossProject("find_package(pelgen 1 REQUIRED)\n"), pictures);
    writeFile(installed.source("main.c"), printingProgram(pictures, false));
    const DocBlock win32 = docBlock("docs/cross-builds.md", "sh", "cmake -S . -B build-win32");
    const RunResult built32 = runBlock(win32, installed.source(), {home.variable()});
    ASSERT_EQ(built32.status, 0) << built32.out << built32.err;
    EXPECT_EQ(withoutCr(mustRun(kWine32, {installed.source("build-win32/game.exe")}).out), expectedPrinting(pictures));

    // pelgen from source in third_party/pelgen, for 64-bit Windows.
    UserProject fromSource;
    fromSource.write(crossProject("add_subdirectory(third_party/pelgen)\n"), pictures);
    writeFile(fromSource.source("main.c"), printingProgram(pictures, false));
    fs::create_directories(fromSource.source("third_party"));
    fs::create_directory_symlink(kSourceDir, fromSource.source("third_party/pelgen"));
    const DocBlock win64 = docBlock("docs/cross-builds.md", "sh", "cmake -S . -B build-win64");
    const RunResult built64 = runBlock(win64, fromSource.source(), {home.variable()});
    ASSERT_EQ(built64.status, 0) << built64.out << built64.err;
    EXPECT_EQ(withoutCr(mustRun(kWine64, {fromSource.source("build-win64/game.exe")}).out),
              expectedPrinting(pictures));
}

// A Cortex-M4F firmware, hard-float, built as the guide says: the
// toolchain file, the project, the commands as typed, with a start-up
// code and a memory map of the test's own. Every object, the pictures'
// too, is Thumb-2 code for the M4's FPU, the firmware links with no C
// library, and the pictures lie in its flash.
TEST(DocsTest, TheBareMetalBuildWorks) {
    REQUIRE_TOOL(runProgram("sh", {"-c", "command -v arm-none-eabi-gcc"}).status == 0,
                 "arm-none-eabi-gcc (Debian: gcc-arm-none-eabi)");
    REQUIRE_TOOL(!kGcc.empty(), "gcc");
    Home home;
    UserProject project;
    project.write(docBlock("docs/cross-builds.md", "cmake", "cmake_minimum_required(VERSION 3.25)\nproject(firmware").text,
                  crossPictures());
    writeFile(project.source("arm-none-eabi.cmake"), docBlock("docs/cross-builds.md", "cmake", "# arm-none-eabi.cmake").text);
    // Floats in the program, passed in the FPU's registers: a firmware of
    // any other float ABI needs the C library's soft-float helpers, which
    // -nostdlib leaves out.
    writeFile(project.source("main.c"),
              std::string("#include \"pelgen_bitmaps.h\"\n"
                          "volatile float brightness;\n"
                          "static float half(float v) { return v * 0.5f; }\n"
                          "int main(void) {\n"
                          "    brightness = half((float)PX_hero.width) + (float)PX_title.data[0];\n"
                          "    for (;;) {\n    }\n}\n"));
    writeFile(project.source("startup.c"),
              std::string("extern int main(void);\nextern char stack_top[];\nvoid reset(void);\n"
                          "void reset(void) { main(); }\n"
                          "/* The vector table: the initial stack pointer, then the reset handler. */\n"
                          "__attribute__((section(\".vectors\"), used)) const void *const vectors[2] = "
                          "{stack_top, (const void *)reset};\n"));
    writeFile(project.source("board.ld"),
              std::string("MEMORY {\n  FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 512K\n"
                          "  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 128K\n}\n"
                          "ENTRY(reset)\nstack_top = ORIGIN(RAM) + LENGTH(RAM);\n"
                          "SECTIONS {\n  .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) } > FLASH\n"
                          "  .data : { *(.data*) } > RAM AT > FLASH\n  .bss : { *(.bss*) *(COMMON) } > RAM\n}\n"));
    const DocBlock build = docBlock("docs/cross-builds.md", "sh", "cmake -S . -B build-arm");
    const RunResult built = runBlock(build, project.source(), {home.variable()});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    for (const std::string file : {"build-arm/firmware", "build-arm/libart.a"}) {
        SCOPED_TRACE(file);
        const std::string attributes = mustRun("arm-none-eabi-readelf", {"-A", project.source(file)}).out;
        for (const char* tag : {"Tag_CPU_arch: v7E-M\n", "Tag_THUMB_ISA_use: Thumb-2\n", "Tag_FP_arch: VFPv4-D16\n",
                                "Tag_ABI_VFP_args: VFP registers\n"}) {
            EXPECT_NE(attributes.find(tag), std::string::npos) << tag << " missing from\n" << attributes;
        }
    }
    // The pictures, array and descriptor, in flash.
    std::istringstream symbols(mustRun("arm-none-eabi-nm", {project.source("build-arm/firmware")}).out);
    std::set<std::string> inFlash;
    for (std::string line; std::getline(symbols, line);) {
        std::istringstream fields(line);
        std::string address, kind, name;
        fields >> address >> kind >> name;
        if (std::stoul(address, nullptr, 16) - 0x08000000ul < 512ul * 1024) inFlash.insert(name);
    }
    for (const char* name : {"PX_hero", "PLX_raw_hero", "PX_title", "PLX_raw_title"}) {
        EXPECT_EQ(inFlash.count(name), 1u) << name << " is not in flash";
    }
    // The generated C needs no C library: it compiles freestanding, with no system headers.
    mustRun(kGcc, {"-ffreestanding", "-nostdinc", "-w", "-I", project.source("include"),
                   "-c", project.source("build-arm/pelgen/art/hero.c"), "-o", project.source("hero.o")});
}

TEST(DocsTest, TheMaintainersPackagePassesLintian) {
    const DocBlock block = docBlock("docs/cross-builds.md", "sh",
              "cmake -S . -B build-deb -DBUILD_TESTING=OFF -DCPACK_DEBIAN_PACKAGE_MAINTAINER=");
    REQUIRE_TOOL(runProgram("sh", {"-c", "command -v lintian"}).status == 0, "lintian");
    TempDir dir;
    copySource(dir.file("pelgen"));
    const RunResult r = runBlock(block, dir.file("pelgen"), {"HOME=" + dir.path()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
