// SPDX-License-Identifier: MIT
// Looking at a picture, or at the indices of a C file pelgen wrote: drawn
// with half blocks in colour for a terminal, as one hexadecimal digit a
// pixel for a file, a pipe or a review, or as a picture to write. With a
// palette, a picture is shown as remap would give it: what the target
// shows. Everything here works on values already read and returns the
// text to print or the picture to write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "palette/cfile.h"
#include "palette/commands.h"
#include "palette/palettefile.h"
#include "palette/viewscale.h"
#include "picture/picture.h"

// The colours a terminal takes: 24-bit ones, or only the 256 of xterm's
// table, of which its 6 by 6 by 6 cube (16-231) and its grey ramp
// (232-255) are used: the first 16 are whatever the terminal makes them.
enum class TerminalColors {
    Xterm256,
    Direct24,
};

typedef struct tagViewRequest {
    bool text = false;  // hexadecimal digits rather than half blocks
    TerminalColors colors = TerminalColors::Direct24;
    std::uint32_t columns = 80;  // the drawing's widest, in character cells
    int transparent = -1;        // --transparent: the index transparent pixels take; -1: none given
    // With a palette, how a picture's colours become its entries, as in
    // remap: Exact (no option given) keeps an indexed picture's indices.
    MatchMode mode = MatchMode::Exact;
} ViewRequest;

// The picture in character cells, a line for every two pixel rows: an
// upper half block (U+2580) whose foreground is the top pixel and whose
// background is the bottom one. A transparent half takes the terminal's own
// background: a transparent top over an opaque bottom is a lower half block
// (U+2584) in the bottom's colour, and a last odd row has only its top
// halves. A colour changes only where the cell before had another; every
// line ends by resetting the colours. Wider than `columns`, the picture is
// scaled down, both ways alike, each drawn pixel the average of its share
// (see scaledDown); it is never scaled up.
std::string halfBlocks(const ViewPixels& pixels, TerminalColors colors, std::uint32_t columns);

// The entry of xterm's 256 colours, of its cube (16 + 36 r + 6 g + b, the
// levels 0, 95, 135, 175, 215, 255) and its grey ramp (232 + n: 8 + 10 n),
// nearest to `color` as the eye sees it: by the colour difference every
// mapping onto a palette uses (CIEDE2000), the lowest entry of two as near.
std::uint8_t xtermEntry(const RGBColor& color);

// The colour of such an entry, 16 to 255 (black below).
RGBColor xtermColor(std::uint8_t entry);

// A line a pixel row, top row first, one digit a pixel: its index, 0-9 and
// A-F.
std::string hexDigits(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& indices);

// The 4-bit index of each pixel, as pelgen gets the picture: an indexed
// picture of at most 16 table entries keeps its indices (one that lies
// beyond the table but below 16 included); any other picture takes those
// `remap <picture> own` gives it (see ownPalette), `transparent` as
// --transparent. With `placeTransparent`, transparent pixels need
// `transparent` (as remap refuses them without it) and take it; otherwise
// their entries are 0, for a drawing that does not show them. False with
// the reason: transparent pixels and no index for them, an index of 16 or
// more beyond the table, more colours than 4-bit indices hold.
bool pictureIndices(const std::string& name, const Picture& picture, int transparent, bool placeTransparent,
                    std::vector<std::uint8_t>& indices, std::string& why);

// The indices view shows of a picture, in its digits and, through a
// palette, in its colours. Without a palette, or for an indexed picture
// with a palette and no mapping mode, those of pictureIndices. Otherwise
// (a truecolour picture with a palette, or any picture with a mapping
// mode) the indices `remap` writes onto the palette with the request's
// mode and --transparent, or remap's refusal: a colour the palette lacks
// in exact mode, transparent pixels without --transparent.
bool viewIndices(const std::string& name, const Picture& picture, const std::string& paletteName,
                 const Palette* palette, const ViewRequest& request, bool placeTransparent,
                 std::vector<std::uint8_t>& indices, std::string& why);

// The colours view shows of a picture, before any scaling: its own without
// a palette, its indices (viewIndices) in the palette's colours with one;
// its transparent pixels transparent. False with viewIndices' reason.
bool viewPixels(const std::string& name, const Picture& picture, const std::string& paletteName,
                const Palette* palette, const ViewRequest& request, ViewPixels& shown, std::string& why);

// What view prints for a picture: its digits, or its drawing.
bool viewPicture(const std::string& name, const Picture& picture, const std::string& paletteName,
                 const Palette* palette, const ViewRequest& request, std::string& out, std::string& why);

// The colours of a C file pelgen wrote: each index in the palette's
// colour (black beyond the palette's count); pixels of index `transparent`
// (none when -1) transparent, as the target shows them.
ViewPixels pelgenCPixels(const PelgenC& source, const Palette& palette, int transparent);

// What view prints for a C file pelgen wrote: its digits, or its drawing.
std::string viewPelgenC(const PelgenC& source, const Palette& palette, const ViewRequest& request);

// The largest --scale taken: a single pixel at it fills a picture's
// largest size (kMaxPixels).
inline constexpr std::uint32_t kMaxViewScale = 4096;

// The view as a truecolour picture to write, each pixel a `scale` by
// `scale` block, transparent pixels transparent (alpha 0, colour black)
// and all others opaque. False with the reason, which names the picture:
// no pixels, or more than kMaxPixels at this scale.
bool viewAsPicture(const std::string& name, const ViewPixels& shown, std::uint32_t scale, Picture& out,
                   std::string& why);
