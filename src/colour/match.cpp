// SPDX-License-Identifier: MIT
#include "colour/match.h"

#include <cmath>

PaletteMatcher::PaletteMatcher(const Palette& palette)
    : count_(palette.count < kMaxColors ? palette.count : kMaxColors) {
    for (std::uint32_t i = 0; i < count_; ++i) {
        colours_[i] = palette.colors[i];
        lab_[i] = labPointOf(cielabOf(palette.colors[i]));
        if (oklabChroma(palette.colors[i]) >= kGreyChroma) continue;
        if (greys_ == 0 || lab_[i].L < darkestGrey_) darkestGrey_ = lab_[i].L;
        if (greys_ == 0 || lab_[i].L > lightestGrey_) lightestGrey_ = lab_[i].L;
        greys_ = static_cast<EntrySet>(greys_ | 1u << i);
    }
}

// The entry whose bound is lowest is worked out first: it is most often
// the nearest, and its difference then rules out most of the others by
// their bounds alone. A bound is computed with rounding, so an entry is
// ruled out only when its bound is past the best by a margin far larger
// than any rounding; what is left is compared exactly, in index order on a
// tie.
std::uint8_t PaletteMatcher::nearest(const LabColour& wanted, EntrySet among) const {
    if (count_ == 0) return 0;
    EntrySet usable = static_cast<EntrySet>(among & ((1u << count_) - 1u));
    if (usable == 0) usable = static_cast<EntrySet>((1u << count_) - 1u);
    const LabPoint w = labPointOf(wanted);
    double bound[kMaxColors];
    std::uint32_t first = kMaxColors;
    for (std::uint32_t i = 0; i < count_; ++i) {
        bound[i] = ciede2000LowerBoundSquared(w, lab_[i]);
        if ((usable >> i & 1u) != 0 && (first == kMaxColors || bound[i] < bound[first])) first = i;
    }
    std::uint32_t best = first;
    double bestDifference = ciede2000Squared(w, lab_[first]);
    double cutoff = bestDifference * (1.0 + 1e-9);
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (i == first || (usable >> i & 1u) == 0 || bound[i] > cutoff) continue;
        const double d = ciede2000SquaredUnless(w, lab_[i], cutoff);
        if (d < bestDifference || (d == bestDifference && i < best)) {
            best = i;
            bestDifference = d;
            cutoff = d * (1.0 + 1e-9);
        }
    }
    return static_cast<std::uint8_t>(best);
}

std::uint8_t PaletteMatcher::nearest(const RGBColor& wanted, EntrySet among) const {
    return nearest(cielabOf(wanted), among);
}

double PaletteMatcher::difference(const LabColour& colour, std::uint32_t i) const {
    return std::sqrt(ciede2000Squared(labPointOf(colour), lab_[i]));
}

std::uint8_t nearestEntry(const RGBColor& colour, const Palette& palette) {
    return PaletteMatcher(palette).nearest(colour);
}
