// SPDX-License-Identifier: MIT
#include "colour/mixing.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "colour/srgb.h"

namespace {

constexpr std::size_t kRows = 4;                  // red, green, blue, shares summing to 1
constexpr std::size_t kColumns = kMaxColors + 4;  // the entries, then one artificial variable a row
constexpr double kTiny = 1e-12;

// A dense simplex tableau: rows of coefficients and their right-hand side,
// and which column each row's basic variable is. Pivots are chosen by
// Bland's rule (the lowest column that improves, the lowest row on a tie
// of ratios), which cannot cycle and makes the result the same everywhere.
struct Tableau {
    double a[kRows][kColumns + 1] = {};
    std::size_t basis[kRows] = {};

    void pivot(std::size_t row, std::size_t column) {
        const double p = a[row][column];
        for (double& v : a[row]) v /= p;
        for (std::size_t r = 0; r < kRows; ++r) {
            if (r == row || a[r][column] == 0.0) continue;
            const double f = a[r][column];
            for (std::size_t c = 0; c <= kColumns; ++c) a[r][c] -= f * a[row][c];
        }
        basis[row] = column;
    }

    // Minimises cost . x over the allowed columns; false when unbounded
    // (which cannot happen here: every share is at most 1).
    bool minimise(const double (&cost)[kColumns], const bool (&allowed)[kColumns]) {
        for (int guard = 0; guard < 200; ++guard) {
            std::size_t entering = kColumns;
            for (std::size_t c = 0; c < kColumns && entering == kColumns; ++c) {
                if (!allowed[c]) continue;
                double reduced = cost[c];
                for (std::size_t r = 0; r < kRows; ++r) reduced -= cost[basis[r]] * a[r][c];
                if (reduced < -kTiny) entering = c;
            }
            if (entering == kColumns) return true;
            std::size_t leaving = kRows;
            double best = 0.0;
            for (std::size_t r = 0; r < kRows; ++r) {
                if (a[r][entering] <= kTiny) continue;
                const double ratio = a[r][kColumns] / a[r][entering];
                if (leaving == kRows || ratio < best - kTiny ||
                    (ratio <= best + kTiny && basis[r] < basis[leaving])) {
                    leaving = r;
                    best = ratio;
                }
            }
            if (leaving == kRows) return false;
            pivot(leaving, entering);
        }
        return true;
    }
};

// Inverts a 4 by 4 matrix by Gauss-Jordan elimination with partial
// pivoting; false when it is singular.
bool invert(double (&m)[4][4], double (&out)[4][4]) {
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) out[i][j] = i == j ? 1.0 : 0.0;
    }
    for (std::size_t col = 0; col < 4; ++col) {
        std::size_t pivotRow = col;
        for (std::size_t r = col + 1; r < 4; ++r) {
            const double v = m[r][col] < 0.0 ? -m[r][col] : m[r][col];
            const double best = m[pivotRow][col] < 0.0 ? -m[pivotRow][col] : m[pivotRow][col];
            if (v > best) pivotRow = r;
        }
        const double p = m[pivotRow][col];
        if ((p < 0.0 ? -p : p) < kTiny) return false;
        for (std::size_t j = 0; j < 4; ++j) {
            const double t = m[col][j];
            m[col][j] = m[pivotRow][j];
            m[pivotRow][j] = t;
            const double u = out[col][j];
            out[col][j] = out[pivotRow][j];
            out[pivotRow][j] = u;
        }
        for (std::size_t j = 0; j < 4; ++j) {
            m[col][j] /= p;
            out[col][j] /= p;
        }
        for (std::size_t r = 0; r < 4; ++r) {
            if (r == col || m[r][col] == 0.0) continue;
            const double f = m[r][col];
            for (std::size_t j = 0; j < 4; ++j) {
                m[r][j] -= f * m[col][j];
                out[r][j] -= f * out[col][j];
            }
        }
    }
    return true;
}

}  // namespace

// Phase one finds shares that give the colour at all (the artificial
// variables driven to 0); phase two, from there, the cheapest, where an
// entry's cost is its squared CIEDE2000 difference from the colour: the
// mean squared difference of the pixels, which a sprinkling of far
// entries (white dots in a dark grey) raises more than it lowers the rest. The basis at
// the end is at most four entries, the corners of the simplex around the
// colour; a row whose artificial variable is still basic (at 0) keeps its
// unit column, so that the basis stays invertible.
bool mixtureOf(const Light& light, const PaletteMatcher& matcher, EntrySet among, Mixture& mixture) {
    const double target[kRows] = {light.r, light.g, light.b, 1.0};
    if (light.r < 0.0 || light.g < 0.0 || light.b < 0.0 || light.r > 1.0 || light.g > 1.0 || light.b > 1.0) {
        return false;
    }
    Tableau t;
    bool allowed[kColumns] = {};
    double column[kColumns][kRows] = {};
    const LabColour lab = cielabOf(light);
    double cost[kColumns] = {};
    for (std::uint32_t i = 0; i < matcher.count(); ++i) {
        if ((among >> i & 1u) == 0) continue;
        allowed[i] = true;
        const RGBColor& c = matcher.colour(i);
        const double entry[kRows] = {lightOf(c.red), lightOf(c.green), lightOf(c.blue), 1.0};
        for (std::size_t r = 0; r < kRows; ++r) column[i][r] = entry[r];
        const double d = matcher.difference(lab, i);
        cost[i] = d * d;
    }
    for (std::size_t r = 0; r < kRows; ++r) {
        for (std::size_t i = 0; i < kMaxColors; ++i) t.a[r][i] = column[i][r];
        t.a[r][kMaxColors + r] = 1.0;
        t.a[r][kColumns] = target[r];
        t.basis[r] = kMaxColors + r;
        column[kMaxColors + r][r] = 1.0;
    }
    double phaseOne[kColumns] = {};
    bool everyColumn[kColumns] = {};
    for (std::size_t c = 0; c < kColumns; ++c) everyColumn[c] = c >= kMaxColors || allowed[c];
    for (std::size_t r = 0; r < kRows; ++r) phaseOne[kMaxColors + r] = 1.0;
    if (!t.minimise(phaseOne, everyColumn)) return false;
    for (std::size_t r = 0; r < kRows; ++r) {
        if (t.basis[r] >= kMaxColors && t.a[r][kColumns] > 1e-9) return false;
    }
    if (!t.minimise(cost, allowed)) return false;
    double m[4][4] = {};
    for (std::size_t k = 0; k < kRows; ++k) {
        const std::size_t c = t.basis[k];
        mixture.entry[k] = c < kMaxColors ? static_cast<std::uint8_t>(c) : Mixture::kNoEntry;
        for (std::size_t r = 0; r < kRows; ++r) m[r][k] = column[c][r];
    }
    mixture.entries = 0;
    for (const std::uint8_t e : mixture.entry) {
        if (e != Mixture::kNoEntry) mixture.entries = static_cast<EntrySet>(mixture.entries | 1u << e);
    }
    return invert(m, mixture.inverse);
}

Mixtures::Mixtures(const PaletteMatcher& matcher)
    : matcher_(matcher),
      cells_(static_cast<Slot*>(std::calloc(kCells, sizeof(Slot))), std::free),
      greys_(256, Slot{0xFFFFFFFF, false, {}}) {
    if (!cells_) throw std::bad_alloc();
}

const Mixture* Mixtures::of(const RGBColor& c) {
    const bool grey = c.red == c.green && c.green == c.blue && matcher_.greysBracket(cielabOf(c).L);
    if (grey) {
        Slot& slot = greys_[c.red];
        if (slot.key != c.red) {
            slot.key = c.red;
            slot.found = mixtureOf(lightOfColour(c), matcher_, matcher_.greys(), slot.mixture);
        }
        return slot.found ? &slot.mixture : nullptr;
    }
    const std::uint32_t cell = std::uint32_t{c.red} >> 3 << 10 | std::uint32_t{c.green} >> 3 << 5 | std::uint32_t{c.blue} >> 3;
    // The key is the cell + 1, so that a zeroed slot is none.
    Slot& slot = cells_.get()[cell];
    if (slot.key != cell + 1) {
        slot.key = cell + 1;
        const RGBColor centre{static_cast<std::uint8_t>((c.red & ~7) | 4), static_cast<std::uint8_t>((c.green & ~7) | 4),
                              static_cast<std::uint8_t>((c.blue & ~7) | 4)};
        slot.found = mixtureOf(lightOfColour(centre), matcher_, kEveryEntry, slot.mixture);
    }
    return slot.found ? &slot.mixture : nullptr;
}
