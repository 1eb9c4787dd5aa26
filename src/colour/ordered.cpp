// SPDX-License-Identifier: MIT
#include "colour/ordered.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include "colour/match.h"
#include "colour/mixing.h"
#include "colour/spaces.h"
#include "colour/srgb.h"

namespace {

constexpr std::size_t kPlan = 64;

// The 8 by 8 Bayer matrix: each threshold 0 to 63 once, neighbours as far
// apart in value as can be, so that any share of a plan spreads evenly.
constexpr std::uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

typedef std::array<std::uint8_t, kPlan> Plan;

// The owed light is bounded as the error diffusion's is, so that a colour
// beyond the palette's reach does not pile up a debt that no entry pays.
double bounded(double v) { return v < -0.5 ? -0.5 : (v > 1.5 ? 1.5 : v); }

// The plan of a colour that its bracketing entries mix: each entry takes
// as many of the 64 places as its share, rounded so that the places sum
// to 64 (the largest remainders first, the lower slot on a tie).
bool mixedPlan(const RGBColor& c, const PaletteMatcher& matcher, Mixtures& mixtures, Plan& plan) {
    const Mixture* found = mixtures.of(c);
    if (found == nullptr) return false;
    const Mixture& mixture = *found;
    const Light light = lightOfColour(c);
    const double v[4] = {light.r, light.g, light.b, 1.0};
    double share[4] = {};
    int places[4] = {};
    int given = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (mixture.entry[k] == Mixture::kNoEntry) continue;
        for (std::size_t j = 0; j < 4; ++j) share[k] += mixture.inverse[k][j] * v[j];
        share[k] = share[k] < 0.0 ? 0.0 : share[k] * static_cast<double>(kPlan);
        places[k] = static_cast<int>(share[k]);
        given += places[k];
    }
    while (given < static_cast<int>(kPlan)) {
        std::size_t most = 4;
        for (std::size_t k = 0; k < 4; ++k) {
            if (mixture.entry[k] == Mixture::kNoEntry) continue;
            if (most == 4 || share[k] - places[k] > share[most] - places[most]) most = k;
        }
        if (most == 4) return false;
        ++places[most];
        ++given;
    }
    // The places in the order of the entries' lightness, darkest first (of
    // two as light, the earlier), each entry's places together: sorting
    // the few entries gives what sorting the 64 places would.
    int counts[4] = {};
    int filled = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        counts[k] = std::min(places[k], static_cast<int>(kPlan) - filled);
        filled += counts[k];
    }
    if (filled != static_cast<int>(kPlan)) return false;
    std::size_t order[4] = {};
    std::size_t used = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (counts[k] == 0) continue;
        // Insertion, after every entry at least as dark: stable.
        std::size_t j = used++;
        while (j > 0 && matcher.lab(mixture.entry[k]).L < matcher.lab(mixture.entry[order[j - 1]]).L) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = k;
    }
    std::size_t at = 0;
    for (std::size_t u = 0; u < used; ++u) {
        for (int n = 0; n < counts[order[u]]; ++n) plan[at++] = mixture.entry[order[u]];
    }
    return true;
}

// A colour beyond what the entries mix: the plan by error diffusion in
// time, each step the nearest entry to the colour plus what the steps so
// far owe it.
Plan diffusedPlan(const RGBColor& c, const PaletteMatcher& matcher, EntrySet among, const double (*entryLight)[3]) {
    const Light own = lightOfColour(c);
    double owed[3] = {0.0, 0.0, 0.0};
    Plan plan{};
    // The last step's entry, likely the next's too: tried first, it rules
    // the others out sooner.
    std::uint8_t last = PaletteMatcher::kNoHint;
    for (std::size_t step = 0; step < kPlan; ++step) {
        const Light wanted{bounded(own.r + owed[0]), bounded(own.g + owed[1]), bounded(own.b + owed[2])};
        const std::uint8_t e = matcher.nearest(cielabOf(wanted), among, last);
        last = e;
        plan[step] = e;
        owed[0] = wanted.r - entryLight[e][0];
        owed[1] = wanted.g - entryLight[e][1];
        owed[2] = wanted.b - entryLight[e][2];
    }
    std::stable_sort(plan.begin(), plan.end(),
                     [&](std::uint8_t p, std::uint8_t q) { return matcher.lab(p).L < matcher.lab(q).L; });
    return plan;
}

// The plans of colours beyond what the entries mix, one a cell of 8 by 8 by
// 8 codes made for its centre: each costs 64 searches, and a photograph or
// a gradient beyond a small palette's reach has hundreds of thousands of
// such colours (a plan each made them cost tens of thousands of
// instructions a pixel). Such colours are out of reach anyway: the cell's
// plan is as near as theirs would be.
class DiffusedPlans {
public:
    DiffusedPlans() : cells_(static_cast<Cell*>(std::calloc(kCells, sizeof(Cell))), std::free) {
        if (!cells_) throw std::bad_alloc();
    }
    const Plan& of(const RGBColor& c, const PaletteMatcher& matcher, EntrySet among, const double (*entryLight)[3]) {
        const std::size_t index = std::size_t{c.red} >> 3 << 10 | std::size_t{c.green} >> 3 << 5 | std::size_t{c.blue} >> 3;
        Cell& cell = cells_.get()[index];
        if (!cell.made) {
            const RGBColor centre{static_cast<std::uint8_t>((c.red & ~7) | 4), static_cast<std::uint8_t>((c.green & ~7) | 4),
                                  static_cast<std::uint8_t>((c.blue & ~7) | 4)};
            cell.plan = diffusedPlan(centre, matcher, among, entryLight);
            cell.made = true;
        }
        return cell.plan;
    }

private:
    struct Cell {
        bool made;
        Plan plan;
    };
    static constexpr std::size_t kCells = std::size_t{1} << 15;
    std::unique_ptr<Cell, void (*)(void*)> cells_;
};

Plan planFor(const RGBColor& c, const PaletteMatcher& matcher, Mixtures& mixtures, EntrySet among,
             const double (*entryLight)[3], DiffusedPlans& diffused) {
    Plan mixed{};
    if (mixedPlan(c, matcher, mixtures, mixed)) return mixed;
    // A grey is never out of reach of the greys that bracket it; any
    // other grey's plan is its own.
    if (among != kEveryEntry) return diffusedPlan(c, matcher, among, entryLight);
    return diffused.of(c, matcher, among, entryLight);
}

constexpr unsigned kMemoBits = 12;

}  // namespace

std::vector<std::uint8_t> orderedToPalette(std::uint32_t width, std::uint32_t height,
                                           const std::vector<RGBColor>& colors, const std::vector<bool>& skip,
                                           const Palette& palette) {
    const std::size_t w = width;
    const std::size_t pixels = w * height;
    if (colors.size() != pixels || (!skip.empty() && skip.size() != pixels)) return {};
    std::vector<std::uint8_t> result(pixels, 0);
    if (pixels == 0) return result;

    const PaletteMatcher matcher(palette);
    EntryLights entryLight;
    entryLightsOf(matcher, entryLight);
    // The plans last made, by a hash of the colour: a picture's areas come
    // back to the same colours, and a plan costs 64 searches.
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    std::vector<std::uint32_t> keys(std::size_t{1} << kMemoBits, kNone);
    std::vector<Plan> plans(std::size_t{1} << kMemoBits);
    Mixtures mixtures(matcher);
    DiffusedPlans diffused;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            if (!skip.empty() && skip[i]) continue;
            const RGBColor& c = colors[i];
            const std::uint32_t key = std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
            const std::size_t slot = (key * 2654435761u) >> (32 - kMemoBits);
            if (keys[slot] != key) {
                const bool grey = c.red == c.green && c.green == c.blue && matcher.greysBracket(cielabOf(c).L);
                plans[slot] = planFor(c, matcher, mixtures, grey ? matcher.greys() : kEveryEntry, entryLight, diffused);
                keys[slot] = key;
            }
            result[i] = plans[slot][kBayer[y % 8][x % 8]];
        }
    }
    return result;
}
