// SPDX-License-Identifier: MIT
// The documentation's code blocks, so that what README.md and the guides in
// docs/ show is what the tests compile and run. Every fenced sh, cmake and
// make block of those pages is listed in docblocks.cpp with what runs it;
// a test takes a block by its page, language and first line, and a block
// that is not listed cannot be taken.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One fenced block of a page.
struct DocBlock {
    std::string page;      // relative to the source folder: "README.md", "docs/palettes.md"
    std::size_t line = 0;  // of the opening fence, from 1
    std::string language;  // the info string's first word: "sh", "cmake", ...
    std::string text;      // what is between the fences, each line ended with '\n'
};

// What runs a listed block.
enum class RunBy {
    Test,         // the test named, as typed
    TestCommand,  // scripts/test.sh or .ci/run, command for command
    ByHand,       // a benchmark: its figures are measured by hand
};

struct ListedBlock {
    const char* page;
    const char* language;
    const char* opening;  // the block's text starts with this
    RunBy runBy;
    const char* by;       // the test, or why
};

// Every listed block.
const std::vector<ListedBlock>& listedBlocks();

// The pages: README.md and every docs/*.md, relative to the source folder.
std::vector<std::string> documentationPages();

// Every fenced block of a page, in order.
std::vector<DocBlock> codeBlocks(const std::string& page);

// The listed block of this page and language whose text starts with
// `opening` (a failure, and an empty block, when there is none).
DocBlock docBlock(const std::string& page, const std::string& language, const std::string& opening);
