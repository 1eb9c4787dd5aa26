// SPDX-License-Identifier: MIT
// The palette colours that bracket a colour: the few entries whose mix in
// linear light is the colour, chosen so that the mixed pixels lie as close
// to it as can be (the mean squared CIEDE2000 difference of the pixels
// from the colour, least). A skin tone is mixed from silver, white, yellow and red
// in the shares that give its light, not from whatever happens to cancel
// an error; a grey from the greys around it.
#pragma once

#include <cstdint>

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
} Mixture;

// The mixture for `light` among the entries in `among`, by a linear
// program: the shares, at least 0 and summing to 1, whose light is the
// colour's and whose mean squared difference from it is least. False when no mix
// of those entries gives the colour (it lies outside their gamut).
bool mixtureOf(const Light& light, const PaletteMatcher& matcher, EntrySet among, Mixture& mixture);

// The entry of the mixture with the largest share of `wanted`.
std::uint8_t largestShare(const Mixture& mixture, const double (&wanted)[3]);
