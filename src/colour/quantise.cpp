// SPDX-License-Identifier: MIT
#include "colour/quantise.h"

#include <algorithm>
#include <limits>

#include "colour/difference.h"
#include "colour/match.h"
#include "colour/spaces.h"
#include "colour/srgb.h"

namespace {

std::uint32_t keyOf(const RGBColor& c) { return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue; }

RGBColor colourOfKey(std::uint32_t key) {
    return RGBColor{static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                    static_cast<std::uint8_t>(key)};
}

// The bits each channel keeps: red, green, blue.
struct ChannelBits {
    unsigned bits[3];
};
ChannelBits bitsOf(ColourDepth depth) {
    switch (depth) {
    case ColourDepth::Vga6:
        return {{6, 6, 6}};
    case ColourDepth::Rgb565:
        return {{5, 6, 5}};
    case ColourDepth::Bgr555:
        return {{5, 5, 5}};
    case ColourDepth::Rgb444:
        return {{4, 4, 4}};
    default:
        return {{8, 8, 8}};
    }
}

const char* depthName(ColourDepth depth) {
    switch (depth) {
    case ColourDepth::Vga6:
        return "vga6";
    case ColourDepth::Rgb565:
        return "rgb565";
    case ColourDepth::Bgr555:
        return "bgr555";
    case ColourDepth::Rgb444:
        return "rgb444";
    default:
        return "rgb888";
    }
}

// A channel's value of `bits` bits widened to 8 by bit replication.
std::uint8_t widened(unsigned value, unsigned bits) {
    if (bits >= 8) return static_cast<std::uint8_t>(value);
    return static_cast<std::uint8_t>(value << (8 - bits) | value >> (2 * bits - 8));
}

// The held value of a channel nearest to `code`, the lower on a tie.
std::uint8_t nearestHeldValue(std::uint8_t code, unsigned bits) {
    if (bits >= 8) return code;
    const int top = static_cast<int>(code >> (8 - bits));
    const int most = (1 << bits) - 1;
    std::uint8_t best = 0;
    int bestGap = 1 << 10;
    for (int v = std::max(0, top - 1); v <= std::min(most, top + 1); ++v) {
        const std::uint8_t held = widened(static_cast<unsigned>(v), bits);
        const int gap = held > code ? held - code : code - held;
        if (gap < bestGap) {
            bestGap = gap;
            best = held;
        }
    }
    return best;
}

// The held values of a channel at or below `code` (the largest) and at or
// above it (the smallest); the same value when `code` is held.
void heldAround(std::uint8_t code, unsigned bits, std::uint8_t& below, std::uint8_t& above) {
    if (bits >= 8) {
        below = above = code;
        return;
    }
    const unsigned top = code >> (8 - bits);
    const std::uint8_t held = widened(top, bits);
    if (held == code) {
        below = above = code;
    } else if (held < code) {
        below = held;
        above = top + 1 < (1u << bits) ? widened(top + 1, bits) : held;
    } else {
        above = held;
        below = top > 0 ? widened(top - 1, bits) : held;
    }
}

}  // namespace

bool depthHolds(ColourDepth depth, const RGBColor& colour) {
    const ChannelBits bits = bitsOf(depth);
    return nearestHeldValue(colour.red, bits.bits[0]) == colour.red &&
           nearestHeldValue(colour.green, bits.bits[1]) == colour.green &&
           nearestHeldValue(colour.blue, bits.bits[2]) == colour.blue;
}

RGBColor nearestHeld(ColourDepth depth, const RGBColor& colour) {
    const ChannelBits bits = bitsOf(depth);
    return RGBColor{nearestHeldValue(colour.red, bits.bits[0]), nearestHeldValue(colour.green, bits.bits[1]),
                    nearestHeldValue(colour.blue, bits.bits[2])};
}

ColourCounts::ColourCounts() = default;

void ColourCounts::add(const Picture& picture) {
    const std::size_t count = pixelCount(picture);
    // Room for this picture at least, and never less than double: the
    // frames of an animation come one at a time, thousands of them, and
    // room made to measure each time would copy every key before it again.
    if (keys_.capacity() - keys_.size() < count) keys_.reserve(std::max(keys_.size() + count, 2 * keys_.capacity()));
    if (picture.indexed) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!transparentAt(picture, i)) keys_.push_back(keyOf(indexColor(picture, picture.indices[i])));
        }
    } else if (picture.alpha.empty()) {
        for (const RGBColor& c : picture.colors) keys_.push_back(keyOf(c));
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            if (picture.alpha[i] >= kOpaqueFrom) keys_.push_back(keyOf(picture.colors[i]));
        }
    }
    dirty_ = dirty_ || !keys_.empty();
}

const std::vector<ColourCounts::Counted>& ColourCounts::colours() const {
    if (!dirty_) return counted_;
    dirty_ = false;
    // Two passes of a radix sort, 12 bits each: a photograph's third of a
    // million pixels cost a few instructions each, a comparison sort's
    // twenty comparisons each.
    std::vector<std::uint32_t> sorted(keys_.size());
    std::vector<std::uint32_t>* from = &keys_;
    std::vector<std::uint32_t>* to = &sorted;
    for (unsigned shift = 0; shift < 24; shift += 12) {
        std::vector<std::size_t> start(4097, 0);
        for (const std::uint32_t key : *from) ++start[((key >> shift) & 0xFFF) + 1];
        for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        for (const std::uint32_t key : *from) (*to)[start[(key >> shift) & 0xFFF]++] = key;
        std::swap(from, to);
    }
    // `from` holds them sorted: counted, then merged with those counted before.
    std::vector<Counted> fresh;
    for (std::size_t i = 0; i < from->size();) {
        std::size_t j = i;
        while (j < from->size() && (*from)[j] == (*from)[i]) ++j;
        fresh.push_back(Counted{colourOfKey((*from)[i]), j - i});
        i = j;
    }
    std::vector<Counted> merged;
    merged.reserve(fresh.size() + counted_.size());
    std::size_t a = 0, b = 0;
    while (a < counted_.size() || b < fresh.size()) {
        if (b == fresh.size() || (a < counted_.size() && keyOf(counted_[a].colour) < keyOf(fresh[b].colour))) {
            merged.push_back(counted_[a++]);
        } else if (a == counted_.size() || keyOf(fresh[b].colour) < keyOf(counted_[a].colour)) {
            merged.push_back(fresh[b++]);
        } else {
            merged.push_back(Counted{counted_[a].colour, counted_[a].pixels + fresh[b].pixels});
            ++a;
            ++b;
        }
    }
    counted_.swap(merged);
    keys_.clear();
    keys_.shrink_to_fit();
    return counted_;
}

std::uint64_t ColourCounts::pixels() const {
    std::uint64_t total = keys_.size();
    for (const Counted& c : counted_) total += c.pixels;
    return total;
}

bool checkMakeRequest(const MakeRequest& request, std::string& why) {
    const std::uint32_t n = request.colours;
    if (n < 1 || n > kMaxColors) {
        why = "a palette holds 1 to 16 colours, not " + std::to_string(n);
        return false;
    }
    const std::string range = " lies beyond the palette's " + std::to_string(n) + (n == 1 ? " colour" : " colours") +
                              " (0 to " + std::to_string(n - 1) + ")";
    bool seen[kMaxColors] = {};
    for (const KeptEntry& kept : request.kept) {
        if (kept.index >= n) {
            why = "kept entry " + std::to_string(kept.index) + range;
            return false;
        }
        if (seen[kept.index]) {
            why = "entry " + std::to_string(kept.index) + " is kept twice";
            return false;
        }
        seen[kept.index] = true;
        if (!depthHolds(request.depth, kept.colour)) {
            why = "kept entry " + std::to_string(kept.index) + ", " + hexColor(kept.colour) + ", is not a colour " +
                  depthName(request.depth) + " holds; the nearest it holds is " +
                  hexColor(nearestHeld(request.depth, kept.colour));
            return false;
        }
    }
    if (request.transparent >= 0 && static_cast<std::uint32_t>(request.transparent) >= n) {
        why = "the transparent entry " + std::to_string(request.transparent) + range;
        return false;
    }
    if (request.transparent < -1) {
        why = "the transparent entry " + std::to_string(request.transparent) + range;
        return false;
    }
    if (request.like != nullptr && (request.like->count < 1 || request.like->count > kMaxColors)) {
        why = "the earlier palette has no entries to take the indices of";
        return false;
    }
    return true;
}

namespace {

// A colour to be represented: its light, its CIE L*a*b* and the pixels it
// stands for. A cell of colours stands as their mean light.
struct Point {
    Light light;
    LabColour lab;
    double weight;
};

// The colours the depth holds that are greys, in order.
std::vector<std::uint8_t> heldGreys(ColourDepth depth) {
    std::vector<std::uint8_t> greys;
    for (unsigned v = 0; v < 256; ++v) {
        const std::uint8_t c = static_cast<std::uint8_t>(v);
        if (depthHolds(depth, RGBColor{c, c, c})) greys.push_back(c);
    }
    return greys;
}

// The held grey nearest to a grey's code, the darker on a tie.
std::uint8_t nearestGrey(const std::vector<std::uint8_t>& greys, std::uint8_t code) {
    const auto above = std::lower_bound(greys.begin(), greys.end(), code);
    if (above == greys.end()) return greys.back();
    if (*above == code || above == greys.begin()) return *above;
    const std::uint8_t below = *(above - 1);
    return code - below <= *above - code ? below : *above;
}

double squared(double x) { return x * x; }

// Linear light of a CIE L*a*b* colour (D65), clamped to the gamut.
Light lightOfLab(const LabColour& lab) {
    constexpr double kDelta = 6.0 / 29.0;
    const auto inverse = [](double t) { return t > kDelta ? t * t * t : 3.0 * kDelta * kDelta * (t - 4.0 / 29.0); };
    const double fy = (lab.L + 16.0) / 116.0;
    const double x = 0.95047 * inverse(fy + lab.a / 500.0);
    const double y = inverse(fy);
    const double z = 1.08883 * inverse(fy - lab.b / 200.0);
    const auto clamp = [](double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; };
    return Light{clamp(3.2404542 * x - 1.5371385 * y - 0.4985314 * z), clamp(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z),
                 clamp(0.0556434 * x - 0.2040259 * y + 1.0572252 * z)};
}

// The weighted sum of squared L*a*b* distances of points from their mean.
struct Box {
    std::vector<std::uint32_t> points;
    double spread;
};

double spreadOf(const std::vector<Point>& points, const std::vector<std::uint32_t>& members) {
    double w = 0, l = 0, a = 0, b = 0, q = 0;
    for (const std::uint32_t i : members) {
        const Point& p = points[i];
        w += p.weight;
        l += p.weight * p.lab.L;
        a += p.weight * p.lab.a;
        b += p.weight * p.lab.b;
        q += p.weight * (p.lab.L * p.lab.L + p.lab.a * p.lab.a + p.lab.b * p.lab.b);
    }
    if (w <= 0) return 0;
    return q - (l * l + a * a + b * b) / w;
}

double axisOf(const LabColour& lab, int axis) { return axis == 0 ? lab.L : axis == 1 ? lab.a : lab.b; }

// Splits the box of the largest spread in two, along the L*a*b* axis and
// at the place that leaves the least spread in the halves, until there are
// `wanted` boxes (or no box has two points left to split).
std::vector<Box> medianCut(const std::vector<Point>& points, std::size_t wanted) {
    std::vector<Box> boxes;
    Box all;
    for (std::uint32_t i = 0; i < points.size(); ++i) all.points.push_back(i);
    all.spread = spreadOf(points, all.points);
    boxes.push_back(all);
    while (boxes.size() < wanted) {
        std::size_t pick = boxes.size();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].points.size() < 2) continue;
            if (pick == boxes.size() || boxes[i].spread > boxes[pick].spread) pick = i;
        }
        if (pick == boxes.size()) break;
        Box& box = boxes[pick];
        double bestSpread = std::numeric_limits<double>::infinity();
        int bestAxis = 0;
        std::size_t bestAt = 1;
        for (int axis = 0; axis < 3; ++axis) {
            std::vector<std::uint32_t> order = box.points;
            std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
                const double px = axisOf(points[x].lab, axis), py = axisOf(points[y].lab, axis);
                return px < py || (px == py && x < y);
            });
            // Prefix sums of the weight, the weighted coordinates and their squares.
            const std::size_t n = order.size();
            std::vector<double> w(n + 1, 0), s[3], q(n + 1, 0);
            for (auto& v : s) v.assign(n + 1, 0);
            for (std::size_t k = 0; k < n; ++k) {
                const Point& p = points[order[k]];
                w[k + 1] = w[k] + p.weight;
                s[0][k + 1] = s[0][k] + p.weight * p.lab.L;
                s[1][k + 1] = s[1][k] + p.weight * p.lab.a;
                s[2][k + 1] = s[2][k] + p.weight * p.lab.b;
                q[k + 1] = q[k] + p.weight * (p.lab.L * p.lab.L + p.lab.a * p.lab.a + p.lab.b * p.lab.b);
            }
            for (std::size_t at = 1; at < n; ++at) {
                const double wl = w[at], wr = w[n] - w[at];
                const double left = q[at] - (squared(s[0][at]) + squared(s[1][at]) + squared(s[2][at])) / wl;
                const double right = (q[n] - q[at]) - (squared(s[0][n] - s[0][at]) + squared(s[1][n] - s[1][at]) +
                                                       squared(s[2][n] - s[2][at])) /
                                                          wr;
                if (left + right < bestSpread) {
                    bestSpread = left + right;
                    bestAxis = axis;
                    bestAt = at;
                }
            }
        }
        std::vector<std::uint32_t> order = box.points;
        std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
            const double px = axisOf(points[x].lab, bestAxis), py = axisOf(points[y].lab, bestAxis);
            return px < py || (px == py && x < y);
        });
        Box second;
        second.points.assign(order.begin() + static_cast<std::ptrdiff_t>(bestAt), order.end());
        order.resize(bestAt);
        box.points = order;
        box.spread = spreadOf(points, box.points);
        second.spread = spreadOf(points, second.points);
        boxes.push_back(second);
    }
    return boxes;
}

// The held colour for a mean light: of the held colours around it (each
// channel's held value below and above), the nearest by CIEDE2000; among
// the held greys for a set of greys.
class Chooser {
public:
    Chooser(ColourDepth depth, bool greys) : bits_(bitsOf(depth)), greys_(greys) {
        if (greys) heldGreys_ = heldGreys(depth);
    }

    RGBColor choose(const Light& light) const {
        const LabColour wanted = cielabOf(light);
        const std::uint8_t codes[3] = {codeOf(light.r), codeOf(light.g), codeOf(light.b)};
        std::uint8_t low[3], high[3];
        if (greys_) {
            const std::uint8_t code = codes[0];
            const auto above = std::lower_bound(heldGreys_.begin(), heldGreys_.end(), code);
            const std::uint8_t hi = above == heldGreys_.end() ? heldGreys_.back() : *above;
            const std::uint8_t lo = above == heldGreys_.begin() ? heldGreys_.front()
                                    : (above != heldGreys_.end() && *above == code) ? code
                                                                                   : *(above - 1);
            for (int k = 0; k < 3; ++k) {
                low[k] = lo;
                high[k] = hi;
            }
        } else {
            for (int k = 0; k < 3; ++k) heldAround(codes[k], bits_.bits[k], low[k], high[k]);
        }
        RGBColor best{low[0], low[1], low[2]};
        double bestDifference = std::numeric_limits<double>::infinity();
        for (int corner = 0; corner < 8; ++corner) {
            if (greys_ && corner != 0 && corner != 7) continue;
            const RGBColor c{(corner & 4) != 0 ? high[0] : low[0], (corner & 2) != 0 ? high[1] : low[1],
                             (corner & 1) != 0 ? high[2] : low[2]};
            const double difference = colourDifference(wanted, cielabOf(c));
            if (difference < bestDifference) {
                bestDifference = difference;
                best = c;
            }
        }
        return best;
    }

private:
    ChannelBits bits_;
    bool greys_;
    std::vector<std::uint8_t> heldGreys_;
};

// `wanted` colours for the points, chosen among the held colours: boxes
// cut from the points' spread seed them, and rounds of k-means (each point
// to its nearest colour by CIEDE2000, kept entries among them; each colour
// moved to the held colour nearest its points' mean in CIE L*a*b*, which
// on the quality pictures gives 0.83 of libimagequant's CIEDE2000 where
// their mean light gave 0.87) settle them.
std::vector<RGBColor> settled(const std::vector<Point>& points, std::size_t wanted, const std::vector<RGBColor>& kept,
                              const Chooser& chooser);

// The set's colours farthest out towards the corners of the colour cube
// (black, white, the primaries and their mixes), the darkest and lightest
// alone for a set of greys: a dither draws only the colours that lie among
// its entries, so a palette for a dither keeps the set's extremes.
std::vector<RGBColor> extremes(const std::vector<Point>& points, bool greys, const Chooser& chooser) {
    std::vector<RGBColor> found;
    // Black and white first: where only a few extremes are kept, the
    // lightest and darkest matter most.
    static constexpr int kCorners[8] = {0, 7, 1, 2, 4, 3, 5, 6};
    for (const int corner : kCorners) {
        if (greys && corner != 0 && corner != 7) continue;
        const double u[3] = {(corner & 4) != 0 ? 1.0 : -1.0, (corner & 2) != 0 ? 1.0 : -1.0, (corner & 1) != 0 ? 1.0 : -1.0};
        std::size_t best = 0;
        double far = -1e300;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double along = u[0] * points[i].light.r + u[1] * points[i].light.g + u[2] * points[i].light.b;
            if (along > far) {
                far = along;
                best = i;
            }
        }
        const RGBColor c = chooser.choose(points[best].light);
        if (std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
    }
    return found;
}

std::vector<RGBColor> clustered(const std::vector<Point>& points, std::size_t wanted, const std::vector<RGBColor>& kept,
                                const Chooser& chooser, bool spanning, bool greys) {
    if (!spanning || wanted < 4) return settled(points, wanted, kept, chooser);
    std::vector<RGBColor> fixed;
    for (const RGBColor& c : extremes(points, greys, chooser)) {
        if (fixed.size() < wanted / 4 && std::find(kept.begin(), kept.end(), c) == kept.end()) fixed.push_back(c);
    }
    std::vector<RGBColor> around = kept;
    around.insert(around.end(), fixed.begin(), fixed.end());
    std::vector<RGBColor> centres = settled(points, wanted - fixed.size(), around, chooser);
    centres.insert(centres.end(), fixed.begin(), fixed.end());
    return centres;
}

std::vector<RGBColor> settled(const std::vector<Point>& points, std::size_t wanted, const std::vector<RGBColor>& kept,
                              const Chooser& chooser) {
    std::vector<RGBColor> centres;
    for (const Box& box : medianCut(points, wanted)) {
        Light sum{0, 0, 0};
        double w = 0;
        for (const std::uint32_t i : box.points) {
            sum.r += points[i].weight * points[i].light.r;
            sum.g += points[i].weight * points[i].light.g;
            sum.b += points[i].weight * points[i].light.b;
            w += points[i].weight;
        }
        centres.push_back(chooser.choose(Light{sum.r / w, sum.g / w, sum.b / w}));
    }
    while (centres.size() < wanted) centres.push_back(centres.back());
    constexpr int kRounds = 12;
    std::vector<std::uint8_t> owner(points.size(), 0xFF);
    for (int round = 0; round < kRounds; ++round) {
        Palette palette{};
        for (const RGBColor& c : centres) palette.colors[palette.count++] = c;
        for (const RGBColor& c : kept) palette.colors[palette.count++] = c;
        const PaletteMatcher matcher(palette);
        std::vector<LabColour> sum(centres.size(), LabColour{0, 0, 0});
        std::vector<double> weight(centres.size(), 0);
        bool moved = false;
        std::uint8_t hint = PaletteMatcher::kNoHint;
        std::size_t worst = points.size();
        double worstCost = -1;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point& p = points[i];
            double difference = 0;
            const std::uint8_t j = matcher.nearest(p.lab, kEveryEntry, hint, &difference);
            hint = j;
            moved = moved || owner[i] != j;
            owner[i] = j;
            if (p.weight * difference > worstCost) {
                worstCost = p.weight * difference;
                worst = i;
            }
            if (j >= centres.size()) continue;
            sum[j].L += p.weight * p.lab.L;
            sum[j].a += p.weight * p.lab.a;
            sum[j].b += p.weight * p.lab.b;
            weight[j] += p.weight;
        }
        if (!moved && round > 0) break;
        // Whether another entry has the colour already: a second entry of
        // one colour draws nothing the first does not.
        const auto taken = [&](const RGBColor& c, std::size_t self) {
            if (std::find(kept.begin(), kept.end(), c) != kept.end()) return true;
            for (std::size_t i = 0; i < centres.size(); ++i) {
                if (i != self && centres[i] == c) return true;
            }
            return false;
        };
        for (std::size_t j = 0; j < centres.size(); ++j) {
            if (weight[j] > 0) {
                const RGBColor mean =
                    chooser.choose(lightOfLab(LabColour{sum[j].L / weight[j], sum[j].a / weight[j], sum[j].b / weight[j]}));
                if (!taken(mean, j)) {
                    centres[j] = mean;
                    continue;
                }
            }
            // A colour nothing took, or one that another entry has, goes to
            // the point worst served.
            if (worst < points.size() && worstCost > 0) {
                const RGBColor there = chooser.choose(points[worst].light);
                if (!taken(there, j)) centres[j] = there;
                worstCost = 0;
            }
        }
    }
    return centres;
}

// The most points the colours are chosen from directly; a set with more is
// cut into cells of 8 by 8 by 8 codes, each its mean light (of 4 by 4 by 4
// when those are too few to tell the entries apart and the colours too
// many to take one by one: past kMostCells).
constexpr std::size_t kMostPoints = 4096;
constexpr std::size_t kMostCells = 65536;

// The colours gathered in cells of 2^shift codes a channel, in order of
// the cells.
std::vector<Point> cellsOf(const std::vector<ColourCounts::Counted>& colours, unsigned shift) {
    const unsigned bits = 8 - shift;
    std::vector<Point> cells(std::size_t{1} << (3 * bits), Point{Light{0, 0, 0}, LabColour{0, 0, 0}, 0});
    const double* const light = lightTable();
    for (const ColourCounts::Counted& c : colours) {
        Point& cell = cells[(std::size_t{c.colour.red} >> shift) << (2 * bits) |
                            (std::size_t{c.colour.green} >> shift) << bits | std::size_t{c.colour.blue} >> shift];
        const double w = static_cast<double>(c.pixels);
        cell.light.r += w * light[c.colour.red];
        cell.light.g += w * light[c.colour.green];
        cell.light.b += w * light[c.colour.blue];
        cell.weight += w;
    }
    std::vector<Point> points;
    for (Point& cell : cells) {
        if (cell.weight <= 0) continue;
        cell.light = Light{cell.light.r / cell.weight, cell.light.g / cell.weight, cell.light.b / cell.weight};
        cell.lab = cielabOf(cell.light);
        points.push_back(cell);
    }
    return points;
}

// The cost of an entry at an index of the earlier palette: its difference
// from the entry there; an index past that palette's entries costs more
// than any difference, the lower index the less.
double placeCost(const RGBColor& colour, std::uint32_t slot, const Palette& like) {
    if (slot < like.count) return colourDifference(colour, like.colors[slot]);
    return 1000.0 + slot;
}

// Each entry (in order) the slot of the earlier palette that gives the
// least total cost, one to one: exactly, by dynamic programming over the
// sets of slots taken; the first found of equal totals.
std::vector<std::uint32_t> placedLike(const std::vector<RGBColor>& entries, const std::vector<std::uint32_t>& slots,
                                      const Palette& like) {
    const std::size_t n = slots.size();
    const std::size_t states = std::size_t{1} << n;
    std::vector<double> best(states, std::numeric_limits<double>::infinity());
    std::vector<std::uint8_t> took(states, 0xFF);
    best[0] = 0;
    std::vector<double> cost(entries.size() * n);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        for (std::size_t s = 0; s < n; ++s) cost[e * n + s] = placeCost(entries[e], slots[s], like);
    }
    for (std::size_t mask = 0; mask < states; ++mask) {
        if (best[mask] == std::numeric_limits<double>::infinity()) continue;
        const std::size_t e = static_cast<std::size_t>(__builtin_popcountll(mask));
        if (e >= entries.size()) continue;
        for (std::size_t s = 0; s < n; ++s) {
            if ((mask >> s & 1u) != 0) continue;
            const std::size_t next = mask | std::size_t{1} << s;
            const double total = best[mask] + cost[e * n + s];
            if (total < best[next]) {
                best[next] = total;
                took[next] = static_cast<std::uint8_t>(s);
            }
        }
    }
    std::size_t end = states;
    for (std::size_t mask = 0; mask < states; ++mask) {
        if (static_cast<std::size_t>(__builtin_popcountll(mask)) != entries.size()) continue;
        if (end == states || best[mask] < best[end]) end = mask;
    }
    std::vector<std::uint32_t> placed(entries.size(), 0);
    for (std::size_t mask = end, e = entries.size(); e > 0; --e) {
        const std::uint8_t s = took[mask];
        placed[e - 1] = slots[s];
        mask &= ~(std::size_t{1} << s);
    }
    return placed;
}

}  // namespace

MadePalette makePalette(const ColourCounts& counts, const MakeRequest& request) {
    MadePalette made{};
    Palette& palette = made.palette;
    bool reserved[kMaxColors] = {};
    std::uint32_t highestReserved = 0;
    std::uint32_t reservedCount = 0;
    std::vector<RGBColor> matchedKept;  // the kept entries opaque pixels may take
    for (const KeptEntry& kept : request.kept) {
        palette.colors[kept.index] = kept.colour;
        reserved[kept.index] = true;
        if (static_cast<int>(kept.index) != request.transparent) matchedKept.push_back(kept.colour);
    }
    if (request.transparent >= 0) reserved[request.transparent] = true;
    std::vector<std::uint32_t> slots;  // the free entries' indices
    for (std::uint32_t i = 0; i < request.colours; ++i) {
        if (reserved[i]) {
            ++reservedCount;
            highestReserved = i + 1;
        } else {
            slots.push_back(i);
        }
    }

    // The set's colours on the depth: a set of greys on its greys.
    const std::vector<ColourCounts::Counted>& counted = counts.colours();
    const bool greys = !counted.empty() && std::all_of(counted.begin(), counted.end(), [](const ColourCounts::Counted& c) {
        return c.colour.red == c.colour.green && c.colour.green == c.colour.blue;
    });
    std::vector<ColourCounts::Counted> held;
    held.reserve(counted.size());
    if (greys) {
        const std::vector<std::uint8_t> greyCodes = heldGreys(request.depth);
        for (const ColourCounts::Counted& c : counted) {
            const std::uint8_t g = nearestGrey(greyCodes, c.colour.red);
            held.push_back(ColourCounts::Counted{RGBColor{g, g, g}, c.pixels});
        }
    } else {
        for (const ColourCounts::Counted& c : counted) {
            held.push_back(ColourCounts::Counted{nearestHeld(request.depth, c.colour), c.pixels});
        }
        if (request.depth != ColourDepth::Rgb888) {
            std::sort(held.begin(), held.end(), [](const ColourCounts::Counted& a, const ColourCounts::Counted& b) {
                return keyOf(a.colour) < keyOf(b.colour);
            });
        }
    }
    // Merged, and without the colours a kept entry already gives.
    std::vector<ColourCounts::Counted> distinct;
    for (const ColourCounts::Counted& c : held) {
        if (!distinct.empty() && distinct.back().colour == c.colour) {
            distinct.back().pixels += c.pixels;
        } else {
            distinct.push_back(c);
        }
    }
    distinct.erase(std::remove_if(distinct.begin(), distinct.end(),
                                  [&](const ColourCounts::Counted& c) {
                                      return std::find(matchedKept.begin(), matchedKept.end(), c.colour) !=
                                             matchedKept.end();
                                  }),
                   distinct.end());

    std::vector<RGBColor> entries;
    if (distinct.size() <= slots.size()) {
        for (const ColourCounts::Counted& c : distinct) entries.push_back(c.colour);
    } else if (!slots.empty()) {
        std::vector<Point> points;
        if (distinct.size() > kMostPoints) points = cellsOf(distinct, 3);
        // Many colours in few cells (noise about a few colours): finer.
        if (points.size() < 4 * slots.size()) {
            points.clear();
            if (distinct.size() > kMostCells) points = cellsOf(distinct, 2);
        }
        if (points.empty()) {
            for (const ColourCounts::Counted& c : distinct) {
                const Light light = lightOfColour(c.colour);
                points.push_back(Point{light, cielabOf(light), static_cast<double>(c.pixels)});
            }
        }
        entries = clustered(points, slots.size(), matchedKept, Chooser(request.depth, greys),
                            request.madeFor != MadeFor::Nearest, greys);
    }

    // Darkest first, by OKLab lightness; of two as light, the lower colour value.
    std::vector<std::pair<double, std::uint32_t>> order;
    for (const RGBColor& c : entries) order.emplace_back(oklabOf(c).L, keyOf(c));
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = colourOfKey(order[i].second);

    std::uint32_t highestUsed = 0;
    if (request.like != nullptr && !entries.empty()) {
        const std::vector<std::uint32_t> placed = placedLike(entries, slots, *request.like);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            palette.colors[placed[i]] = entries[i];
            highestUsed = std::max(highestUsed, placed[i] + 1);
        }
    } else {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            palette.colors[slots[i]] = entries[i];
            highestUsed = std::max(highestUsed, slots[i] + 1);
        }
    }
    palette.count = std::max({highestUsed, highestReserved, std::uint32_t{1}});
    std::uint32_t reservedBelow = 0;
    for (std::uint32_t i = 0; i < palette.count; ++i) reservedBelow += reserved[i] ? 1u : 0u;
    made.spare = palette.count - reservedBelow - static_cast<std::uint32_t>(entries.size());
    return made;
}
