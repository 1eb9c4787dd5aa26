// SPDX-License-Identifier: MIT
#include "support/docblocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/run.h"

#if !defined(PELGEN_SOURCE_DIR)
#error "the documentation's blocks need PELGEN_SOURCE_DIR"
#endif

namespace {

// Connects the fenced code blocks of the documentation with the tests and scripts that run them.
// The table below is the fixed list, and codeBlocks parses a page afresh from the source folder on
// each call. docBlock joins the two: it first requires an entry in the table, then searches the
// parsed page for a block whose text starts with that entry's opening. Comparing listedBlocks with
// the blocks of the documentationPages therefore shows what is missing on either side. Problems
// are reported as GoogleTest failures, so the parsing and lookup belong inside a running test.
constexpr RunBy kTest = RunBy::Test;

// Each code block of the documentation and what runs it. A block that is
// edited is edited here too when its first line changes; one that is added
// is added here, with a test, or DocsTest.EveryCodeBlockIsRun fails.
const std::vector<ListedBlock> kBlocks = {
    {"README.md", "sh", "cmake -S . -B build && cmake --build build --target pelgen && (cd build", kTest,
     "DocsTest.TheNewcomersCommandsWorkAsTyped"},
    {"README.md", "sh", "scripts/test.sh", RunBy::TestCommand, ".ci/run"},
    {"README.md", "c", "/* bitmaps.h", kTest, "every user project of pelgen_ecosystem_tests"},
    {"README.md", "sh", "cmake -S . -B build && cmake --build build --target pelgen pelgen-run pelgen-palette\n"
                        "cmake --install build --prefix \"$HOME/.local\"   #", kTest,
     "DocsTest.TheNewcomersCommandsWorkAsTyped"},
    {"README.md", "cmake", "cmake_minimum_required(VERSION 3.25)\nproject(game C)", kTest,
     "DocsTest.TheReadmeCMakeExampleBuildsAPng"},
    {"README.md", "sh", "pelgen-palette remap --nearest title.png", kTest, "DocsTest.TheReadmeCommandLineWorksAsTyped"},

    {"docs/art-to-build.md", "cmake", "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C CXX)", kTest,
     "BuildIntegration.TheGuidesCMakeProjectWorksAsTyped"},
    {"docs/art-to-build.md", "cpp", "// main.cpp", kTest, "BuildIntegration.TheGuidesCMakeProjectWorksAsTyped"},
    {"docs/art-to-build.md", "c", "/* bitmaps.h: what the program knows of a picture that pelgen made,\n", kTest,
     "DocsTest.TheStrictBitmapsHPassesEveryClangWarning"},
    {"docs/art-to-build.md", "cmake", "set(PELGEN_PALETTE vga)",
     kTest, "DocsTest.TheGuidesPaletteCallsBuild"},
    {"docs/art-to-build.md", "cmake", "# A sprite for hardware that draws nothing for the value 0", kTest,
     "DocsTest.TransparentFifteenIsTheValueZero"},
    {"docs/art-to-build.md", "cmake", "pelgen_add_palette(game vga", kTest,
     "DocsTest.TheGuidesProjectPaletteBuilds"},
    {"docs/art-to-build.md", "cmake", "# One palette for everything on the screen", kTest,
     "MakePalette.ATitleSpritesAndAFontShareOneMadePalette"},
    {"docs/art-to-build.md", "cmake", "add_library(art STATIC)", kTest,
     "BuildIntegration.APictureLibraryServesSeveralPrograms"},
    {"docs/art-to-build.md", "cmake", "# A walk cycle, an explosion and a hero", kTest,
     "BuildWithFrames.TheGuidesGameDrawsEveryFrameThroughTheTables"},
    {"docs/art-to-build.md", "c", "/* Drawing the frames", kTest,
     "BuildWithFrames.TheGuidesGameDrawsEveryFrameThroughTheTables"},
    {"docs/art-to-build.md", "sh", "cmake -S . -B build && cmake --build build --target pelgen pelgen-run pelgen-palette\n"
                                   "cmake --install build --prefix \"$HOME/.local\"\ncmake -S examples", kTest,
     "DocsTest.TheNewcomersCommandsWorkAsTyped"},
    {"docs/art-to-build.md", "make", "# Plain `make` builds the program", kTest,
     "BuildIntegration.TheGuidesMakefileWorksWithMakeJ"},
    {"docs/art-to-build.md", "c", "/* main.c", kTest, "BuildIntegration.TheGuidesMakefileWorksWithMakeJ"},

    {"docs/palettes.md", "sh", "pelgen-palette show title.png", kTest, "DocsTest.ThePaletteCommandsWorkAsTyped"},
    {"docs/palettes.md", "c", "/* One pixel of PX_title", kTest, "DocsTest.ThePaletteCommandsWorkAsTyped"},
    {"docs/palettes.md", "sh", "pelgen-palette export --format", kTest, "DocsTest.TheExportFormatsWorkAsTyped"},
    {"docs/palettes.md", "sh", "pelgen-palette make title.png photo.png game.gpl", kTest,
     "DocsTest.TheMadePaletteCommandsWorkAsTyped"},
    {"docs/palettes.md", "sh", "pelgen-palette frames --size 16x24 walk.png own walk", kTest,
     "DocsTest.TheFramesCommandsWorkAsTyped"},

    {"docs/cross-builds.md", "sh", "cmake -S . -B build-win32", kTest, "DocsTest.TheCrossBuildRoutesWorkAsTyped"},
    {"docs/cross-builds.md", "sh", "cmake -S . -B build-win64", kTest, "DocsTest.TheCrossBuildRoutesWorkAsTyped"},
    {"docs/cross-builds.md", "cmake", "# arm-none-eabi.cmake", kTest, "DocsTest.TheBareMetalBuildWorks"},
    {"docs/cross-builds.md", "cmake", "cmake_minimum_required(VERSION 3.25)\nproject(firmware", kTest,
     "DocsTest.TheBareMetalBuildWorks"},
    {"docs/cross-builds.md", "sh", "cmake -S . -B build-arm", kTest, "DocsTest.TheBareMetalBuildWorks"},
    {"docs/cross-builds.md", "sh", "cmake --preset windows && cmake --build --preset windows", RunBy::TestCommand,
     "scripts/test.sh"},
    {"docs/cross-builds.md", "sh", "cmake -S . -B build-deb -DBUILD_TESTING=OFF && cmake --build build-deb\n", kTest,
     "DocsTest.TheNewcomersCommandsWorkAsTyped"},
    {"docs/cross-builds.md", "sh", "cmake -S . -B build-deb -DBUILD_TESTING=OFF -DCPACK_DEBIAN_PACKAGE_MAINTAINER=", kTest,
     "DocsTest.TheMaintainersPackagePassesLintian"},

    {"docs/looks-wrong.md", "sh", "pelgen-palette view title.bmp ", kTest, "DocsTest.TheViewsWorkAsTyped"},
    {"docs/looks-wrong.md", "sh", "pelgen-palette check title-vga.bmp vga", kTest,
     "DocsTest.ThePaletteCommandsWorkAsTyped"},
    {"docs/looks-wrong.md", "sh", "pelgen-palette view build/pelgen/game/title.prepared.bmp", kTest,
     "DocsTest.ThePreparedBmpIsWhereTheGuideSays"},

    {"docs/contributing.md", "sh", "cmake --preset release && cmake --build --preset release && ctest --preset release",
     RunBy::TestCommand, "scripts/test.sh"},
    {"docs/contributing.md", "sh", "cmake -S . -B build && cmake --build build --target pelgen pelgen-palette pelgen-run && bench/run.sh",
     RunBy::ByHand, "the benchmark of pelgen"},
    {"docs/contributing.md", "sh", "cmake -S . -B build && cmake --build build --target pelgen pelgen-run pelgen-palette "
                                   "&& bench/build-steps.sh",
     RunBy::ByHand, "the benchmark of the build step"},
    {"docs/contributing.md", "sh", "cmake --preset release && cmake --build --preset release && bench/quality.sh",
     RunBy::ByHand, "the quality benchmark"},
    {"docs/contributing.md", "sh", "cmake --preset release && cmake --build --preset release && bench/make-palette.sh",
     RunBy::ByHand, "the made palettes' benchmark against libimagequant"},
};

// compare clips the range to the text's length, so a text shorter than the start simply does not
// match. An empty start matches any text.
bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// The run of backticks a line starts with: 0, or 3 and more.
std::size_t fenceLength(const std::string& line) {
    // Counting begins at the first column, so an indented fence gives 0 and is not seen as one.
    std::size_t n = 0;
    while (n < line.size() && line[n] == '`') ++n;
    return n >= 3 ? n : 0;
}

}  // namespace

// Hands out the table itself, not a copy. The table is filled during static initialization, so an
// initializer of a global in another source file can not rely on it.
const std::vector<ListedBlock>& listedBlocks() { return kBlocks; }

std::vector<std::string> documentationPages() {
    std::vector<std::string> pages;
    // Only the folder's direct entries are visited, so a page in a subfolder is not found. A
    // missing docs folder throws a filesystem_error.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(PELGEN_SOURCE_DIR) + "/docs")) {
        // The path is rebuilt with a plain "docs/" in front so that it equals the page names in
        // the table, whatever the source folder is.
        if (entry.path().extension() == ".md") pages.push_back("docs/" + entry.path().filename().string());
    }
    // Directory iteration has no defined order, and sorting gives the same list on each machine.
    // README.md is inserted afterwards so that it stays first.
    std::sort(pages.begin(), pages.end());
    pages.insert(pages.begin(), "README.md");
    return pages;
}

// Walks the page line by line with one piece of state, the length of the fence that is open. At 0
// a fence opens a block; otherwise a line either closes the block or is added to its text.
std::vector<DocBlock> codeBlocks(const std::string& page) {
    std::istringstream lines(readText(std::string(PELGEN_SOURCE_DIR) + "/" + page));
    std::vector<DocBlock> blocks;
    std::size_t number = 0;
    std::size_t open = 0;  // the opening fence's length while inside a block
    DocBlock block;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::size_t fence = fenceLength(line);
        if (open == 0 && fence != 0) {
            // The same variable serves each block in turn, so it is emptied here, or the text of
            // the previous block would run into this one.
            block = DocBlock{};
            block.page = page;
            block.line = number;
            // Reading a word skips the blanks after the backticks and stops at the next one. A
            // bare fence leaves the language empty.
            std::istringstream info(line.substr(fence));
            info >> block.language;
            open = fence;
        } else if (open != 0 && fence >= open && line.find_first_not_of('`') == std::string::npos) {
            // A closing fence is at least as long as the opening one and holds nothing but
            // backticks. Inside a block opened with four, a line of three is text, and so is a
            // fence followed by a word or a blank.
            blocks.push_back(block);
            open = 0;
        } else if (open != 0) {
            // getline removes the line end, and it is put back because openings in the table may
            // span lines and contain "\n".
            block.text += line + "\n";
        }
    }
    // A block still open at the end of the page is not in the result. The failure does not stop
    // the test, and block.line still holds the line of its opening fence.
    EXPECT_EQ(open, 0u) << page << ": the block at line " << block.line << " is never closed";
    return blocks;
}

DocBlock docBlock(const std::string& page, const std::string& language, const std::string& opening) {
    // The opening has to equal the table's text exactly; a shorter or longer start of the same
    // block is refused here, even though the page search below would accept it.
    const auto listed = std::find_if(kBlocks.begin(), kBlocks.end(), [&](const ListedBlock& b) {
        return page == b.page && language == b.language && opening == b.opening;
    });
    if (listed == kBlocks.end()) {
        // ADD_FAILURE marks the test as failed but lets it go on, so the caller receives an empty
        // block and must cope with that.
        ADD_FAILURE() << page << ": the " << language << " block starting with " << opening
                      << " is not listed in tests/support/docblocks.cpp";
        return {};
    }
    // The first match in page order wins, so an opening must be long enough to tell blocks apart.
    // Two sh blocks of README.md both start with "cmake -S . -B build && cmake --build build
    // --target pelgen" and differ only after it.
    for (const DocBlock& block : codeBlocks(page)) {
        if (block.language == language && startsWith(block.text, opening)) return block;
    }
    // Reached when the table has the entry but the page no longer does, for example after the
    // first line of the block was edited.
    ADD_FAILURE() << page << " has no " << language << " block starting with " << opening;
    return {};
}
