// SPDX-License-Identifier: MIT
// Palettes made for the art: the colours that best represent a set of
// pictures together, on the colour depth the target's hardware shows.
// Values in, a palette out: nothing here reads files or prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "palette/palettefile.h"
#include "picture/picture.h"

// What the hardware's colour registers hold, as export writes them.
enum class ColourDepth {
    Rgb888,  // 8 bits a channel: every colour
    Vga6,    // 6 bits a channel (VGA's DAC): 262,144 colours
    Rgb565,  // 5, 6 and 5 bits: 65,536 colours
    Bgr555,  // 5 bits a channel: 32,768 colours
    Rgb444,  // 4 bits a channel: 4,096 colours
};

// Whether the depth holds the colour exactly: each channel is its top bits
// expanded to 8 by bit replication (4 bits: v * 17; 5 bits: (v << 3) |
// (v >> 2); 6 bits: (v << 2) | (v >> 4)).
bool depthHolds(ColourDepth depth, const RGBColor& colour);
// The colour the depth holds that lies nearest to `colour` (each channel
// to its nearest held value, the lower on a tie).
RGBColor nearestHeld(ColourDepth depth, const RGBColor& colour);

// The distinct opaque colours of a set of pictures, each with how many
// pixels have it over the whole set; transparent pixels (as remap reads
// them) count for nothing. The result does not depend on the order in
// which the pictures are added.
class ColourCounts {
public:
    ColourCounts();
    void add(const Picture& picture);

    // The colours with their pixels, in order of colour (0xRRGGBB).
    typedef struct tagCounted {
        RGBColor colour;
        std::uint64_t pixels;
    } Counted;
    const std::vector<Counted>& colours() const;
    std::uint64_t pixels() const;

private:
    // The implementation's own.
    // Every opaque pixel's 0xRRGGBB since the last count, counted (and
    // merged into counted_) when asked.
    mutable std::vector<std::uint32_t> keys_;
    mutable std::vector<Counted> counted_;
    mutable bool dirty_ = false;
};

// The mapping the made palette is for: its colours are chosen so that the
// pictures look their best under it.
enum class MadeFor { Nearest, Dither, Ordered };

typedef struct tagKeptEntry {
    std::uint8_t index;
    RGBColor colour;
} KeptEntry;

typedef struct tagMakeRequest {
    std::uint32_t colours = 16;    // entries in all, kept and transparent ones included: 1 to 16
    std::vector<KeptEntry> kept;   // fixed entries, each index below `colours`, no index twice
    int transparent = -1;          // an index below `colours` reserved for transparent pixels; -1: none
    ColourDepth depth = ColourDepth::Rgb888;
    MadeFor madeFor = MadeFor::Dither;
    // An earlier palette whose indices the new entries take (each free entry
    // the index of its nearest there, one to one); nullptr: ordered by OKLab
    // lightness, darkest first.
    const Palette* like = nullptr;
} MakeRequest;

typedef struct tagMadePalette {
    Palette palette;        // count: `colours`, or fewer (see makePalette)
    std::uint32_t spare;    // entries below count that nothing needs (black)
} MadePalette;

// Whether a request can be made; false with the reason otherwise (an index
// at or beyond `colours`, two kept entries at one index, a kept colour the
// depth does not hold, a `like` palette with fewer entries than it needs).
bool checkMakeRequest(const MakeRequest& request, std::string& why);

// The palette for the counted colours. Kept entries sit at their indices
// with their colours, and the matching takes them like any other; the
// transparent entry is black (or its kept colour) and is left to
// transparent pixels. The other entries are chosen among the colours the
// depth holds. A set with no more distinct colours (on that depth) than the
// free entries gets exactly those colours; a set of greys gets greys (r = g
// = b). The palette holds request.colours entries, or fewer when the set
// has fewer colours and no kept or transparent index lies beyond them.
// Deterministic: the same counts and request give the same palette on
// every system and build. The request must pass checkMakeRequest.
MadePalette makePalette(const ColourCounts& counts, const MakeRequest& request);
