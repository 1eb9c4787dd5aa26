// SPDX-License-Identifier: MIT
#include "colour/match.h"

#include <cmath>

#include "colour/srgb.h"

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
    for (std::uint32_t i = 0; i < count_; ++i) {
        std::uint32_t at = i;
        while (at > 0 && lab_[byLightness_[at - 1]].L > lab_[i].L) {
            byLightness_[at] = byLightness_[at - 1];
            --at;
        }
        byLightness_[at] = static_cast<std::uint8_t>(i);
    }
}

// The entries are visited outwards from the colour's lightness, nearer
// lightness first, on both sides in turn: the nearest is most often among
// the first, and its difference then rules out the rest by their lower
// bounds alone. The lightness term of the bound grows with the distance in
// L* on either side (S_L grows by at most 0.0075 a unit of L*, while the
// distance grows by 1), so a side whose next entry's lightness term is
// past the best can be left at once.
// A bound is computed with rounding, so an entry is ruled out only when it
// is past the best by a margin far larger than any rounding; what is left
// is compared exactly, the lower index winning a tie.
std::uint8_t PaletteMatcher::nearest(const LabColour& wanted, EntrySet among, std::uint8_t hint) const {
    return nearest(wanted, among, hint, nullptr);
}

std::uint8_t PaletteMatcher::nearest(const LabColour& wanted, EntrySet among, std::uint8_t hint,
                                     double* difference) const {
    if (difference != nullptr) *difference = 0.0;
    if (count_ == 0) return 0;
    EntrySet usable = static_cast<EntrySet>(among & ((1u << count_) - 1u));
    if (usable == 0) usable = static_cast<EntrySet>((1u << count_) - 1u);
    const LabPoint w = labPointOf(wanted);
    std::uint32_t up = 0;
    while (up < count_ && lab_[byLightness_[up]].L < w.L) ++up;
    std::uint32_t down = up;  // the next below is down - 1
    std::uint32_t best = kMaxColors;
    double bestDifference = HUGE_VAL;
    double cutoff = HUGE_VAL;
    if (hint < count_ && (usable >> hint & 1u) != 0) {
        best = hint;
        bestDifference = ciede2000Squared(w, lab_[hint]);
        cutoff = bestDifference * (1.0 + 1e-9);
    }
    const auto lightnessTerm = [&](std::uint32_t i) {
        const double dL = lab_[i].L - w.L;
        const double mid = 0.5 * (lab_[i].L + w.L) - 50.0;
        const double sL = 1.0 + 0.015 * (mid < 0.0 ? -mid : mid);
        return dL * dL / (sL * sL);
    };
    // The term grows outwards while 1 - 0.015 |L - 50| stays positive: for
    // any colour, not for the far lightness of light a dither owes.
    const bool monotone = w.L > -16.0 && w.L < 116.0;
    bool upOpen = up < count_;
    bool downOpen = down > 0;
    bool takeUp = true;
    while (upOpen || downOpen) {
        const bool fromAbove = upOpen && (takeUp || !downOpen);
        takeUp = !takeUp;
        const std::uint32_t i = fromAbove ? byLightness_[up] : byLightness_[down - 1];
        if (monotone && lightnessTerm(i) > cutoff) {
            (fromAbove ? upOpen : downOpen) = false;
            continue;
        }
        if (fromAbove) {
            upOpen = ++up < count_;
        } else {
            downOpen = --down > 0;
        }
        if ((usable >> i & 1u) == 0 || i == best || ciede2000LowerBoundSquared(w, lab_[i]) > cutoff) continue;
        const double d = ciede2000SquaredUnless(w, lab_[i], cutoff);
        if (d < bestDifference || (d == bestDifference && i < best)) {
            best = i;
            bestDifference = d;
            cutoff = d * (1.0 + 1e-9);
        }
    }
    // The best's difference was worked out in full: only a difference past
    // the cutoff is cut short, and the best is below it.
    if (difference != nullptr) *difference = std::sqrt(bestDifference);
    return static_cast<std::uint8_t>(best);
}

std::uint8_t PaletteMatcher::nearest(const RGBColor& wanted, EntrySet among, std::uint8_t hint) const {
    return nearest(cielabOf(wanted), among, hint);
}

double PaletteMatcher::difference(const LabColour& colour, std::uint32_t i) const {
    return std::sqrt(ciede2000Squared(labPointOf(colour), lab_[i]));
}

std::uint8_t nearestEntry(const RGBColor& colour, const Palette& palette) {
    return PaletteMatcher(palette).nearest(colour);
}

void entryLightsOf(const PaletteMatcher& matcher, EntryLights& lights) {
    for (auto& light : lights) light[0] = light[1] = light[2] = 0.0;
    for (std::uint32_t i = 0; i < matcher.count(); ++i) {
        lights[i][0] = lightOf(matcher.colour(i).red);
        lights[i][1] = lightOf(matcher.colour(i).green);
        lights[i][2] = lightOf(matcher.colour(i).blue);
    }
}
