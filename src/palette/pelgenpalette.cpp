// SPDX-License-Identifier: MIT
// pelgen-palette: a picture's colours against the palette a program draws
// with.
//
//   pelgen-palette show <picture>
//   pelgen-palette check <picture> <palette>
//   pelgen-palette remap [--nearest | --dither | --ordered] [--transparent <index>] [--pad]
//                        <picture> <palette> <out.bmp>
//   pelgen-palette export [--format <format>] [--order shifted | index] <palette-or-picture> <out.c> <root>
//   pelgen-palette make [--colours <n>] [--keep <index>=<RRGGBB>]... [--transparent <index>] [--format <format>]
//                       [--like <palette>] [--nearest | --dither | --ordered] <picture>... <out.gpl|.pal|.hex>
//   pelgen-palette view [--text] [--width <columns>] [--nearest | --dither | --ordered] [--transparent <index>]
//                       [--frame <n>] [--png <out.png> [--scale <n>]] <picture-or-C-file> [<palette>]
//   pelgen-palette frames [--size <w>x<h> [--spacing <px>] [--margin <px>] [--count <n>]]
//                         [--nearest | --dither | --ordered] [--transparent <index>] [--pad]
//                         <sheet|gif|aseprite> <palette|own> <out-folder>
//   pelgen-palette --version
//   pelgen-palette --help
//
// A picture is a PNG or a BMP of any kind, a GIF or an Aseprite file, told
// apart by its content; one of several frames is taken whole by show,
// check, make and view (a frame of it), and refused where one picture is
// written (remap, prepare). Exit
// status 0 on success; 1 when the colours do not match or the picture is
// refused; 2 for a usage error, or a file that cannot be read, parsed or
// written. It never changes any of its input files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/output.h"
#include "files/startup.h"
#include "frames/aseprite.h"
#include "frames/frames.h"
#include "frames/gif.h"
#include "palette/cfile.h"
#include "palette/commands.h"
#include "palette/export.h"
#include "palette/framesout.h"
#include "palette/make.h"
#include "palette/palettefile.h"
#include "palette/shipped.h"
#include "palette/terminal.h"
#include "palette/view.h"
#include "palette/viewoptions.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "picture/pngwrite.h"
#include "text/printable.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#ifndef PELGEN_VERSION
#define PELGEN_VERSION "unknown"
#endif

namespace {

constexpr int kMatch = 0;
constexpr int kMismatch = 1;  // also: the picture is refused
constexpr int kTrouble = 2;   // usage, or a file that cannot be read or written

// The largest picture read (kMaxPixels) at its largest: a 16-bit RGBA PNG
// of noise, which does not compress (8 bytes a pixel), with room for its
// chunks and zlib's blocks; reading stops rather than filling memory with
// whatever file was named.
constexpr std::size_t kMaxFileSize = (kMaxPixels * 8) + (16u << 20);

const char kUsage[] =
    "usage: pelgen-palette show <picture>\n"
    "       pelgen-palette check <picture> <palette>\n"
    "       pelgen-palette remap [--nearest | --dither | --ordered] [--transparent <index>] [--pad]\n"
    "                            <picture> <palette> <out.bmp>\n"
    "       pelgen-palette export [--format rgb888|vga6|rgb565|bgr555|rgb444] [--order shifted|index]\n"
    "                             <palette-or-picture> <out.c> <root>\n"
    "       pelgen-palette make [--colours <n>] [--keep <index>=<RRGGBB>]... [--transparent <index>]\n"
    "                           [--format rgb888|vga6|rgb565|bgr555|rgb444] [--like <palette>]\n"
    "                           [--nearest | --dither | --ordered] <picture>... <out.gpl|.pal|.hex>\n"
    "       pelgen-palette view [--text] [--width <columns>] [--nearest | --dither | --ordered] [--transparent <index>]\n"
    "                           [--frame <n>] [--png <out.png> [--scale <n>]] <picture-or-C-file> [<palette>]\n"
    "       pelgen-palette frames [--size <w>x<h> [--spacing <px>] [--margin <px>] [--count <n>]]\n"
    "                             [--nearest | --dither | --ordered] [--transparent <index>] [--pad]\n"
    "                             <sheet|gif|aseprite> <palette|own> <out-folder>\n"
    "       pelgen-palette --version\n"
    "       pelgen-palette --help\n"
    "A picture is a PNG, a BMP, a GIF or an Aseprite file; show, check, make and view take every frame of one.\n"
    "A palette is a GIMP .gpl, a JASC-PAL .pal, a .hex (RRGGBB or #RRGGBB a line),\n"
    "an indexed picture's colour table, or a palette shipped with pelgen by name (vga, cga);\n"
    "remap also takes own: the picture's own colours.\n";

// Prints each line of a message after the program's name. The names and
// file contents in it reach the terminal without a control character.
void tell(const std::string& message) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = message.find('\n', start);
        std::fprintf(stderr, "pelgen-palette: %s\n", printable(message.substr(start, end - start)).c_str());
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

int trouble(const std::string& message) {
    tell(message);
    return kTrouble;
}

// A result meant for standard output, which was closed when the program
// started: refused before any work, rather than written to nowhere.
bool standardOutputLost() { return standardDescriptorWasClosed(1); }
int standardOutputClosed() { return trouble("can not write standard output: " + std::string(std::strerror(EBADF))); }

// Where the lines that accompany an output go: standard output, unless the
// output itself goes there.
std::FILE* saysTo(const std::string& outName) { return outputIsStandardOutput(outName) ? stderr : stdout; }

// Prints a text that names files, a line at a time, with no control
// character from the names.
void print(std::FILE* to, const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::fprintf(to, "%s%s", printable(text.substr(start, end - start)).c_str(), end < text.size() ? "\n" : "");
        start = end + 1;
    }
}

// Reads a whole input, refusing at once anything that is not a file.
bool readInput(const std::string& name, std::string& bytes, std::vector<InputFile>& inputs, std::string& why) {
    InputFile input{name, {}};
    switch (readWholeFile(name.c_str(), kMaxFileSize, bytes, &input.identity)) {
    case kOpened:
        inputs.push_back(input);
        return true;
    case kOpenReadOnce:
        why = "can not read " + name + ": it is a pipe, FIFO or device, not a file";
        return false;
    case kReadTooLarge:
        why = name + " is larger than any picture pelgen-palette reads (" + std::to_string(kMaxFileSize) + " bytes)";
        return false;
    default:
        why = "can not read " + name + ": " + std::strerror(errno);
        return false;
    }
}

// 0 when read; otherwise the status to exit with, after printing why.
// `bytes`, when given, keeps the file's bytes.
int readFrames(const std::string& name, Frames& frames, std::vector<InputFile>& inputs, std::string* bytes = nullptr) {
    std::string read;
    std::string& kept = bytes != nullptr ? *bytes : read;
    std::string why;
    if (!readInput(name, kept, inputs, why)) return trouble(why);
    if (!decodeFrames(reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size(), frames, why)) {
        tell(name + " " + why);
        return kMismatch;
    }
    return 0;
}

// The same where one picture is read: a source of several frames is
// refused, naming what takes them.
int readPicture(const std::string& name, Picture& picture, std::vector<InputFile>& inputs, bool buildStep = false,
                std::string* bytes = nullptr) {
    Frames frames;
    if (const int status = readFrames(name, frames, inputs, bytes)) return status;
    if (frames.pictures.size() != 1) {
        tell(severalFrames(name, frames.pictures.size(), buildStep));
        return kMismatch;
    }
    picture = std::move(frames.pictures[0]);
    return 0;
}

// A palette shipped with pelgen, by its name; otherwise a palette file.
int readPaletteFile(const std::string& name, Palette& palette, std::vector<InputFile>& inputs) {
    std::string bytes;
    std::string why;
    const std::string shipped = shippedPaletteFile(name);
    const std::string& file = shipped.empty() ? name : shipped;
    if (!readInput(file, bytes, inputs, why) || !readPalette(file, bytes, palette, why)) {
        return trouble(why);
    }
    return 0;
}

// Writes the whole output, which must be none of the inputs; a failed
// write leaves whatever was there before.
int writeOutput(const std::string& name, const std::string& bytes, bool text, const std::vector<InputFile>& inputs) {
    const WriteResult result = writeWholeFile(name, bytes, text, inputs);
    switch (result.outcome) {
    case WriteOutcome::Written:
        return kMatch;
    case WriteOutcome::IsInput:
        return trouble(name + " is also an input; nothing was written");
    case WriteOutcome::Undecided:
        return trouble("can not tell whether " + name + " and " + result.input + " are one file: " +
                       std::strerror(result.error) + "; nothing was written");
    case WriteOutcome::NoReader:
        return trouble("can not write " + name + ": it is a FIFO that nobody reads");
    case WriteOutcome::Failed:
        break;
    }
    return trouble("can not write " + name + ": " + std::strerror(result.error));
}

bool swatchesWanted() {
    const char* noColor = std::getenv("NO_COLOR");
    return isatty(fileno(stdout)) != 0 && (noColor == nullptr || *noColor == '\0');
}

int show(const std::string& pictureName) {
    if (standardOutputLost()) return standardOutputClosed();
    Frames frames;
    std::vector<InputFile> inputs;
    if (const int status = readFrames(pictureName, frames, inputs)) return status;
    std::fputs(showFrames(pictureName, frames, swatchesWanted()).c_str(), stdout);
    return kMatch;
}

int check(const std::string& pictureName, const std::string& paletteName) {
    if (standardOutputLost()) return standardOutputClosed();
    Frames frames;
    Palette palette;
    std::vector<InputFile> inputs;
    if (const int status = readPaletteFile(paletteName, palette, inputs)) return status;
    if (const int status = readFrames(pictureName, frames, inputs)) return status;
    const std::string differences = checkFrames(pictureName, frames, paletteName, palette);
    print(stdout, differences);
    return differences.empty() ? kMatch : kMismatch;
}

// The palette word that stands for the picture's own colours.
constexpr char kOwn[] = "own";

int remap(const std::string& pictureName, const std::string& paletteName, const std::string& outName,
          const RemapRequest& request) {
    std::FILE* const says = saysTo(outName);
    if (says == stderr && standardOutputLost()) return standardOutputClosed();
    Picture picture;
    Palette palette;
    std::vector<InputFile> inputs;
    const bool own = paletteName == kOwn;
    if (!own) {
        if (const int status = readPaletteFile(paletteName, palette, inputs)) return status;
    }
    if (const int status = readPicture(pictureName, picture, inputs)) return status;
    Remapped remapped;
    std::string why;
    const bool done = own ? remapToOwn(pictureName, picture, request, remapped, why)
                          : remapPicture(pictureName, picture, paletteName, palette, request, remapped, why);
    if (!done) {
        tell(why);
        return kMismatch;
    }
    if (const int status = writeOutput(outName, remapped.bmp, false, inputs)) return status;
    if (!remapped.summary.empty()) print(says, remapped.summary + "\n");
    if (!remapped.warning.empty()) print(says, remapped.warning + "\n");
    if (!remapped.pelgenLimit.empty()) {
        print(says, outName + ": written, but pelgen will not convert it as it stands: " + remapped.pelgenLimit + "\n");
    }
    return kMatch;
}

int exportC(const std::string& sourceName, const std::string& outName, const std::string& root,
            const ExportRequest& request) {
    if (outputIsStandardOutput(outName) && standardOutputLost()) return standardOutputClosed();
    if (!validRoot(root)) return trouble("\"" + root + "\" would not make a C identifier PAL_" + root);
    Palette palette;
    std::vector<InputFile> inputs;
    if (const int status = readPaletteFile(sourceName, palette, inputs)) return status;
    return writeOutput(outName, exportPalette(sourceName, palette, root, request), true, inputs);
}

int version() {
    if (standardOutputLost()) return standardOutputClosed();
    std::printf("pelgen-palette %s\n", PELGEN_VERSION);
    if (pngSupported()) {
        std::printf("reads PNG (through libpng %s) and BMP\n", pngLibraryVersion());
    } else {
        std::printf("reads BMP; this build of pelgen-palette reads no PNG (it was built without libpng)\n");
    }
    if (gifSupported()) {
        std::printf("reads GIF (through giflib %s)\n", gifLibraryVersion());
    } else {
        std::printf("this build of pelgen-palette reads no GIF (it was built without giflib)\n");
    }
    if (asepriteCompressedSupported()) {
        std::printf("reads Aseprite (its compressed cels through zlib %s)\n", zlibLibraryVersion());
    } else {
        std::printf("reads Aseprite, but no compressed cels (it was built without zlib)\n");
    }
    return kMatch;
}

int usage() {
    std::fputs(kUsage, stderr);
    return kTrouble;
}

int help() {
    if (standardOutputLost()) return standardOutputClosed();
    std::fputs(kUsage, stdout);
    return kMatch;
}

// The commands people run, as the usage shows them. prepare is the build
// step's own and is not offered.
const char* const kCommands[] = {"show", "check", "remap", "export", "make", "view", "frames"};

// A known command given the wrong arguments gets the usage; any other word
// is named first, with the commands there are.
int wrongCommand(const std::string& command) {
    std::string names;
    bool known = command == "--version" || command == "--help" || command == "-h" || command == "prepare";
    for (const char* name : kCommands) {
        names += (names.empty() ? "" : ", ") + std::string(name);
        known = known || command == name;
    }
    if (!known) tell("no command \"" + command + "\"; the commands are " + names);
    return usage();
}


// Writes the view as a PNG: each pixel `scale` by `scale` (1 when not
// given), through the same whole-file write as every output.
int writeViewPng(const std::string& sourceName, const ViewWords& read, const ViewPixels& shown,
                 const std::vector<InputFile>& inputs) {
    Picture picture;
    std::string why;
    if (!viewAsPicture(sourceName, shown, read.scale == 0 ? 1 : read.scale, picture, why)) {
        tell(why);
        return kMismatch;
    }
    std::string bytes;
    if (!encodePng(picture, bytes, why)) return trouble("can not write " + read.png + ": " + why);
    return writeOutput(read.png, bytes, false, inputs);
}

// A picture, or the C file pelgen made, in the terminal; as digits
// elsewhere; as a PNG with --png.
int view(const std::vector<std::string>& words) {
    ViewWords read;
    std::string why;
    if (!readViewWords(words, read, why)) return why.empty() ? usage() : trouble(why);
    const bool png = !read.png.empty();
    if ((!png || outputIsStandardOutput(read.png)) && standardOutputLost()) return standardOutputClosed();
    if (png && !pngWritable(why)) return trouble("can not write " + read.png + ": " + why);
    const std::string& sourceName = read.names[0];
    const bool named = read.names.size() == 2;
    const std::string paletteName = named ? read.names[1] : "";
    if (!read.modeWord.empty() && !named) {
        return trouble(read.modeWord + " maps a picture's colours onto a palette: name one, as in pelgen-palette view " +
                       read.modeWord + " " + sourceName + " vga");
    }
    Palette palette;
    std::vector<InputFile> inputs;
    if (named) {
        if (const int status = readPaletteFile(paletteName, palette, inputs)) return status;
    }
    std::string bytes;
    if (!readInput(sourceName, bytes, inputs, why)) return trouble(why);
    ViewRequest request;
    if (!png) {
        ViewSurroundings surroundings;
        surroundings.noColor = std::getenv("NO_COLOR");
        surroundings.colorTerm = std::getenv("COLORTERM");
        surroundings.columns = std::getenv("COLUMNS");
        // Only a drawing asks the terminal (on Windows that sets the console up).
        const bool noColor = surroundings.noColor != nullptr && *surroundings.noColor != '\0';
        surroundings.terminal = !read.text && !noColor && colourTerminalOut();
        if (surroundings.terminal) surroundings.terminalColumns = terminalColumns();
        request = chooseView(read, surroundings);
    } else {
        request.transparent = read.transparent;
        request.mode = read.mode;
    }
    std::string shown;
    if (isCSource(sourceName, bytes)) {
        PelgenC source;
        if (!readPelgenC(sourceName, bytes, source, why)) return trouble(why);
        if (read.frameGiven) {
            return trouble("--frame picks a frame of an animation or a sprite sheet; " + sourceName +
                           " holds one picture");
        }
        if (!named) {
            return trouble(sourceName + " holds colour indices and no colours: name the palette they index, as in "
                           "pelgen-palette view " + sourceName + " vga");
        }
        if (!read.modeWord.empty()) {
            return trouble(sourceName + " holds colour indices, which " + read.modeWord +
                           " does not change: pelgen-palette view " + sourceName + " " + paletteName + " shows them");
        }
        if (png) return writeViewPng(sourceName, read, pelgenCPixels(source, palette, request.transparent), inputs);
        shown = viewPelgenC(source, palette, request);
    } else {
        Frames frames;
        if (!decodeFrames(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), frames, why)) {
            tell(sourceName + " " + why);
            return kMismatch;
        }
        const std::size_t count = frames.pictures.size();
        if (read.frame >= count) {
            return trouble(sourceName + " has " + (count == 1 ? std::string("1 frame") : std::to_string(count) + " frames") +
                           "; --frame takes " + (count == 1 ? std::string("0") : "0 to " + std::to_string(count - 1)));
        }
        const Picture& picture = frames.pictures[read.frame];
        const Palette* const onto = named ? &palette : nullptr;
        if (png) {
            ViewPixels pixels;
            if (!viewPixels(sourceName, picture, paletteName, onto, request, pixels, why)) {
                tell(why);
                return kMismatch;
            }
            return writeViewPng(sourceName, read, pixels, inputs);
        }
        if (!viewPicture(sourceName, picture, paletteName, onto, request, shown, why)) {
            tell(why);
            return kMismatch;
        }
    }
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    return kMatch;
}

// The options of remap (and of prepare, which also takes --remap): they
// may stand before, between or after the names. 0 when read; otherwise the
// status to exit with, after printing why.
struct RemapWords {
    RemapRequest request;
    bool remap = false;  // prepare: --remap (or --nearest, --dither, --ordered) given
    std::vector<std::string> names;
};
int readRemapWords(const std::string& command, const std::vector<std::string>& words, RemapWords& read) {
    bool modeGiven = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--nearest" || word == "--dither" || word == "--ordered" ||
            (word == "--remap" && command == "prepare")) {
            const MatchMode mode = word == "--nearest"  ? MatchMode::Nearest
                                   : word == "--dither" ? MatchMode::Dither
                                   : word == "--ordered" ? MatchMode::Ordered
                                                         : MatchMode::Exact;
            if (modeGiven && mode != read.request.mode) {
                return trouble(command == "prepare" ? "--remap, --nearest, --dither and --ordered can not be given together"
                                                    : "--nearest, --dither and --ordered can not be given together");
            }
            read.request.mode = mode;
            read.remap = true;
            modeGiven = true;
        } else if (word == "--transparent") {
            std::string why;
            if (!readTransparentIndex(i + 1 < words.size() ? words[++i] : "", read.request.transparent, why)) {
                return trouble(why);
            }
        } else if (word == "--pad") {
            read.request.pad = true;
        } else if (word.size() > 1 && word[0] == '-') {
            return trouble(command + " has no option " + word);
        } else {
            read.names.push_back(word);
        }
    }
    return read.names.size() == 3 ? 0 : usage();
}

int remapCommand(const std::vector<std::string>& words) {
    RemapWords read;
    if (const int status = readRemapWords("remap", words, read)) return status;
    return remap(read.names[0], read.names[1], read.names[2], read.request);
}

// The words of frames, and of prepare --frames, which takes the root too
// and --remap; the options may stand before, between or after the names.
// 0 when read; otherwise the status to exit with, after printing why.
struct FramesWords {
    FramesRequest request;
    bool cut = false;  // --size given: a sheet
    SheetCut sheet;
    std::string root;  // prepare: --frames <root>
    std::vector<std::string> names;
};

// The longest side of a cell, a spacing or a margin: a picture's most
// pixels in one row.
constexpr std::uint32_t kMaxCellSide = static_cast<std::uint32_t>(kMaxPixels);

// A whole number of at most `largest`, all digits; false otherwise.
bool wholeNumber(const std::string& text, std::uint32_t largest, std::uint32_t& value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long n = std::stoul(text);
    if (n > largest) return false;
    value = static_cast<std::uint32_t>(n);
    return true;
}

int readFramesWords(bool buildStep, const std::vector<std::string>& words, FramesWords& read) {
    // The texts name the command line's options, or CMake's.
    const auto word = [&](const char* option, const char* keyword) { return std::string(buildStep ? keyword : option); };
    bool modeGiven = false;
    bool countGiven = false, spacingGiven = false, marginGiven = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const bool present = i + 1 < words.size();
        if (w == "--nearest" || w == "--dither" || w == "--ordered" || (w == "--remap" && buildStep)) {
            const MatchMode mode = w == "--nearest"  ? MatchMode::Nearest
                                   : w == "--dither" ? MatchMode::Dither
                                   : w == "--ordered" ? MatchMode::Ordered
                                                      : MatchMode::Exact;
            if (modeGiven && mode != read.request.remap.mode) {
                return trouble(buildStep ? "--remap, --nearest, --dither and --ordered can not be given together"
                                         : "--nearest, --dither and --ordered can not be given together");
            }
            read.request.remap.mode = mode;
            read.request.byColour = true;
            modeGiven = true;
        } else if (w == "--transparent") {
            std::string why;
            if (!readTransparentIndex(present ? words[++i] : "", read.request.remap.transparent, why)) {
                return trouble(buildStep ? "TRANSPARENT takes a palette index from 0 to 15" : why);
            }
        } else if (w == "--pad") {
            read.request.remap.pad = true;
        } else if (w == "--size") {
            const std::string value = present ? words[++i] : "";
            const std::size_t x = value.find('x');
            if (x == std::string::npos || !wholeNumber(value.substr(0, x), kMaxCellSide, read.sheet.width) ||
                !wholeNumber(value.substr(x + 1), kMaxCellSide, read.sheet.height) || read.sheet.width == 0 ||
                read.sheet.height == 0) {
                return trouble(word("--size", "SHEET") + " takes a cell's size, <width>x<height>, each 1 to " +
                               std::to_string(kMaxCellSide) + (present ? ", not \"" + value + "\"" : ""));
            }
            read.cut = true;
        } else if (w == "--spacing" || w == "--margin" || w == "--count") {
            const bool count = w == "--count";
            const std::string name = w == "--spacing" ? word("--spacing", "SPACING")
                                     : w == "--margin" ? word("--margin", "MARGIN")
                                                       : word("--count", "COUNT");
            std::uint32_t& value = w == "--spacing" ? read.sheet.spacing : w == "--margin" ? read.sheet.margin : read.sheet.count;
            const std::string text = present ? words[++i] : "";
            const std::uint32_t largest = count ? static_cast<std::uint32_t>(kMaxFrames) : kMaxCellSide;
            if (!wholeNumber(text, largest, value) || (count && value == 0)) {
                return trouble(name + " takes " + (count ? "a number of cells" : "a number of pixels") + " from " +
                               (count ? "1" : "0") + " to " + std::to_string(largest) +
                               (present ? ", not \"" + text + "\"" : ""));
            }
            (w == "--spacing" ? spacingGiven : w == "--margin" ? marginGiven : countGiven) = true;
        } else if (w == "--frames" && buildStep) {
            read.root = present ? words[++i] : "";
            if (!validRoot(read.root) || read.root.empty()) {
                return trouble("\"" + read.root + "\" would not make the C identifiers PX_" + read.root + "_frames");
            }
        } else if (w.size() > 1 && w[0] == '-') {
            return trouble((buildStep ? "prepare" : "frames") + std::string(" has no option ") + w);
        } else {
            read.names.push_back(w);
        }
    }
    if ((spacingGiven || marginGiven || countGiven) && !read.cut) {
        const std::string given = spacingGiven ? word("--spacing", "SPACING")
                                  : marginGiven ? word("--margin", "MARGIN")
                                                : word("--count", "COUNT");
        return trouble(given + " cuts a sheet into cells, and needs " + word("--size <w>x<h>", "SHEET <w>x<h>"));
    }
    return read.names.size() == 3 ? 0 : usage();
}

// What a failed write of the set says: the file, the reason, and, half
// way through, which files had already taken their new bytes.
int setTrouble(const std::string& folder, const SetWriteResult& result) {
    switch (result.outcome) {
    case WriteOutcome::IsInput:
        return trouble(result.file + " is also an input; nothing was written");
    case WriteOutcome::Undecided:
        return trouble("can not tell whether " + result.file + " and " + result.input +
                       " are one file: " + std::strerror(result.error) + "; nothing was written");
    default:
        break;
    }
    if (result.file.empty()) return trouble("can not write into " + folder + ": " + std::strerror(result.error));
    std::string already;
    for (std::size_t i = 0; i < result.renamed.size(); ++i) {
        already += (i == 0 ? "" : i + 1 == result.renamed.size() ? " and " : ", ") + result.renamed[i];
    }
    return trouble("can not write " + result.file + ": " + std::strerror(result.error) +
                   (already.empty() ? "" : "; " + already + (result.renamed.size() == 1 ? " was" : " were") +
                                               " written already, the rest not"));
}

// Every frame of a sheet, a GIF or an Aseprite file as a 4-bit BMP that
// pelgen converts, and the tables of them: frames on the command line, a
// line for each frame on standard output; prepare --frames, the build
// step's, only warnings.
int framesCommand(bool buildStep, const std::vector<std::string>& words) {
    FramesWords read;
    if (const int status = readFramesWords(buildStep, words, read)) return status;
    read.request.remap.buildStep = buildStep;
    read.request.folder = read.names.size() == 3 ? read.names[2] : "";
    if (!buildStep && standardOutputLost()) return standardOutputClosed();
    const std::string& sourceName = read.names[0];
    const std::string& paletteName = read.names[1];
    const std::string& folder = read.names[2];
    const std::string root = buildStep ? read.root : rootOfSource(sourceName);
    if (buildStep && root.empty()) return usage();
    if (root.empty()) {
        return trouble(sourceName + " has no name before its first '.' to name its frames by; rename it");
    }
    const bool own = paletteName == kOwn;
    Palette palette;
    std::vector<InputFile> inputs;
    if (!own) {
        if (const int status = readPaletteFile(paletteName, palette, inputs)) return status;
    }
    Frames frames;
    if (const int status = readFrames(sourceName, frames, inputs)) return status;
    std::string why;
    if (read.cut) {
        if (frames.pictures.size() != 1) {
            tell(sourceName + " has " + std::to_string(frames.pictures.size()) + " frames of its own; " +
                 (buildStep ? "SHEET cuts one picture into cells, and FRAMES takes an animation's frames"
                            : "--size cuts one picture into cells, and without it frames takes an animation's"));
            return kMismatch;
        }
        const Picture sheet = std::move(frames.pictures[0]);
        if (!cutSheet(sheet, read.sheet, frames, why)) {
            tell(sourceName + " " + why);
            return kMismatch;
        }
    }
    FramesOutput out;
    if (!framesFiles(sourceName, frames, paletteName, own ? nullptr : &palette, root, read.request, out, why)) {
        tell(why);
        return kMismatch;
    }
    std::vector<OutputFile> files;
    for (std::size_t i = 0; i < out.names.size(); ++i) {
        files.push_back(OutputFile{out.names[i], std::move(out.bytes[i]), out.text[i]});
    }
    const SetWriteResult written = writeFileSet(folder, files, inputs);
    if (written.outcome != WriteOutcome::Written) return setTrouble(folder, written);
    std::string lines;
    if (!buildStep) {
        for (const std::string& line : out.frameLines) lines += line + "\n";
    }
    for (const std::string& warning : out.warnings) lines += warning + "\n";
    print(stdout, lines);
    return kMatch;
}

// The build step's picture for pelgen: the picture itself, byte for byte,
// when pelgen converts it as it stands and nothing is to change; otherwise
// a 4-bit BMP made from it. With a palette and no --remap, an indexed
// picture's every used index must already have the palette's colour (the
// artist's order is checked, not silently changed) and keeps its indices,
// and a truecolour picture is mapped by exact colour; --remap, --nearest
// --dither and --ordered map any picture onto the palette; `own` keeps its
// colours.
int prepareCommand(const std::vector<std::string>& words) {
    if (std::find(words.begin(), words.end(), "--frames") != words.end()) return framesCommand(true, words);
    RemapWords read;
    if (const int status = readRemapWords("prepare", words, read)) return status;
    read.request.buildStep = true;
    const std::string& pictureName = read.names[0];
    const std::string& paletteName = read.names[1];
    const std::string& outName = read.names[2];
    const bool own = paletteName == kOwn;
    Picture picture;
    Palette palette;
    std::vector<InputFile> inputs;
    if (!own) {
        if (const int status = readPaletteFile(paletteName, palette, inputs)) return status;
    }
    std::string bytes;
    std::string why;
    if (const int status = readPicture(pictureName, picture, inputs, true, &bytes)) return status;
    const bool checkOrder = !own && !read.remap && picture.indexed;
    if (checkOrder) {
        const std::string differences = checkPicture(pictureName, picture, paletteName, palette);
        if (!differences.empty()) {
            print(saysTo(outName), differences);
            return kMismatch;
        }
    }
    if (picture.pelgenReadsAsIs && !read.remap && picture.width % 2 == 0) {
        return writeOutput(outName, bytes, false, inputs);
    }
    Remapped remapped;
    bool done = false;
    if (own) {
        done = remapToOwn(pictureName, picture, read.request, remapped, why);
    } else if (checkOrder) {
        done = keepIndices(pictureName, picture, palette, read.request, remapped, why);
    } else {
        done = remapPicture(pictureName, picture, paletteName, palette, read.request, remapped, why);
    }
    if (!done) {
        tell(why);
        return kMismatch;
    }
    // pelgen would refuse it in its own words, which know nothing of PAD:
    // refused here, once every other reason has been told, before anything
    // is written.
    if (picture.width % 2 != 0 && !read.request.pad) {
        tell(pictureName + " has an odd width (" + std::to_string(picture.width) +
             "), which pelgen does not convert; PAD adds a column");
        return kMismatch;
    }
    if (const int status = writeOutput(outName, remapped.bmp, false, inputs)) return status;
    // pelgen-run passes it on to the build log, which shows nothing else of
    // a step that went well.
    if (!remapped.warning.empty()) print(saysTo(outName), remapped.warning + "\n");
    return kMatch;
}

// export's options, before, between or after the names, each once.
int exportCommand(const std::vector<std::string>& words) {
    ExportRequest request;
    bool formatGiven = false;
    bool orderGiven = false;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--format" || word == "--order") {
            const bool format = word == "--format";
            bool& given = format ? formatGiven : orderGiven;
            if (given) return trouble("export takes " + word + " once");
            given = true;
            const bool present = i + 1 < words.size();
            const std::string value = present ? words[++i] : "";
            const bool known = format ? exportFormatNamed(value, request.format) : exportOrderNamed(value, request.order);
            if (!known) {
                return trouble(word + " takes one of " + (format ? exportFormatNames() : exportOrderNames()) +
                               (present ? ", not \"" + value + "\"" : ""));
            }
        } else if (word.size() > 1 && word[0] == '-') {
            return trouble("export has no option " + word);
        } else {
            names.push_back(word);
        }
    }
    if (names.size() != 3) return usage();
    return exportC(names[0], names[1], names[2], request);
}

// A palette made for the pictures, written as a palette file; a line for
// each picture says what it does to it, and a last one what was written.
int makeCommand(const std::vector<std::string>& words) {
    MakeWords read;
    std::string why;
    if (!readMakeWords(words, read, why)) return trouble(why);
    std::FILE* const says = saysTo(read.out);
    if (says == stderr && standardOutputLost()) return standardOutputClosed();
    std::vector<InputFile> inputs;
    Palette like{};
    if (!read.like.empty()) {
        if (const int status = readPaletteFile(read.like, like, inputs)) return status;
        read.request.like = &like;
    }
    if (!checkMakeRequest(read.request, why)) return trouble(why);
    // Each picture's colours for its own line, and all of them together
    // for the palette.
    ColourCounts all;
    std::vector<ColourCounts> each(read.pictures.size());
    for (std::size_t i = 0; i < read.pictures.size(); ++i) {
        Frames frames;
        if (const int status = readFrames(read.pictures[i], frames, inputs)) return status;
        for (const Picture& frame : frames.pictures) {
            each[i].add(frame);
            all.add(frame);
        }
    }
    const MadePalette made = makePalette(all, read.request);
    std::string lines;
    for (std::size_t i = 0; i < read.pictures.size(); ++i) {
        lines += madeLine(read.pictures[i], each[i], made, read.request.transparent) + "\n";
    }
    lines += madeTotal(read.out, made, read.pictures.size()) + "\n";
    // The same bytes on every system: the file says its own line ends.
    if (const int status = writeOutput(read.out, madeFile(read, made), false, inputs)) return status;
    print(says, lines);
    return kMatch;
}

int run(int argc, char* argv[]) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if ((command == "--help" || command == "-h") && argc == 2) return help();
    if (command == "--version" && argc == 2) return version();
    // A command asked for its help (pelgen-palette remap --help) gets the usage.
    const bool known = command == "show" || command == "check" || command == "remap" || command == "export" ||
                       command == "make" || command == "view" || command == "frames";
    for (int i = 2; known && i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return help();
    }
    if (command == "show" && argc == 3) return show(argv[2]);
    if (command == "check" && argc == 4) return check(argv[2], argv[3]);
    if (command == "remap") return remapCommand(std::vector<std::string>(argv + 2, argv + argc));
    if (command == "prepare") return prepareCommand(std::vector<std::string>(argv + 2, argv + argc));
    if (command == "export") return exportCommand(std::vector<std::string>(argv + 2, argv + argc));
    if (command == "make") return makeCommand(std::vector<std::string>(argv + 2, argv + argc));
    if (command == "view") return view(std::vector<std::string>(argv + 2, argv + argc));
    if (command == "frames") return framesCommand(false, std::vector<std::string>(argv + 2, argv + argc));
    return wrongCommand(command);
}

}  // namespace

int main(int argc, char* argv[]) {
    prepareProcess();
    const int status = run(argc, argv);
    // A listing that did not reach its reader (a closed pipe, a full disk)
    // is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int why = errno;
        std::fprintf(stderr, "pelgen-palette: can not write standard output: %s\n", std::strerror(why));
        return kTrouble;
    }
    return status;
}
