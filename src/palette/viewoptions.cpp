// SPDX-License-Identifier: MIT
#include "palette/viewoptions.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "palette/commands.h"

namespace {

// A decimal number of at most `largest`, all digits; false when it is not one.
bool decimal(const char* text, std::uint32_t largest, std::uint32_t& value) {
    // An empty word is refused here, since the loop below would otherwise pass it as 0.
    if (text == nullptr || *text == '\0') return false;
    std::uint64_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + static_cast<std::uint64_t>(*p - '0');
        // Checked after each digit, so n is at most a 32-bit limit before the next multiplication
        // and can not wrap in 64 bits: 4294967296 is refused, not read as 0.
        if (n > largest) return false;
    }
    value = static_cast<std::uint32_t>(n);
    return true;
}

// A width: 1 to kMaxViewColumns; 0 when it is none.
std::uint32_t columnsOf(const char* text) {
    std::uint32_t value = 0;
    // "0" passes decimal but comes out as 0 too, so a caller has one value to test for a missing,
    // malformed, zero or too large width.
    return decimal(text, kMaxViewColumns, value) ? value : 0;
}

bool set(const char* value) { return value != nullptr && *value != '\0'; }

// The options that map a picture's colours onto the palette, as remap's
// of the same names do.
struct ModeWord {
    const char* word;
    MatchMode mode;
};
// Both the parser's lookup and modeWordList walk this table, so an entry added here is accepted
// and named in the error text alike.
const ModeWord kModeWords[] = {
    {"--nearest", MatchMode::Nearest},
    {"--dither", MatchMode::Dither},
    {"--ordered", MatchMode::Ordered},
};

// "--nearest and --dither", "--a, --b and --c": every mode word.
std::string modeWordList() {
    std::string list;
    const std::size_t count = sizeof kModeWords / sizeof kModeWords[0];
    for (std::size_t i = 0; i < count; ++i) {
        // The first word takes no separator and the last takes " and ": three entries give
        // "--nearest, --dither and --ordered".
        list += (i == 0 ? "" : i + 1 == count ? " and " : ", ") + std::string(kModeWords[i].word);
    }
    return list;
}

}  // namespace

bool readViewWords(const std::vector<std::string>& words, ViewWords& read, std::string& why) {
    // Starting from the defaults matters because the checks below take 0 and "" to mean that an
    // option was not given.
    read = ViewWords{};
    why.clear();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--text") {
            read.text = true;
        } else if (word == "--width") {
            // The next word is consumed as the value whatever it looks like, so "--width --text"
            // fails here instead of turning on text.
            read.width = i + 1 < words.size() ? columnsOf(words[++i].c_str()) : 0;
            if (read.width == 0) {
                why = "--width takes a number of columns from 1 to " + std::to_string(kMaxViewColumns);
                return false;
            }
        } else if (word == "--transparent") {
            if (!readTransparentIndex(i + 1 < words.size() ? words[++i] : "", read.transparent, why)) return false;
        } else if (word == "--png") {
            read.png = i + 1 < words.size() ? words[++i] : "";
            if (read.png.empty()) {
                why = "--png takes the name of the PNG file to write";
                return false;
            }
        } else if (word == "--frame") {
            // Whether the source has that frame is known once it is read.
            if (i + 1 >= words.size() || !decimal(words[++i].c_str(), 0xFFFFFFFFu, read.frame)) {
                why = "--frame takes the number of a frame, from 0";
                return false;
            }
            // Frame 0 is a valid choice and also the default, so only this flag tells the two
            // apart.
            read.frameGiven = true;
        } else if (word == "--scale") {
            if (i + 1 >= words.size() || !decimal(words[++i].c_str(), kMaxViewScale, read.scale) || read.scale == 0) {
                why = "--scale takes a number from 1 to " + std::to_string(kMaxViewScale);
                return false;
            }
        } else if (const ModeWord* mode = std::find_if(std::begin(kModeWords), std::end(kModeWords),
                                                       [&](const ModeWord& m) { return word == m.word; });
                   mode != std::end(kModeWords)) {
            // Repeating one mode is accepted; only two different ones clash. The modeWord test
            // lets the first mode word through, as it differs from the default Exact.
            if (!read.modeWord.empty() && read.mode != mode->mode) {
                why = modeWordList() + " can not be given together";
                return false;
            }
            read.mode = mode->mode;
            read.modeWord = mode->word;
        } else if (word.size() > 1 && word[0] == '-') {
            why = "view has no option " + word;
            return false;
        } else {
            // A lone "-" also lands here, since only longer words starting with a dash count as
            // options.
            read.names.push_back(word);
        }
    }
    // Pairs are checked after the loop because the options may come in any order.
    if (!read.png.empty() && (read.text || read.width != 0)) {
        why = std::string("--png and ") + (read.text ? "--text" : "--width") + " can not be given together";
        return false;
    }
    if (read.scale != 0 && read.png.empty()) {
        why = "--scale sizes the pixels of a PNG, and needs --png <out.png>";
        return false;
    }
    // A wrong number of names sets no reason, which is how the caller knows a usage error.
    return read.names.size() == 1 || read.names.size() == 2;
}

ViewRequest chooseView(const ViewWords& words, const ViewSurroundings& surroundings) {
    ViewRequest request;
    request.text = words.text || !surroundings.terminal || set(surroundings.noColor);
    request.transparent = words.transparent;
    request.mode = words.mode;
    // The comparison is exact and case-sensitive, so "TrueColor" gets 256 colours.
    const bool direct = surroundings.colorTerm != nullptr &&
                        (std::strcmp(surroundings.colorTerm, "truecolor") == 0 ||
                         std::strcmp(surroundings.colorTerm, "24bit") == 0);
    request.colors = direct ? TerminalColors::Direct24 : TerminalColors::Xterm256;
    request.columns = words.width;
    // Each source is tried only while the width is still 0; a COLUMNS of "70000" or "wide" counts
    // as none and falls through to the terminal's width.
    if (request.columns == 0) request.columns = columnsOf(surroundings.columns);
    if (request.columns == 0) request.columns = surroundings.terminalColumns;
    if (request.columns == 0) request.columns = kFallbackColumns;
    return request;
}
