// SPDX-License-Identifier: MIT
// The nearest palette entry to a colour under the one colour difference
// (CIEDE2000), found exactly: every entry is first given a cheap lower
// bound of its difference, and only those whose bound is not already
// beaten are worked out in full.
#pragma once

#include <cstdint>

#include "colour/difference.h"
#include "colour/spaces.h"
#include "palette/palettefile.h"

// A set of palette entries: bit i for entry i.
typedef std::uint16_t EntrySet;
inline constexpr EntrySet kEveryEntry = 0xFFFF;

// A palette made ready for many look-ups. A count beyond 16 is taken as 16;
// a count of 0 leaves nothing to choose, and every look-up gives entry 0.
class PaletteMatcher {
public:
    explicit PaletteMatcher(const Palette& palette);

    // The nearest entry among `among` (entries past the count never count;
    // an empty set is taken as every entry); the lowest index on a tie.
    // `hint`, an entry likely to be the nearest (the last colour's, for a
    // picture's next), is tried first: it changes no answer, only how soon
    // the others are ruled out.
    std::uint8_t nearest(const LabColour& wanted, EntrySet among = kEveryEntry, std::uint8_t hint = kNoHint) const;
    // The same, and (into *difference) the CIEDE2000 difference from it.
    std::uint8_t nearest(const LabColour& wanted, EntrySet among, std::uint8_t hint, double* difference) const;
    std::uint8_t nearest(const RGBColor& wanted, EntrySet among = kEveryEntry, std::uint8_t hint = kNoHint) const;
    static constexpr std::uint8_t kNoHint = 0xFF;

    // The CIEDE2000 difference of a colour from entry i.
    double difference(const LabColour& colour, std::uint32_t i) const;

    std::uint32_t count() const { return count_; }
    const RGBColor& colour(std::uint32_t i) const { return colours_[i]; }
    const LabPoint& lab(std::uint32_t i) const { return lab_[i]; }

    // The entries that are greys (OKLab chroma under kGreyChroma).
    EntrySet greys() const { return greys_; }

    // Whether the palette's greys bracket a lightness (L*): one at or below
    // it, one at or above. Then a grey of that lightness is drawn with greys
    // alone.
    bool greysBracket(double lightness) const {
        return greys_ != 0 && darkestGrey_ <= lightness && lightness <= lightestGrey_;
    }

private:
    std::uint32_t count_ = 0;
    RGBColor colours_[kMaxColors] = {};
    LabPoint lab_[kMaxColors] = {};
    // The entries in order of L*, darkest first.
    std::uint8_t byLightness_[kMaxColors] = {};
    EntrySet greys_ = 0;
    double darkestGrey_ = 0.0;
    double lightestGrey_ = 0.0;
};

// Each entry's linear light (red, green, blue; black past the matcher's
// count), as the mappings that carry light need it.
typedef double EntryLights[kMaxColors][3];
void entryLightsOf(const PaletteMatcher& matcher, EntryLights& lights);

// The palette entry (0 to palette.count - 1) nearest to `colour`; the
// lowest index on a tie. (Many look-ups: PaletteMatcher.)
std::uint8_t nearestEntry(const RGBColor& colour, const Palette& palette);
