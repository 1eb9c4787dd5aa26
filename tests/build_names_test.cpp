// SPDX-License-Identifier: MIT
// The names that users' files and projects have, in pelgen_add_bitmap and
// pelgen_add_palette. A path with characters that a generator's rules
// cannot name builds all the same where pelgen can carry it, and is refused
// when configuring, naming the character and the generator, where it can
// not. Every name and option value in a configure message, and in the line
// a generator prints for a step, shows each control character and each
// byte outside valid UTF-8 as '?', so that no crafted name reaches the
// terminal with an escape sequence in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/bmpfile.h"
#include "support/mounts.h"
#include "support/run.h"
#include "support/userproject.h"

namespace {

const std::string kSourceDir = PELGEN_SOURCE_DIR;
const std::string kNinja = PELGEN_NINJA;

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
    for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += by.size()) text.replace(at, mark.size(), by);
    return text;
}

// A user's project folder as CMake names it, with no '/' at the end.
std::string folderOf(const std::string& path) { return path.substr(0, path.size() - 1); }

// Bytes that a crafted name carries: ESC (which starts a sequence), CSI as
// a raw C1 byte, NEL as UTF-8 encoded C1, and a byte that is never UTF-8.
const std::string kEsc = "\x1b";
const std::string kCsi = "\x9b";
const std::string kNel = "\xc2\x85";
const std::string kBad = "\xff";

// Where any of them is in `text`, as a message for a failed expectation.
std::string plantedBytesIn(const std::string& text) {
    std::string found;
    for (const auto& [name, bytes] : std::map<std::string, std::string>{
             {"ESC", kEsc}, {"raw CSI", kCsi}, {"UTF-8 NEL", kNel}, {"0xFF", kBad}}) {
        const std::size_t at = text.find(bytes);
        if (at != std::string::npos) found += name + " at byte " + std::to_string(at) + "; ";
    }
    return found;
}

std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// A CMake variable of each planted byte, as a user's project could make them.
const std::string kPlantedVariables = "string(ASCII 27 esc)\nstring(ASCII 155 csi)\nstring(ASCII 194 133 nel)\n"
                                      "string(ASCII 255 bad)\n";

// The helper that every message goes through, run in CMake's script mode
// on bytes that string(ASCII) makes, byte for byte.
TEST(BuildNames, TheHelperShowsControlCharactersAndInvalidBytesAsQuestionMarks) {
    std::vector<std::pair<std::string, std::string>> cases = {
        {"title-screen.png", "title-screen.png"},
        {kEsc + "[31mred" + kEsc + "[0m", "?[31mred?[0m"},
        // OSC 0 sets the window's title; its ';' stays, as every ';' does.
        {kEsc + "]0;owned\x07", "?]0;owned?"},
        {"a;b;;c", "a;b;;c"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
        {"\xc2\xa0", "\xc2\xa0"},                  // no-break space, the first character after C1
        {"\xc2", "?"},                             // a sequence cut short, at the end
        {"\xe2\x82", "??"},
        {"\xf0\x9f\x98" "a", "???a"},
        {"\xe2\x28\xa1", "?(?"},                   // a second byte that is no continuation
        {"\xc0\xaf", "??"},                        // overlong forms
        {"\xe0\x80\xaf", "???"},
        {"\xf0\x80\x80\xaf", "????"},
        {"\xed\xa0\x80", "???"},                   // a surrogate
        {"\xf4\x90\x80\x80", "????"},              // beyond U+10FFFF
        {"\xc2\x9b" "1m", "?1m"},
        {kNel + kCsi + kBad + "x", "???x"},
    };
    std::string ascii;
    for (int c = 0x20; c < 0x7F; ++c) ascii += static_cast<char>(c);
    cases.emplace_back(ascii, ascii);
    for (int c = 1; c < 0x20; ++c) cases.emplace_back("<" + std::string(1, static_cast<char>(c)) + ">", "<?>");
    cases.emplace_back("<\x7f>", "<?>");
    for (int c = 0x80; c <= 0xFF; ++c) cases.emplace_back("<" + std::string(1, static_cast<char>(c)) + ">", "<?>");
    for (int c = 0x80; c < 0xA0; ++c) cases.emplace_back("<\xc2" + std::string(1, static_cast<char>(c)) + ">", "<?>");

    TempDir dir;
    std::string inputs;
    for (const auto& c : cases) inputs += hexOf(c.first) + "\n";
    writeFile(dir.file("in.txt"), inputs);
    writeFile(dir.file("show.cmake"),
              "include(\"" + kSourceDir + "/cmake/pelgenBitmap.cmake\")\n"
              "file(STRINGS \"" + dir.file("in.txt") + "\" inputs)\n"
              "foreach(input IN LISTS inputs)\n"
              "  set(text \"\")\n"
              "  string(LENGTH \"${input}\" digits)\n"
              "  set(at 0)\n"
              "  while(at LESS digits)\n"
              "    string(SUBSTRING \"${input}\" ${at} 2 byte)\n"
              "    math(EXPR byte \"0x${byte}\")\n"
              "    string(ASCII ${byte} character)\n"
              "    string(APPEND text \"${character}\")\n"
              "    math(EXPR at \"${at} + 2\")\n"
              "  endwhile()\n"
              "  _pelgen_printable(\"${text}\" shown)\n"
              "  string(HEX \"${shown}\" shown)\n"
              "  file(APPEND \"" + dir.file("out.txt") + "\" \"${shown}\\n\")\n"
              "endforeach()\n");
    const RunResult r = runProgram(PELGEN_CMAKE, {"-P", dir.file("show.cmake")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream shown(readText(dir.file("out.txt")));
    for (const auto& c : cases) {
        std::string line;
        ASSERT_TRUE(std::getline(shown, line)) << "no line for " << hexOf(c.first);
        EXPECT_EQ(line, hexOf(c.second)) << "for the bytes " << hexOf(c.first);
    }
}

// Each message of the functions that names something, with crafted names;
// ordinary UTF-8 names print as they are.
TEST(BuildNames, ConfigureMessagesShowNamesPrintable) {
    const struct {
        std::string calls;
        std::vector<std::string> files;  // beside art/hero.bmp
        std::string message;             // @src: the project's folder
    } cases[] = {
        {"pelgen_add_bitmap(app \"art/${esc}[31mred${csi}2J${nel}${bad}_caf\xc3\xa9.bmp\")", {},
         "pelgen_add_bitmap: the picture art/?[31mred?2J??_caf\xc3\xa9.bmp does not exist "
         "(@src/art/?[31mred?2J??_caf\xc3\xa9.bmp); if the build makes it, mark it so with "
         "set_source_files_properties(art/?[31mred?2J??_caf\xc3\xa9.bmp PROPERTIES GENERATED TRUE)"},
        {"pelgen_add_bitmap(app \"art/caf\xc3\xa9-\xc3\xbcn\xc3\xaf.bmp\")", {},
         "pelgen_add_bitmap: the picture art/caf\xc3\xa9-\xc3\xbcn\xc3\xaf.bmp does not exist "
         "(@src/art/caf\xc3\xa9-\xc3\xbcn\xc3\xaf.bmp)"},
        // Names as a folder gives them.
        {"file(GLOB pictures RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/art/a*.bmp)\n"
         "foreach(picture IN LISTS pictures)\n  pelgen_add_bitmap(app ${picture})\nendforeach()",
         {"art/a" + kEsc + ".bmp", "art/a" + kBad + ".bmp"},
         "pelgen_add_bitmap: art/a?.bmp and art/a?.bmp would both be named \"a_\" in app; give one of them a "
         "different NAME"},
        {"pelgen_add_bitmap(app \"art/${esc}[1m;x.bmp\")", {},
         "pelgen_add_bitmap: the picture \"art/?[1m;x.bmp\" has a ';' in its path, which a build rule cannot carry"},
        {"pelgen_add_bitmap(app art/hero.bmp NAME \"x${esc}[2J\")", {},
         "pelgen_add_bitmap: NAME \"x?[2J\" (for art/hero.bmp) would make the C identifiers PLX_raw_x?[2J and "
         "PX_x?[2J"},
        {"pelgen_add_bitmap(\"app${esc}[2J\" art/hero.bmp)", {}, "pelgen_add_bitmap: \"app?[2J\" is not a target"},
        {"pelgen_add_bitmap(app art/hero.bmp PALETTE \"${csi}2J.gpl\")", {},
         "pelgen_add_bitmap: the palette \"?2J.gpl\" for art/hero.bmp is no file (@src/?2J.gpl) and none of "
         "pelgen's palettes (cga, vga)"},
        {"pelgen_add_bitmap(app art/hero.bmp TRANSPARENT \"1${bad}\")", {},
         "pelgen_add_bitmap: TRANSPARENT \"1?\" for art/hero.bmp is no palette index"},
        {"pelgen_add_bitmap(app art/hero.bmp \"${nel}extra\")", {}, "pelgen_add_bitmap: unexpected arguments: ?extra"},
        {"set(PELGEN_EXECUTABLE \"/nowhere/${esc}[2J/pelgen\")\npelgen_add_bitmap(app art/hero.bmp)", {},
         "pelgen_add_bitmap: PELGEN_EXECUTABLE is /nowhere/?[2J/pelgen, but no pelgen-run was found beside it (in "
         "/nowhere/?[2J or /nowhere/?[2J/../libexec/pelgen)"},
        {"pelgen_add_palette(app \"colours/${esc}[2Jlcd.hex\")", {},
         "pelgen_add_palette: the palette \"colours/?[2Jlcd.hex\" is no file (@src/colours/?[2Jlcd.hex)"},
        {"pelgen_add_palette(app vga FORMAT \"${esc}[2J\")", {},
         "pelgen_add_palette: FORMAT \"?[2J\" for the palette vga is no format"},
        {"pelgen_add_palette(app vga ORDER \"${csi}0m\")", {},
         "pelgen_add_palette: ORDER \"?0m\" for the palette vga is no order"},
        {"pelgen_add_palette(app vga NAME \"v${bad}\")", {},
         "pelgen_add_palette: NAME \"v?\" (for the palette vga) would make the C identifier PAL_v?"},
        {"pelgen_add_bitmap(app art/hero.bmp EXPORT_PALETTE)\npelgen_add_palette(app \"${esc}[1mcga\" NAME hero)",
         {}, "pelgen_add_palette: the palette \"?[1mcga\" is no file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        UserProject project;
        project.write("cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n"
                      "find_package(pelgen 1 REQUIRED)\nadd_executable(app main.c)\n" +
                          kPlantedVariables + c.calls + "\n",
                      {{"art/hero.bmp", "hero", encode(sampleImage(8, 2))}});
        writeFile(project.source("main.c"), std::string("int main(void) { return 0; }\n"));
        for (const std::string& file : c.files) writeFile(project.source(file), encode(sampleImage(8, 2)));
        const RunResult r = project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()});
        EXPECT_NE(r.status, 0) << r.out << r.err;
        EXPECT_NE(oneLine(r.err).find(replaced(c.message, "@src", folderOf(project.source()))), std::string::npos)
            << r.err;
        EXPECT_EQ(plantedBytesIn(r.out + r.err), "") << r.out << r.err;
    }
}

// The line that the generator prints as it runs a step names the picture
// or palette as a message does.
TEST(BuildNames, TheBuildsLinesShowNamesPrintable) {
    REQUIRE_TOOL(!kNinja.empty(), "ninja (Debian: ninja-build)");
    for (const std::string generator : {"Ninja", "Unix Makefiles"}) {
        SCOPED_TRACE(generator);
        UserProject project;
        project.write("cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n"
                      "find_package(pelgen 1 REQUIRED)\nadd_executable(app main.c)\n"
                      "target_include_directories(app PRIVATE include)\n" +
                          kPlantedVariables +
                          "pelgen_add_bitmap(app \"art/he${esc}[1mro${csi}.bmp\" NAME hero EXPORT_PALETTE)\n"
                          "pelgen_add_palette(app \"colours/${nel}${esc}[1mlcd${bad}.hex\" NAME lcd)\n",
                      {{"art/he" + kEsc + "[1mro" + kCsi + ".bmp", "hero", encode(sampleImage(8, 2))}});
        writeFile(project.source("colours/" + kNel + kEsc + "[1mlcd" + kBad + ".hex"), std::string("FF0000\n"));
        writeFile(project.source("main.c"), std::string("int main(void) { return 0; }\n"));
        const RunResult configured = project.configure({"-G", generator, "-DCMAKE_PREFIX_PATH=" + installedPrefix()});
        ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
        const RunResult built = project.buildAll();
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        EXPECT_NE(built.out.find("pelgen: art/he?[1mro?.bmp -> hero.c"), std::string::npos) << built.out;
        EXPECT_NE(built.out.find("pelgen-palette: art/he?[1mro?.bmp -> PAL_hero"), std::string::npos) << built.out;
        EXPECT_NE(built.out.find("pelgen-palette: colours/??[1mlcd?.hex -> PAL_lcd (rgb888, shifted)"),
                  std::string::npos)
            << built.out;
        EXPECT_EQ(plantedBytesIn(configured.out + configured.err + built.out + built.err), "")
            << built.out << built.err;
    }
}

// Characters in the path of a picture or palette, on each generator: what
// builds (and rebuilds when the file changes, with no new configure), and
// what is refused when configuring.
TEST(BuildNames, PathsBuildOnEveryGeneratorThatCanCarryThemAndAreRefusedOnTheOthers) {
    REQUIRE_TOOL(!kNinja.empty(), "ninja (Debian: ninja-build)");
    const std::string carriageReturn = "pelgen_add_bitmap: the picture \"art/he\\rro.bmp\" has a carriage return in its "
                                       "path, which a Ninja build rule cannot carry; rename it";
    const std::string variable = "pelgen_add_bitmap: the picture \"art/$(HOME)hero.bmp\" has a '$(HOME)' in its path, "
                                 "which a build rule cannot carry; rename it";
    const std::string made = "pelgen_add_bitmap: the picture \"@build/made/he:ro.bmp\" has a ':' in its path, which a "
                             "Unix Makefiles build rule cannot carry; rename it";
    const struct {
        std::string calls;      // after add_executable, as CMakeLists.txt has them
        std::string file;       // the picture or palette whose path is tried, which the build reads
        std::string makefiles;  // with Unix Makefiles: "" when it builds, else the refusal
        std::string ninja;      // and with Ninja
    } cases[] = {
        {"pelgen_add_bitmap(app \"art/10:30 title.bmp\" NAME pic)", "art/10:30 title.bmp", "", ""},
        {"pelgen_add_bitmap(app \"ar:t/hero.bmp\" NAME pic)", "ar:t/hero.bmp", "", ""},
        {"pelgen_add_bitmap(app \"art/he|ro.bmp\" NAME pic)", "art/he|ro.bmp", "", ""},
        {"pelgen_add_bitmap(app \"art/he\\tro.bmp\" NAME pic)", "art/he\tro.bmp", "", ""},
        {"pelgen_add_bitmap(app [==[art/#1 50% $x=${y}, $(v2) [a] (b) 'c' \"d\" &e.bmp]==] NAME pic)",
         "art/#1 50% $x=${y}, $(v2) [a] (b) 'c' \"d\" &e.bmp", "", ""},
        {"pelgen_add_bitmap(app \"art/he\\rro.bmp\" NAME pic)", "art/he\rro.bmp", "", carriageReturn},
        {"pelgen_add_bitmap(app [==[art/$(HOME)hero.bmp]==] NAME pic)", "art/$(HOME)hero.bmp", variable, variable},
        // A picture the build makes: the generator must see the rule that makes it.
        {"add_custom_command(OUTPUT \"${CMAKE_CURRENT_BINARY_DIR}/made/he:ro.bmp\"\n"
         "  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/art/hero.bmp \"made/he:ro.bmp\"\n"
         "  DEPENDS art/hero.bmp)\n"
         "pelgen_add_bitmap(app \"${CMAKE_CURRENT_BINARY_DIR}/made/he:ro.bmp\" NAME pic)",
         "art/hero.bmp", made, ""},
        // Palettes: the picture itself serves as one, since it has its own colours.
        {"pelgen_add_bitmap(app art/hero.bmp NAME pic PALETTE \"colours/own:1.bmp\")", "colours/own:1.bmp", "", ""},
        {"pelgen_add_bitmap(app art/hero.bmp NAME pic)\npelgen_add_palette(app \"colours/lcd|1.hex\" NAME lcd)",
         "colours/lcd|1.hex", "", ""},
    };
    const Bytes before = encode(sampleImage(8, 2));
    const Bytes after = encode(withPixelData(8, 2, packRows(8, 2, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((7 * x + y) % 16);
    })));
    for (const auto& c : cases) {
        for (const std::string generator : {"Unix Makefiles", "Ninja"}) [&] {
            SCOPED_TRACE(generator + ": " + c.calls);
            const bool palette = c.file.compare(0, 8, "colours/") == 0;
            const bool hex = c.file.find(".hex") != std::string::npos;
            std::vector<Picture> pictures = {{palette ? "art/hero.bmp" : c.file, "pic", before}};
            UserProject project;
            project.write("cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n"
                          "find_package(pelgen 1 REQUIRED)\nadd_executable(app main.c)\n"
                          "target_include_directories(app PRIVATE include)\n" + c.calls + "\n",
                          pictures);
            if (palette) writeFile(project.source(c.file), hex ? Bytes{'F', 'F', '0', '0', '0', '0', '\n'} : before);
            writeFile(project.source("main.c"), printingProgram(pictures, false));
            const RunResult configured =
                project.configure({"-G", generator, "-DCMAKE_PREFIX_PATH=" + installedPrefix()});
            const std::string refusal =
                replaced(generator == "Ninja" ? c.ninja : c.makefiles, "@build", folderOf(project.build()));
            if (!refusal.empty()) {
                EXPECT_NE(configured.status, 0) << configured.out << configured.err;
                EXPECT_NE(oneLine(configured.err).find(refusal), std::string::npos) << configured.err;
                EXPECT_NE(configured.err.find("CMakeLists.txt:"), std::string::npos) << configured.err;
                return;
            }
            ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
            const RunResult built = project.buildAll();
            ASSERT_EQ(built.status, 0) << built.out << built.err;
            EXPECT_EQ(mustRun(project.build("app"), {}).out, expectedPrinting(pictures));

            // The file changed: its step runs again, and only then.
            const std::string step = hex ? "-> PAL_lcd" : "-> pic.c";
            const RunResult again = project.buildAll();
            ASSERT_EQ(again.status, 0) << again.out << again.err;
            EXPECT_EQ(again.out.find(step), std::string::npos) << again.out;
            if (palette) {
                writeFile(project.source(c.file), readFile(project.source(c.file)));
            } else {
                pictures[0].bmp = after;
                writeFile(project.source(c.file), after);
            }
            const RunResult rebuilt = project.buildAll();
            ASSERT_EQ(rebuilt.status, 0) << rebuilt.out << rebuilt.err;
            EXPECT_NE(rebuilt.out.find(step), std::string::npos) << rebuilt.out;
            EXPECT_EQ(mustRun(project.build("app"), {}).out, expectedPrinting(pictures));
        }();
    }
}

// A build folder that can hold no symbolic link (exFAT, as on a USB
// stick) cannot carry a ':' for make: refused as the generator's limit.
TEST(BuildNames, AColonWithNoLinkPossibleIsRefusedForMake) {
    REQUIRE_TOOL(canMountFuse(), "root and /dev/fuse, to mount exFAT");
    TempDir dir;
    ExfatMount stick(dir, "stick");
    REQUIRE_MOUNT(stick, "an exFAT mount (Debian: exfat-fuse)");
    UserProject project;
    project.write("cmake_minimum_required(VERSION 3.25)\nproject(user LANGUAGES C)\n"
                  "find_package(pelgen 1 REQUIRED)\nadd_executable(app main.c)\n"
                  "pelgen_add_bitmap(app \"art/10:30.bmp\" NAME pic)\n",
                  {{"art/10:30.bmp", "pic", encode(sampleImage(8, 2))}});
    writeFile(project.source("main.c"), std::string("int main(void) { return 0; }\n"));
    for (const std::string generator : {"Unix Makefiles", "Ninja"}) {
        SCOPED_TRACE(generator);
        const RunResult r = runProgram(PELGEN_CMAKE, {"-S", project.source(), "-B", stick.path() + "/" + generator, "-G",
                                                      generator, "-DCMAKE_PREFIX_PATH=" + installedPrefix()});
        if (generator == "Ninja") {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            continue;
        }
        EXPECT_NE(r.status, 0) << r.out << r.err;
        EXPECT_NE(oneLine(r.err).find("pelgen_add_bitmap: the picture \"art/10:30.bmp\" has a ':' in its path, which a "
                                      "Unix Makefiles build rule cannot carry; rename it"),
                  std::string::npos)
            << r.err;
    }
}

// The decision for a path, in CMake's script mode, where any path can be
// tried: a Windows drive's ':' is carried as it is, where another ':' needs
// a link on the Makefile generators and none on Ninja.
TEST(BuildNames, AWindowsDrivesColonNeedsNoLink) {
    const struct {
        std::string generator;
        std::string file;
        bool linked;
    } cases[] = {
        {"Unix Makefiles", "C:/art/pic.png", false},
        {"MinGW Makefiles", "d:/art/pic.png", false},
        {"NMake Makefiles", "C:/art/10:30.png", true},
        {"Unix Makefiles", "/art/C:/pic.png", true},
        {"MinGW Makefiles", "CC:/art/pic.png", true},
        {"Ninja", "C:/art/10:30.png", false},
        {"Ninja", "/art/a|b.png", true},
        {"Ninja Multi-Config", "/art/a|b.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.generator + " " + c.file);
        TempDir dir;
        writeFile(dir.file("decide.cmake"),
                  "include(\"" + kSourceDir + "/cmake/pelgenBitmap.cmake\")\n"
                  "set(CMAKE_GENERATOR \"" + c.generator + "\")\n"
                  "_pelgen_check_path(pelgen_add_bitmap \"the picture\" \"" + c.file + "\" \"" + c.file + "\" \"\" rule)\n"
                  "file(WRITE \"" + dir.file("rule.txt") + "\" \"${rule}\")\n");
        const RunResult r = runProgram(PELGEN_CMAKE, {"-P", dir.file("decide.cmake")}, {dir.path()});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string rule = readText(dir.file("rule.txt"));
        if (c.linked) {
            EXPECT_EQ(rule.compare(0, dir.path().size() + 14, dir.path() + "/pelgen/links/"), 0) << rule;
            ASSERT_TRUE(std::filesystem::is_symlink(rule)) << rule;
            EXPECT_EQ(std::filesystem::read_symlink(rule).string(), c.file);
        } else {
            EXPECT_EQ(rule, c.file);
        }
    }
}

}  // namespace
