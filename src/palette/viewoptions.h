// SPDX-License-Identifier: MIT
// The command line of `pelgen-palette view` and what the surroundings say
// about the output: whether it is a terminal, how wide, with what colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "palette/view.h"

// The widest --width taken; no terminal is wider.
inline constexpr std::uint32_t kMaxViewColumns = 65535;

// The width taken when neither --width, COLUMNS nor the terminal says one.
inline constexpr std::uint32_t kFallbackColumns = 80;

typedef struct tagViewWords {
    bool text = false;          // --text
    std::uint32_t width = 0;    // --width <columns>; 0 when not given
    int transparent = -1;       // --transparent <index>; -1 when not given
    MatchMode mode = MatchMode::Exact;  // --nearest, --dither, --ordered: as remap maps colours onto the palette
    std::string modeWord;       // the option that gave the mode, for the texts; "" when none was given
    std::string png;            // --png <out.png>; "" when not given
    std::uint32_t scale = 0;    // --scale <n>, 1 to kMaxViewScale; 0 when not given
    std::uint32_t frame = 0;    // --frame <n>: the frame drawn, from 0
    bool frameGiven = false;
    std::vector<std::string> names;  // the picture or C file, and the palette when one is named
} ViewWords;

// Reads the words after `view`; the options may stand before, between or
// after the names. False with the reason for a bad option or a pair that
// does not go together (two mapping modes, --png with --text or --width,
// --scale without --png), or with an empty reason when the names are not
// one or two (a usage error).
bool readViewWords(const std::vector<std::string>& words, ViewWords& read, std::string& why);

typedef struct tagViewSurroundings {
    bool terminal = false;               // standard output is a terminal
    const char* noColor = nullptr;       // NO_COLOR
    const char* colorTerm = nullptr;     // COLORTERM
    const char* columns = nullptr;       // COLUMNS
    std::uint32_t terminalColumns = 0;   // the terminal's own width; 0 when unknown
} ViewSurroundings;

// How to show it: digits with --text, into anything but a terminal, or
// when NO_COLOR is set (not empty); otherwise half blocks, in 24-bit
// colour where COLORTERM is truecolor or 24bit and in xterm's 256 colours
// elsewhere, at most --width columns wide, else COLUMNS, else the
// terminal's own width, else kFallbackColumns. The mapping mode and
// --transparent as given.
ViewRequest chooseView(const ViewWords& words, const ViewSurroundings& surroundings);
