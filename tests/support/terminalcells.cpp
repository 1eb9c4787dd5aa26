// SPDX-License-Identifier: MIT
#include "support/terminalcells.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const std::string kUpper = "\xE2\x96\x80";
const std::string kLower = "\xE2\x96\x84";
const std::string kFull = "\xE2\x96\x88";

// The parameters of one SGR sequence, empty ones as 0; false for anything
// but digits and ';'.
bool parameters(const std::string& text, std::vector<unsigned>& out) {
    std::string digits;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';') {
            if (digits.size() > 3) return false;
            out.push_back(static_cast<unsigned>(std::stoul(digits.empty() ? "0" : digits)));
            digits.clear();
        } else if (text[i] >= '0' && text[i] <= '9') {
            digits += text[i];
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string TerminalColour::text() const {
    if (kind == Kind::Own) return "";
    if (kind == Kind::Entry) return "entry " + std::to_string(entry);
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", rgb.r, rgb.g, rgb.b);
    return hex;
}

TerminalCells readTerminalCells(const std::string& text) {
    TerminalCells cells;
    bool foreSet = false;
    TerminalColour fore, back;
    bool inverse = false;
    std::vector<TerminalCell> line;
    auto fail = [&](const std::string& what, std::size_t at) {
        if (cells.error.empty()) cells.error = what + " at byte " + std::to_string(at);
    };
    for (std::size_t i = 0; i < text.size() && cells.error.empty();) {
        if (text.compare(i, 2, "\033[") == 0) {
            std::size_t end = i + 2;
            while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
            if (end == text.size()) {
                fail("an unfinished sequence", i);
                break;
            }
            const std::string body = text.substr(i + 2, end - i - 2);
            const std::size_t at = i;
            i = end + 1;
            if (text[end] != 'm') {
                // Cursor and mode sequences (chafa hides the cursor on a terminal).
                if (body.empty() || body[0] != '?') fail("a control sequence other than SGR", at);
                continue;
            }
            std::vector<unsigned> p;
            if (!parameters(body, p)) {
                fail("an SGR sequence that is not numbers", at);
                continue;
            }
            for (std::size_t k = 0; k < p.size() && cells.error.empty(); ++k) {
                if (p[k] == 0) {
                    foreSet = false;
                    back = TerminalColour{};
                    inverse = false;
                } else if (p[k] == 7 || p[k] == 27) {
                    inverse = p[k] == 7;
                } else if (p[k] == 39) {
                    foreSet = false;
                } else if (p[k] == 49) {
                    back = TerminalColour{};
                } else if (p[k] == 38 || p[k] == 48) {
                    TerminalColour colour;
                    if (k + 4 < p.size() && p[k + 1] == 2 && p[k + 2] < 256 && p[k + 3] < 256 && p[k + 4] < 256) {
                        colour.kind = TerminalColour::Kind::Direct;
                        colour.rgb = Srgb{static_cast<std::uint8_t>(p[k + 2]), static_cast<std::uint8_t>(p[k + 3]),
                                          static_cast<std::uint8_t>(p[k + 4])};
                    } else if (k + 2 < p.size() && p[k + 1] == 5 && p[k + 2] < 256) {
                        colour.kind = TerminalColour::Kind::Entry;
                        colour.entry = p[k + 2];
                    } else {
                        fail("a colour of no form known", at);
                        break;
                    }
                    if (p[k] == 38) {
                        fore = colour;
                        foreSet = true;
                    } else {
                        back = colour;
                    }
                    k += colour.kind == TerminalColour::Kind::Direct ? 4 : 2;
                } else {
                    fail("an SGR attribute other than colour (" + std::to_string(p[k]) + ")", at);
                }
            }
        } else if (text[i] == '\n') {
            cells.lines.push_back(line);
            line.clear();
            ++i;
        } else {
            const bool upper = text.compare(i, 3, kUpper) == 0;
            const bool lower = text.compare(i, 3, kLower) == 0;
            const bool full = text.compare(i, 3, kFull) == 0;
            const bool space = text[i] == ' ';
            if (!upper && !lower && !full && !space) {
                fail("the byte " + std::to_string(static_cast<unsigned char>(text[i])), i);
                break;
            }
            // Inverse shows the background in the glyph's shape and the
            // foreground around it.
            const bool glyphSet = inverse ? true : foreSet;
            const TerminalColour glyphColour = inverse ? back : fore;
            const TerminalColour around = inverse ? fore : back;
            if (!space && !glyphSet) fail("a block in the terminal's own foreground", i);
            if (inverse && !foreSet) fail("inverse with the terminal's own foreground", i);
            TerminalCell cell;
            if (upper) cell = {glyphColour, around};
            if (lower) cell = {around, glyphColour};
            if (full) cell = {glyphColour, glyphColour};
            if (space) cell = {around, around};
            line.push_back(cell);
            i += space ? 1 : 3;
        }
    }
    if (cells.error.empty() && !text.empty() && text.back() != '\n') cells.error = "the text ends inside a line";
    return cells;
}

Srgb xtermRgb(unsigned entry) {
    if (entry >= 232 && entry <= 255) {
        const auto grey = static_cast<std::uint8_t>(8 + 10 * (entry - 232));
        return {grey, grey, grey};
    }
    if (entry < 16 || entry > 255) return {};
    const unsigned n = entry - 16;
    auto level = [](unsigned v) { return static_cast<std::uint8_t>(v == 0 ? 0 : 55 + 40 * v); };
    return {level(n / 36), level(n / 6 % 6), level(n % 6)};
}

std::vector<LinearRgb> averagedToGrid(const QualityImage& image, std::uint32_t width, std::uint32_t height,
                                      std::vector<bool>* clear) {
    std::vector<LinearRgb> grid(std::size_t{width} * height);
    if (clear != nullptr) clear->assign(grid.size(), false);
    // Lengths in units of 1 / (source size * grid size), whole numbers:
    // source pixel i spans [i * grid, (i + 1) * grid), grid pixel x spans
    // [x * source, (x + 1) * source), so every area is exact and a cell
    // half transparent is told exactly from one more than half.
    const std::uint64_t sw = image.width, sh = image.height;
    auto overlap = [](std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) {
        const std::uint64_t low = std::max(a0, b0), high = std::min(a1, b1);
        return high > low ? static_cast<double>(high - low) : 0.0;
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint64_t y0 = y * sh, y1 = (y + 1) * sh;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint64_t x0 = x * sw, x1 = (x + 1) * sw;
            LinearRgb sum;
            double opaque = 0, transparent = 0;
            for (std::uint64_t j = y0 / height; j < sh && j * height < y1; ++j) {
                const double wy = overlap(j * height, (j + 1) * height, y0, y1);
                for (std::uint64_t i = x0 / width; i < sw && i * width < x1; ++i) {
                    const double w = wy * overlap(i * width, (i + 1) * width, x0, x1);
                    const std::size_t at = static_cast<std::size_t>(j * sw + i);
                    if (!image.transparent.empty() && image.transparent[at]) {
                        transparent += w;
                        continue;
                    }
                    const LinearRgb c = linearOf(image.pixels[at]);
                    sum.r += w * c.r;
                    sum.g += w * c.g;
                    sum.b += w * c.b;
                    opaque += w;
                }
            }
            const std::size_t at = std::size_t{y} * width + x;
            if (clear != nullptr) (*clear)[at] = transparent > opaque;
            if (opaque > 0) grid[at] = {sum.r / opaque, sum.g / opaque, sum.b / opaque};
        }
    }
    return grid;
}

std::uint8_t encodedOf(double linear) {
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

CellError cellError(const TerminalCells& cells, const std::vector<LinearRgb>& grid, std::uint32_t width,
                    std::uint32_t height) {
    CellError result;
    double sum = 0;
    auto colourOf = [](const TerminalColour& c) {
        if (c.kind == TerminalColour::Kind::Direct) return c.rgb;
        if (c.kind == TerminalColour::Kind::Entry) return xtermRgb(c.entry);
        return Srgb{};
    };
    for (std::size_t n = 0; n < cells.lines.size(); ++n) {
        for (std::size_t x = 0; x < cells.lines[n].size() && x < width; ++x) {
            for (std::uint32_t half = 0; half < 2; ++half) {
                const std::size_t y = 2 * n + half;
                if (y >= height) continue;
                const TerminalCell& cell = cells.lines[n][x];
                const Srgb shown = colourOf(half == 0 ? cell.top : cell.bottom);
                sum += oklabDistance(oklabOf(shown), oklabOf(grid[y * width + x]));
                ++result.halves;
            }
        }
    }
    result.mean = result.halves == 0 ? 0 : sum / static_cast<double>(result.halves);
    return result;
}
