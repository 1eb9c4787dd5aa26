// SPDX-License-Identifier: MIT
// pelgen-palette make: a palette made for a set of pictures. Here the
// command line becomes a request, and the made palette becomes the file
// and the lines that say what it does to each picture; reading the
// pictures and writing the file are the program's main's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "colour/quantise.h"
#include "palette/palettefile.h"

typedef struct tagMakeWords {
    MakeRequest request;                // request.like left unset: the program reads that palette
    std::string like;                   // --like <palette>; "" when not given
    std::vector<std::string> pictures;  // in the order given
    std::string out;                    // the palette file to write
    PaletteFileKind kind = PaletteFileKind::Gimp;  // as out's extension says
} MakeWords;

// Reads the words after `make`; the options may stand before, between or
// after the names, the last name being the output. False with the one-line
// reason for anything the request can not be made of: no picture, a bad or
// repeated option, an index at or beyond --colours, two --keep at one
// index, a kept colour the --format does not hold (naming the nearest it
// does), an output that is not .gpl, .pal or .hex.
bool readMakeWords(const std::vector<std::string>& words, MakeWords& read, std::string& why);

// What the made palette does to one picture, mapped onto it as remap
// --nearest maps it (the transparent entry left out):
//   "title.png: 412 colours; 390 pixels change colour under --nearest; the
//   largest change is #1E3C1E -> #203820"
//   "sprite.png: 7 colours; no pixel changes colour under --nearest"
// The count is of the picture's distinct opaque colours; the largest change
// is the one of the largest CIEDE2000 difference, the lowest colour on a tie.
std::string madeLine(const std::string& pictureName, const ColourCounts& counts, const MadePalette& made,
                     int transparent);

// The last line: the output, its colours and how many of them are spare.
//   "game.gpl: 16 colours for 3 pictures; 2 entries are spare (black)"
std::string madeTotal(const std::string& outName, const MadePalette& made, std::size_t pictures);

// The file's bytes, of the kind the output's extension says. A GIMP
// palette is named after the output and names the pictures it was made
// for (their base names, sorted), so that the file is the same whatever
// the order or the folders they were given in.
std::string madeFile(const MakeWords& read, const MadePalette& made);
