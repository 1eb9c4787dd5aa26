// SPDX-License-Identifier: MIT
// The commands of pelgen-palette, on what has been read: each returns
// the text to print, or the bytes to write, and leaves all file handling to
// the program's main.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "palette/palettefile.h"
#include "picture/picture.h"

// "1 pixel", "2 pixels": a count as the texts give it.
std::string pixels(std::uint64_t count);

// An indexed picture: its colour table, a line an entry (index, #RRGGBB,
// how many pixels use it, with a 24-bit colour swatch when `swatches` is
// set), then a line for each index that pixels use beyond the table. A
// truecolour picture: its distinct colours, most used first, and past the
// first 64 a line for the rest and the total.
std::string showPicture(const Picture& picture, bool swatches);

// One line for every colour the picture uses that the palette does not
// have where the picture needs it: for an indexed picture, every used index
// whose colour differs from the palette's colour of that index or lies
// beyond either's colours; for a truecolour picture, every colour that is
// not in the palette at all. Empty when every used colour matches. When an
// indexed picture's every used colour is in the palette, only at other
// indices, a last line says so and names remap (REMAP in CMake).
std::string checkPicture(const std::string& pictureName, const Picture& picture, const std::string& paletteName,
                         const Palette& palette);

enum class MatchMode {
    Exact,    // every colour must be in the palette
    Nearest,  // each colour becomes the palette's nearest (CIEDE2000)
    Dither,   // Floyd-Steinberg onto the palette
    Ordered,  // an 8x8 Bayer pattern over each colour's plan of entries
};

typedef struct tagRemapRequest {
    MatchMode mode = MatchMode::Exact;
    int transparent = -1;  // the palette entry transparent pixels become; -1: none given
    bool buildStep = false;  // texts name pelgen_add_bitmap's options, not the command line's
    // --pad: a picture of odd width gets one column on the right in the
    // `transparent` entry (0 when none is given), so that pelgen converts it.
    bool pad = false;
} RemapRequest;

// The value of --transparent, as remap, prepare and view take it: one or two
// decimal digits, 0 to 15. False with the reason otherwise.
bool readTransparentIndex(const std::string& value, int& index, std::string& why);

typedef struct tagRemapped {
    std::string bmp;          // the 4-bit BMP
    std::string summary;      // what --nearest changed, a line that names the picture; or ""
    // "<picture>: warning: ...": a colour (--nearest) or a block of pixels
    // (--dither, --ordered) that came out far from its own colour
    // (colour/moves.h); or "".
    std::string warning;
    // Why pelgen would not convert the BMP as it stands ("it has an odd
    // width (7), which pelgen does not convert; --pad adds a column"); or "".
    std::string pelgenLimit;
} Remapped;

// Whether every transparent pixel has an index to become: true when the
// picture has none or request.transparent names one; otherwise false with
// the reason, which names the picture and --transparent.
bool transparencyPlaced(const std::string& pictureName, const Picture& picture, const RemapRequest& request,
                        std::string& why);

// The picture's own colours as a palette, and the index each pixel gets in
// it, for `remap ... own`: an indexed picture with at most 16 table entries
// keeps its table and indices; with a larger table, the entries used, in
// index order; a truecolour picture, its colours in the order they first
// appear (top row first). Transparent pixels take `transparent`, which no
// other colour then shares. False with the reason when more than 16 are
// needed, or a pixel's index lies beyond the table.
bool ownPalette(const std::string& pictureName, const Picture& picture, int transparent, Palette& palette,
                std::vector<std::uint8_t>& indices, std::string& why, bool buildStep = false);

// The picture onto `palette` as a 4-bit BMP (40-byte info header,
// bottom-up, the palette's 16 entries as its table). False with the reason
// (nothing to write) when a colour is missing in exact mode, or transparent
// pixels have no index to become.
bool remapPicture(const std::string& pictureName, const Picture& picture, const std::string& paletteName,
                  const Palette& palette, const RemapRequest& request, Remapped& out, std::string& why);

// An indexed picture whose every used index already has the palette's
// colour (checkPicture found nothing) as a 4-bit BMP with the palette's
// table and the picture's own indices; transparent pixels take
// request.transparent.
bool keepIndices(const std::string& pictureName, const Picture& picture, const Palette& palette,
                 const RemapRequest& request, Remapped& out, std::string& why);

// The picture onto a palette made for it (by makePalette): as remapPicture
// for --nearest and --ordered; --dither dithers onto the entries opaque
// pixels may take and refines that against the view from a distance.
bool remapToMade(const std::string& pictureName, const Picture& picture, const Palette& made,
                 const RemapRequest& request, Remapped& out, std::string& why);

// Why pelgen would refuse a picture of this size as it stands; "" when it
// converts it. An odd width names the option that pads it (--pad, or PAD
// for the build step).
std::string pelgenLimit(std::uint32_t width, std::uint32_t height, bool buildStep);

// What every mapping ends in: the BMP of the picture's mapped indices (one
// a pixel, top row first) and pelgen's limit for it. With request.pad a
// picture of odd width gets a column on the right in request.transparent's
// entry (0 without one), since pelgen converts even widths alone.
void finishRemap(const Picture& picture, const Palette& palette, const std::vector<std::uint8_t>& indices,
                 const RemapRequest& request, Remapped& out);

// The same onto the picture's own colours (see ownPalette).
bool remapToOwn(const std::string& pictureName, const Picture& picture, const RemapRequest& request, Remapped& out,
                std::string& why);

// Whether a root makes valid identifiers after PAL_: letters, digits, '_'.
bool validRoot(const std::string& root);
