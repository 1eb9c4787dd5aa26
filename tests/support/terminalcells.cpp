// SPDX-License-Identifier: MIT
#include "support/terminalcells.h"

#include <algorithm>
#include <cstdio>

namespace {

// Turns the bytes of a half-block drawing back into colours and measures them against a picture.
// readTerminalCells walks the bytes once: apply changes the pens for a colour sequence, and a
// glyph copies the pens' present ink and paper into a new cell. halvesOf lays the cells out as
// pixels, two rows to a line, and drawingError trims that image to the grid's rows before
// gridError compares the two. What cannot be read or compared is reported as text in an error
// field, so a caller has to look there before using the rest.
const std::string kUpperHalf = "\xE2\x96\x80";  // U+2580
const std::string kLowerHalf = "\xE2\x96\x84";  // U+2584
const std::string kFullBlock = "\xE2\x96\x88";  // U+2588

// Entry and colour keep their defaults, since operator== looks at neither for the terminal's own
// colours.
ShownColour terminalColour(ShownColour::Kind kind) {
    ShownColour c;
    c.kind = kind;
    return c;
}

// Keeps the entry's number beside its 24-bit colour: text() names the number, while halvesOf
// copies only the colour. Callers pass values below 256, so the casts lose nothing.
ShownColour entryColour(unsigned entry) {
    ShownColour c;
    c.kind = ShownColour::Kind::Set;
    c.entry = static_cast<int>(entry);
    c.colour = xtermColour(static_cast<std::uint8_t>(entry));
    return c;
}

// The entry stays -1, so 95,135,215 given this way is not equal to entry 68, although both show
// the same colour.
ShownColour directColour(unsigned r, unsigned g, unsigned b) {
    ShownColour c;
    c.kind = ShownColour::Kind::Set;
    c.colour = Srgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
    return c;
}

// The graphic rendition as the terminal holds it between glyphs.
struct Pens {
    ShownColour fore = terminalColour(ShownColour::Kind::TerminalForeground);
    ShownColour back = terminalColour(ShownColour::Kind::TerminalBackground);
    // A flag rather than a swap of the two pens: a colour set while it is on still goes to its own
    // pen, and 27 can undo the reversal without losing anything.
    bool reverse = false;

    // What a glyph's strokes and what the rest of its cell show.
    ShownColour ink() const { return reverse ? back : fore; }
    ShownColour paper() const { return reverse ? fore : back; }
};

// Applies one SGR sequence's numbers (an empty one counts as 0). False with
// the reason for a number, or a colour's form, that this reader does not know.
bool apply(const std::vector<unsigned>& p, Pens& pens, std::string& why) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        const unsigned n = p[i];
        if (n == 0) {
            // Clears the reversal too. Numbers after it in the same sequence still count, so 0;31
            // ends with entry 1 as foreground.
            pens = Pens{};
        } else if (n == 7 || n == 27) {
            pens.reverse = n == 7;
        } else if (n == 39) {
            pens.fore = terminalColour(ShownColour::Kind::TerminalForeground);
        } else if (n == 49) {
            pens.back = terminalColour(ShownColour::Kind::TerminalBackground);
        } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
            // The bright colours are entries 8 to 15: 97 gives 97 - 90 + 8 = 15, and 31 gives 1.
            pens.fore = entryColour(n >= 90 ? n - 90 + 8 : n - 30);
        } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
            pens.back = entryColour(n >= 100 ? n - 100 + 8 : n - 40);
        } else if (n == 38 || n == 48) {
            ShownColour& pen = n == 38 ? pens.fore : pens.back;
            // The length is tested first, so nothing past the end of p is read. Skipping two
            // numbers, with the loop's own step, lands on the next rendition: in 38;5;232;48;5;21
            // i goes from 0 to 3, where 48 stands.
            if (i + 2 < p.size() && p[i + 1] == 5 && p[i + 2] < 256) {
                pen = entryColour(p[i + 2]);
                i += 2;
            } else if (i + 4 < p.size() && p[i + 1] == 2 && p[i + 2] < 256 && p[i + 3] < 256 && p[i + 4] < 256) {
                pen = directColour(p[i + 2], p[i + 3], p[i + 4]);
                i += 4;
            } else {
                // Numbers before this one may already have changed the pens. The reader stops on
                // false, so no cell is drawn with them.
                why = "a colour of " + std::to_string(n) + " in a form other than ;5;n and ;2;r;g;b";
                return false;
            }
        } else {
            why = "the graphic rendition " + std::to_string(n);
            return false;
        }
    }
    return true;
}

}  // namespace

bool ShownColour::operator==(const ShownColour& other) const {
    if (kind != other.kind) return false;
    if (kind != Kind::Set) return true;
    return entry == other.entry && colour.r == other.colour.r && colour.g == other.colour.g &&
           colour.b == other.colour.b;
}

std::string ShownColour::text() const {
    if (kind == Kind::TerminalBackground) return "";
    if (kind == Kind::TerminalForeground) return "the terminal's foreground";
    if (entry >= 0) return "entry " + std::to_string(entry);
    // Exactly a hash, six digits and the closing null.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", colour.r, colour.g, colour.b);
    return hex;
}

Srgb xtermColour(std::uint8_t entry) {
    // xterm's own defaults for the first 16.
    static const Srgb kStandard[16] = {
        {0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},   {0, 0, 238},     {205, 0, 205},
        {0, 205, 205},   {229, 229, 229}, {127, 127, 127}, {255, 0, 0}, {0, 255, 0},     {255, 255, 0},
        {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    if (entry < 16) return kStandard[entry];
    if (entry >= 232) {
        // Entry 232 gives 8 and entry 255 gives 8 + 10 * 23 = 238, so the cast never cuts a value.
        const auto grey = static_cast<std::uint8_t>(8 + 10 * (entry - 232));
        return {grey, grey, grey};
    }
    const int cube = entry - 16;
    // The step from 0 to 1 is 95 and the later ones 40, so 0 needs its own case. Entry 68 is 52 in
    // the cube, or 1, 2 and 4 in base six, which gives 95, 135, 215.
    const auto level = [](int v) { return static_cast<std::uint8_t>(v == 0 ? 0 : 55 + 40 * v); };
    return {level(cube / 36), level(cube / 6 % 6), level(cube % 6)};
}

TerminalDrawing readTerminalCells(const std::string& bytes) {
    TerminalDrawing drawing;
    Pens pens;
    TerminalLine line;
    // True while the latest colour sequence was all zeros and no glyph has followed it. Line ends
    // and cursor sequences leave it as it is.
    bool resetLast = false;
    bool open = false;  // something came after the last line end
    const auto where = [](std::size_t at) { return " at byte " + std::to_string(at); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        open = true;
        // compare clips at the end of the string, so an ESC as the very last byte does not match
        // here and is refused below as a byte that draws no cell.
        if (bytes.compare(i, 2, "\033[") == 0) {
            std::size_t end = i + 2;
            while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';' ||
                                          bytes[end] == '?')) {
                ++end;
            }
            if (end == bytes.size()) {
                drawing.error = "an unfinished escape sequence" + where(i);
                break;
            }
            const std::string body = bytes.substr(i + 2, end - i - 2);
            const char command = bytes[end];
            if (body == "?25" && (command == 'l' || command == 'h')) {
                // The cursor hidden or shown: nothing drawn.
            } else if (command != 'm' || body.find('?') != std::string::npos) {
                drawing.error = "an escape sequence other than a graphic rendition" + where(i);
                break;
            } else {
                std::vector<unsigned> numbers;
                std::string digits;
                // Runs one step past the end so that the last number is stored as well. An empty
                // body therefore gives a single 0, which makes ESC [ m a reset.
                for (std::size_t j = 0; j <= body.size(); ++j) {
                    if (j == body.size() || body[j] == ';') {
                        // At most three digits reach stoul, so it cannot overflow. Values from 256
                        // to 999 pass here and are left for apply to refuse.
                        if (digits.size() > 3) {
                            drawing.error = "a number too large in a graphic rendition" + where(i);
                            break;
                        }
                        numbers.push_back(digits.empty() ? 0u : static_cast<unsigned>(std::stoul(digits)));
                        digits.clear();
                    } else {
                        digits += body[j];
                    }
                }
                // The break above leaves only the loop over the digits; this one ends the reading.
                if (!drawing.error.empty()) break;
                std::string why;
                if (!apply(numbers, pens, why)) {
                    drawing.error = why + where(i);
                    break;
                }
                resetLast = std::all_of(numbers.begin(), numbers.end(), [](unsigned n) { return n == 0; });
            }
            i = end + 1;
        } else if (bytes[i] == '\n' || bytes.compare(i, 2, "\r\n") == 0) {
            line.endsWithReset = resetLast;
            drawing.lines.push_back(line);
            line = TerminalLine{};
            open = false;
            i += bytes[i] == '\n' ? 1u : 2u;
        } else if (bytes[i] == ' ') {
            line.cells.push_back({pens.paper(), pens.paper()});
            resetLast = false;
            ++i;
        } else if (bytes.compare(i, 3, kUpperHalf) == 0) {
            line.cells.push_back({pens.ink(), pens.paper()});
            resetLast = false;
            i += 3;
        } else if (bytes.compare(i, 3, kLowerHalf) == 0) {
            line.cells.push_back({pens.paper(), pens.ink()});
            resetLast = false;
            i += 3;
        } else if (bytes.compare(i, 3, kFullBlock) == 0) {
            line.cells.push_back({pens.ink(), pens.ink()});
            resetLast = false;
            i += 3;
        } else {
            // Through unsigned char, so that a byte above 127 is not printed as a negative number.
            drawing.error = "the byte " + std::to_string(static_cast<unsigned char>(bytes[i])) + where(i) +
                            ", which draws no cell";
            break;
        }
    }
    // After an error the line being read is dropped, while the lines completed before it stay in
    // the drawing.
    if (drawing.error.empty() && open) {
        line.endsWithReset = resetLast;
        drawing.lines.push_back(line);
    }
    return drawing;
}

QualityImage halvesOf(const TerminalDrawing& drawing) {
    QualityImage image;
    for (const TerminalLine& line : drawing.lines) {
        image.width = std::max(image.width, static_cast<std::uint32_t>(line.cells.size()));
    }
    image.height = static_cast<std::uint32_t>(drawing.lines.size() * 2);
    const std::size_t count = std::size_t{image.width} * image.height;
    image.pixels.assign(count, Srgb{});
    image.transparent.assign(count, true);
    for (std::size_t y = 0; y < drawing.lines.size(); ++y) {
        const std::vector<TerminalCell>& cells = drawing.lines[y].cells;
        for (std::size_t x = 0; x < cells.size(); ++x) {
            const ShownColour* halves[2] = {&cells[x].top, &cells[x].bottom};
            for (std::size_t half = 0; half < 2; ++half) {
                if (halves[half]->kind != ShownColour::Kind::Set) continue;
                const std::size_t at = (2 * y + half) * image.width + x;
                image.pixels[at] = halves[half]->colour;
                image.transparent[at] = false;
            }
        }
    }
    return image;
}

DrawingFigures drawingError(const TerminalDrawing& drawing, const QualityGrid& grid) {
    DrawingFigures figures;
    QualityImage shown = halvesOf(drawing);
    // Lines come in pairs of rows, so a grid of 3 rows needs a drawing of 4.
    if (shown.width != grid.columns || shown.height != grid.rows + grid.rows % 2) {
        figures.error = "a drawing of " + std::to_string(shown.width) + " by " + std::to_string(shown.height) +
                        " half cells, not " + std::to_string(grid.columns) + " by " + std::to_string(grid.rows);
        return figures;
    }
    // An odd last row has only its top halves.
    shown.height = grid.rows;
    // Cutting the end of the row-ordered pixels removes just the spare bottom row: 2 columns by 3
    // rows keeps 6 pixels of 8.
    shown.pixels.resize(std::size_t{grid.columns} * grid.rows);
    shown.transparent.resize(shown.pixels.size());
    std::size_t opaque = 0, unknown = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
        if (grid.opaque[i] < 0.5) continue;
        ++opaque;
        if (shown.transparent[i]) ++unknown;
    }
    if (unknown != 0) {
        figures.error = std::to_string(unknown) + " of " + std::to_string(opaque) +
                        " opaque half cells show no colour of their own";
        return figures;
    }
    // Reached only when every half that counts as opaque has a known colour.
    const GridFigures f = gridError(grid, shown);
    figures.oklab = f.oklab;
    figures.compared = f.compared;
    return figures;
}
