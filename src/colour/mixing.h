// SPDX-License-Identifier: MIT
// The palette colours that bracket a colour: the few entries whose mix in
// linear light is the colour, chosen so that the mixed pixels lie as close
// to it as can be (the mean squared CIEDE2000 difference of the pixels
// from the colour, least). A skin tone is mixed from silver, white, yellow and red
// in the shares that give its light, not from whatever happens to cancel
// an error; a grey from the greys around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "colour/match.h"
#include "colour/spaces.h"

// Up to four entries and the inverse of the matrix whose columns are their
// light (with a row of ones): inverse * (r, g, b, 1) gives each entry's
// share of a colour, shares that sum to 1. A column that is no entry (the
// colour lies on an edge or a face) has `entry` kNoEntry.
typedef struct tagMixture {
    static constexpr std::uint8_t kNoEntry = 0xFF;
    std::uint8_t entry[4];
    double inverse[4][4];
    EntrySet entries;  // the entries as a set
} Mixture;

// The mixture for `light` among the entries in `among`, by a linear
// program: the shares, at least 0 and summing to 1, whose light is the
// colour's and whose mean squared difference from it is least. False when no mix
// of those entries gives the colour (it lies outside their gamut).
bool mixtureOf(const Light& light, const PaletteMatcher& matcher, EntrySet among, Mixture& mixture);

// Whether the mixture's entries mix `light` itself, to within `slack`: no
// share of it below -slack, and nothing for a column that is no entry.
// Inline: the dither asks it twice a pixel.
inline bool mixes(const Mixture& mixture, const Light& light, double slack = 1e-9) {
    for (std::size_t k = 0; k < 4; ++k) {
        const double share = mixture.inverse[k][0] * light.r + mixture.inverse[k][1] * light.g +
                             mixture.inverse[k][2] * light.b + mixture.inverse[k][3];
        const bool outside = mixture.entry[k] == Mixture::kNoEntry ? (share > slack || share < -slack) : share < -slack;
        if (outside) return false;
    }
    return true;
}

// The mixtures a picture's colours take, each worked out once: a grey that
// the palette's greys bracket has the mixture of its greys alone; any other
// colour the mixture of the centre of its cell of 8 by 8 by 8 codes, among
// every entry (the entries around a colour change far more slowly than
// the colour, and a photograph's colours, a third of its pixels, would
// each cost a linear program). The shares are still those of the pixel's
// own light.
class Mixtures {
public:
    explicit Mixtures(const PaletteMatcher& matcher);

    // The mixture for `colour`, or nullptr when its entries mix no colour
    // there.
    const Mixture* of(const RGBColor& colour);

private:
    struct Slot {
        std::uint32_t key;
        bool found;
        Mixture mixture;
    };
    static constexpr std::size_t kCells = std::size_t{1} << 15;  // one slot a cell
    const PaletteMatcher& matcher_;
    // A slot a cell, zero (no key) until the cell turns up: the system's
    // zero pages, which a small picture mostly never touches.
    std::unique_ptr<Slot, void (*)(void*)> cells_;
    std::vector<Slot> greys_;
};
