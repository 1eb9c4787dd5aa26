// SPDX-License-Identifier: MIT
// The reader of what a picture drawn in a terminal shows (the colour of
// each half of each cell), on sequences whose meaning is known, on what it
// must refuse, and on what pelgen-palette view and chafa really write.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/quality.h"
#include "support/run.h"
#include "support/terminalcells.h"

namespace {

// Checks the half-block reader with byte strings whose cells are known, with byte strings it must
// stop at, and with what two real programs write. rgb and entry build the expected colours, and
// describe turns both sides into text so that a mismatch shows its numbers. The tests of halvesOf
// and drawingError take their input from readTerminalCells, so a fault in the reader shows up
// there too. bands and expectShows serve the two tests that run a program: one makes the picture,
// the other compares what came back.
const std::string kUpper = "\xE2\x96\x80";
const std::string kLower = "\xE2\x96\x84";
const std::string kFull = "\xE2\x96\x88";

// The entry stays -1, as for a colour the reader got in the 24-bit form.
ShownColour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    ShownColour c;
    c.kind = ShownColour::Kind::Set;
    c.colour = {r, g, b};
    return c;
}

// The colour comes from xtermColour, which is itself under test, so cases built with this prove
// the entry's number. The colours are held to fixed values in TheColoursOfXtermsEntries.
ShownColour entry(int n) {
    ShownColour c;
    c.kind = ShownColour::Kind::Set;
    c.entry = n;
    c.colour = xtermColour(static_cast<std::uint8_t>(n));
    return c;
}

const ShownColour kBackground{};
const ShownColour kForeground{ShownColour::Kind::TerminalForeground, {}, -1};

// Gives the entry and the colour together, as in "entry 68 95,135,215", where text() would give
// the entry alone. A right number with a wrong colour therefore still fails.
std::string describe(const ShownColour& c) {
    if (c.kind == ShownColour::Kind::TerminalBackground) return "background";
    if (c.kind == ShownColour::Kind::TerminalForeground) return "foreground";
    return (c.entry >= 0 ? "entry " + std::to_string(c.entry) + " " : std::string()) + std::to_string(c.colour.r) +
           "," + std::to_string(c.colour.g) + "," + std::to_string(c.colour.b);
}

// Each case holds the whole expected drawing: cells as top and bottom by line, and one reset flag
// a line. In the reverse video case the foreground is entry 131, so a space, which shows paper,
// comes out as 131 in both halves; the upper half block then has the background pen on top, until
// 27 turns it round again.
TEST(TerminalCells, ReadsTheColoursOfEachHalf) {
    // Throughout the cases a is set as the foreground and b as the background.
    const ShownColour a = rgb(1, 2, 3), b = rgb(4, 5, 6);
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::vector<TerminalCell>> lines;
        std::vector<bool> resets;
    } cases[] = {
        {"an upper half: foreground on top", "\033[38;2;1;2;3m\033[48;2;4;5;6m" + kUpper + "\033[0m\n", {{{a, b}}}, {true}},
        {"a lower half: foreground below, both set in one sequence", "\033[38;2;1;2;3;48;2;4;5;6m" + kLower + "\033[0m\n",
         {{{b, a}}}, {true}},
        {"a full block and a space", "\033[38;2;1;2;3;48;2;4;5;6m" + kFull + " \033[m\n", {{{a, a}, {b, b}}}, {true}},
        {"reverse video swaps the pens for a space and a half block",
         "\033[7m\033[38;5;131m \033[48;2;4;5;6m" + kUpper + "\033[27m" + kUpper + "\033[0m\n",
         {{{entry(131), entry(131)}, {b, entry(131)}, {entry(131), b}}}, {true}},
        {"the 256 colours: cube and grey ramp", "\033[38;5;232;48;5;21m" + kUpper + "\033[0m\n",
         {{{entry(232), entry(21)}}}, {true}},
        {"the eight and the bright colours", "\033[31;42m" + kUpper + "\033[97;104m" + kUpper + "\033[0m\n",
         {{{entry(1), entry(2)}, {entry(15), entry(12)}}}, {true}},
        {"the terminal's own colours", "\033[38;2;1;2;3m" + kLower + "\033[0m" + kUpper + "\033[48;2;4;5;6;39m" + kUpper +
                                           "\033[49m \n",
         {{{kBackground, a}, {kForeground, kBackground}, {kForeground, b}, {kBackground, kBackground}}}, {false}},
        {"colours carry on to the next line; CR LF ends a line too", "\033[38;2;1;2;3;48;2;4;5;6m" + kUpper + "\r\n" +
                                                                         kLower + "\n",
         {{{a, b}}, {{b, a}}}, {false, false}},
        {"the cursor hidden and shown draws nothing", "\033[?25l\033[38;2;1;2;3m" + kFull + "\033[0m\033[?25h\n",
         {{{a, a}}}, {true}},
        {"a reset that sets a colour again is no reset at the line end",
         "\033[38;2;1;2;3m" + kFull + "\033[0;31m\n", {{{a, a}}}, {false}},
        {"a last line without its line end", "\033[38;2;1;2;3m" + kFull + "\033[0m", {{{a, a}}}, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TerminalDrawing drawing = readTerminalCells(c.bytes);
        // These checks are ASSERTs because the loops below index the drawing by the expected
        // sizes. One that fails ends the whole test, so the cases after it do not run.
        ASSERT_EQ(drawing.error, "");
        ASSERT_EQ(drawing.lines.size(), c.lines.size());
        for (std::size_t y = 0; y < c.lines.size(); ++y) {
            EXPECT_EQ(drawing.lines[y].endsWithReset, c.resets[y]) << "line " << y;
            ASSERT_EQ(drawing.lines[y].cells.size(), c.lines[y].size()) << "line " << y;
            for (std::size_t x = 0; x < c.lines[y].size(); ++x) {
                // Compared as text, so that the message names the colours instead of dumping the
                // bytes of a struct.
                EXPECT_EQ(describe(drawing.lines[y].cells[x].top), describe(c.lines[y][x].top)) << "cell " << x << ", " << y;
                EXPECT_EQ(describe(drawing.lines[y].cells[x].bottom), describe(c.lines[y][x].bottom))
                    << "cell " << x << ", " << y;
            }
        }
    }
}

// The full message is compared, position included. The position is where the refused sequence
// starts, not the number inside it: in the fifth case the reset takes bytes 0 to 3, so the
// sequence with the 1 is reported at byte 4.
TEST(TerminalCells, StopsAtWhatDrawsNoCell) {
    const struct {
        std::string bytes;
        const char* error;
    } cases[] = {
        {"\033[2J", "an escape sequence other than a graphic rendition at byte 0"},
        {"\033[?1049h", "an escape sequence other than a graphic rendition at byte 0"},
        {"\033[38;2;1;2m" + kUpper, "a colour of 38 in a form other than ;5;n and ;2;r;g;b at byte 0"},
        {"\033[48;5;256m", "a colour of 48 in a form other than ;5;n and ;2;r;g;b at byte 0"},
        {"\033[0m\033[1m", "the graphic rendition 1 at byte 4"},
        {"\033[38;5;1234m", "a number too large in a graphic rendition at byte 0"},
        {"\033[38;2;1", "an unfinished escape sequence at byte 0"},
        {kUpper + "x", "the byte 120 at byte 3, which draws no cell"},
        {"\r" + kUpper, "the byte 13 at byte 0, which draws no cell"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readTerminalCells(c.bytes).error, c.error);
    }
}

TEST(TerminalCells, TheColoursOfXtermsEntries) {
    // The entries sit at the edges of each range: 16 and 231 begin and end the cube, 232 and 255
    // the greys. Between them, 244 is 8 + 10 * 12 = 128, and 196 is 180 in the cube, or 5, 0, 0,
    // which is full red.
    const struct {
        int entry;
        Srgb colour;
    } cases[] = {
        {1, {205, 0, 0}},     {8, {127, 127, 127}}, {16, {0, 0, 0}},      {21, {0, 0, 255}},
        {68, {95, 135, 215}}, {196, {255, 0, 0}},   {231, {255, 255, 255}}, {232, {8, 8, 8}},
        {244, {128, 128, 128}}, {255, {238, 238, 238}},
    };
    for (const auto& c : cases) {
        const Srgb got = xtermColour(static_cast<std::uint8_t>(c.entry));
        // rgb wraps both sides only so that describe can print them.
        EXPECT_EQ(describe(rgb(got.r, got.g, got.b)), describe(rgb(c.colour.r, c.colour.g, c.colour.b))) << c.entry;
    }
}

TEST(TerminalCells, TheHalvesAsAPicture) {
    // The second line has one cell where the first has two, so its missing cell must come out
    // transparent. The reset before it also puts the terminal's background in the top half of its
    // lower half block.
    const std::string bytes = "\033[38;2;1;2;3;48;2;4;5;6m" + kUpper + kLower + "\033[0m\n\033[38;2;7;8;9m" + kLower + "\n";
    const QualityImage image = halvesOf(readTerminalCells(bytes));
    ASSERT_EQ(image.width, 2u);
    ASSERT_EQ(image.height, 4u);
    // Row by row, two pixels each: 1 4 and 4 1 from the first line, then nothing known on top and
    // 7 below from the second.
    const std::vector<int> expected = {1, 4, 4, 1, -1, -1, 7, -1};  // a pixel's red, -1: transparent
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(image.transparent[i], expected[i] < 0) << "pixel " << i;
        if (expected[i] >= 0) {
            EXPECT_EQ(image.pixels[i].r, expected[i]) << "pixel " << i;
        }
    }
}

// A drawing against the picture it shows: the halves of an odd last row's
// bottom are no part of it; a drawing of another size, or one that leaves
// a half where the picture is opaque to the terminal's own colours, gives
// no figure but the reason.
TEST(TerminalCells, ADrawingMeasuredAgainstItsPicture) {
    // The picture's rows are grey red, red grey and grey grey, so neighbouring halves differ and a
    // swap of top and bottom, or of two cells, would show.
    const Srgb grey{119, 119, 119}, red{200, 0, 0};
    // Two by three: its grid is two cells wide and three rows high.
    const QualityGrid grid = averagedTo({2, 3, {grey, red, red, grey, grey, grey}, {}}, 2, 3);
    const std::string greyRed = "\033[38;2;119;119;119;48;2;200;0;0m";
    // The last line is drawn after a reset, so its bottom halves show the terminal's background.
    // They belong to a fourth row that the grid does not have, and must not be counted as unknown.
    const std::string exact = greyRed + kUpper + "\033[38;2;200;0;0;48;2;119;119;119m" + kUpper +
                              "\033[0m\n\033[38;2;119;119;119m" + kUpper + kUpper + "\033[0m\n";
    const DrawingFigures same = drawingError(readTerminalCells(exact), grid);
    EXPECT_EQ(same.error, "");
    // Two columns by three rows, without the spare bottom row.
    EXPECT_EQ(same.compared, 6u);
    EXPECT_EQ(same.oklab, 0.0);
    // The last line's second cell red on top: one half of six is off.
    const std::string off = greyRed + kUpper + "\033[38;2;200;0;0;48;2;119;119;119m" + kUpper +
                            "\033[0m\n\033[38;2;119;119;119m" + kUpper + "\033[38;2;200;0;0m" + kUpper + "\033[0m\n";
    const DrawingFigures one = drawingError(readTerminalCells(off), grid);
    EXPECT_EQ(one.error, "");
    EXPECT_EQ(one.compared, 6u);
    // The figure is a mean: five halves add nothing, and the sixth adds the distance from grey to
    // red. The tolerance allows for rounding in the sum.
    EXPECT_NEAR(one.oklab, oklabDistance(oklabOf(grey), oklabOf(red)) / 6.0, 1e-12);
    // The first drawing is one cell wide and the second three lines high. The third has the right
    // size, but its last glyph comes after a reset and shows the terminal's foreground on top,
    // where the picture is opaque.
    const struct {
        std::string bytes;
        const char* error;
    } refused[] = {
        {greyRed + kUpper + "\033[0m\n", "a drawing of 1 by 2 half cells, not 2 by 3"},
        {greyRed + kUpper + kUpper + "\033[0m\n" + greyRed + kUpper + kUpper + "\033[0m\n" + greyRed + kUpper + kUpper +
             "\033[0m\n",
         "a drawing of 2 by 6 half cells, not 2 by 3"},
        {greyRed + kUpper + kUpper + "\033[0m\n\033[38;2;119;119;119m" + kUpper + "\033[0m" + kUpper + "\n",
         "1 of 6 opaque half cells show no colour of their own"},
    };
    for (const auto& c : refused) EXPECT_EQ(drawingError(readTerminalCells(c.bytes), grid).error, c.error);
    // Where the picture is transparent, the terminal's own colours are what
    // it should show: the half is not compared, and no reason given.
    const QualityGrid holes = averagedTo({2, 1, {grey, grey}, {false, true}}, 2, 1);
    // The first cell shows grey on top and the space shows the terminal's background. With a grid
    // one row high the bottom halves fall away, which leaves one opaque half to compare.
    const DrawingFigures clear = drawingError(readTerminalCells("\033[38;2;119;119;119m" + kUpper + "\033[0m \n"), holes);
    EXPECT_EQ(clear.error, "");
    EXPECT_EQ(clear.compared, 1u);
}

// What the tests print of a shown colour.
TEST(TerminalCells, AShownColourAsText) {
    // The red of 1 has to keep its leading zero.
    EXPECT_EQ(rgb(1, 171, 255).text(), "#01ABFF");
    EXPECT_EQ(entry(244).text(), "entry 244");
    EXPECT_EQ(kBackground.text(), "");
    EXPECT_EQ(kForeground.text(), "the terminal's foreground");
}

// A picture in four bands, each a flat colour on a level of xterm's cube, so
// that both colour modes show them as they are.
QualityImage bands(std::uint32_t width, std::uint32_t height) {
    const Srgb colours[4] = {{215, 0, 0}, {0, 0, 215}, {95, 135, 215}, {255, 255, 255}};
    // The transparency list is left empty, so code that takes this picture must not index it;
    // expectShows reads only that of the drawing.
    QualityImage image{width, height, {}, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        // Multiplying before dividing keeps the bands even: with 16 rows, rows 0 to 3 give 0 and
        // row 15 gives 60 / 16 = 3. With 4 rows each row is a band of its own.
        for (std::uint32_t x = 0; x < width; ++x) image.pixels.push_back(colours[y * 4 / height]);
    }
    return image;
}

// A failed ASSERT returns from this function only, and the calling test carries on. The size
// checks come first because the loop indexes the drawing by the picture's pixel count.
void expectShows(const QualityImage& shown, const QualityImage& picture) {
    ASSERT_EQ(shown.width, picture.width);
    ASSERT_EQ(shown.height, picture.height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        EXPECT_FALSE(shown.transparent[i]) << "pixel " << i;
        EXPECT_EQ(describe(rgb(shown.pixels[i].r, shown.pixels[i].g, shown.pixels[i].b)),
                  describe(rgb(picture.pixels[i].r, picture.pixels[i].g, picture.pixels[i].b)))
            << "pixel " << i;
    }
}

// pelgen-palette view draws a small picture a pixel a half cell, in 24-bit
// colours or in the 256, and the reader gets the picture back.
TEST(TerminalCells, ReadsPelgenPalettesView) {
    TempDir dir;
    const QualityImage picture = bands(6, 4);
    writeFile(dir.file("bands.bmp"), bmpOf(picture));
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "24-bit" : "256 colours");
        RunOptions options(dir.path());
        // Makes standard output a pseudo-terminal, wider than the six cells the picture needs.
        options.terminalColumns = 80;
        // NO_COLOR and COLUMNS are removed so that the settings of whoever runs the tests do not
        // change the drawing. COLORTERM chooses between the two colour modes, and is removed
        // rather than left alone for the 256 colours.
        options.environment = {{"NO_COLOR", std::nullopt}, {"COLUMNS", std::nullopt},
                               {"COLORTERM", direct ? std::optional<std::string>("truecolor") : std::nullopt}};
        const RunResult run = runPaletteTool({"view", "bands.bmp"}, options);
        ASSERT_EQ(run.status, 0) << run.err;
        const TerminalDrawing drawing = readTerminalCells(run.out);
        ASSERT_EQ(drawing.error, "");
        // A line that ended with colours still set would carry them into whatever the terminal
        // shows next.
        for (const TerminalLine& line : drawing.lines) EXPECT_TRUE(line.endsWithReset);
        expectShows(halvesOf(drawing), picture);
        if (!direct) {
            EXPECT_EQ(drawing.lines[1].cells[0].top.entry, 68) << "95,135,215 as an entry of the cube";
        }
    }
}

// chafa with the symbols the view uses, on flat bands two half cells high.
TEST(TerminalCells, ReadsChafasDrawing) {
    // Both outcomes of the macro return from the test, so nothing below runs without chafa.
    REQUIRE_TOOL(std::string(PELGEN_CHAFA) != "", "chafa");
    TempDir dir;
    // Four bands of four rows: drawn as 4 by 2 cells, each half cell covers 4 by 4 pixels of a
    // single band, so averaging cannot mix two colours.
    const QualityImage picture = bands(16, 16);
    writeFile(dir.file("bands.bmp"), bmpOf(picture));
    for (const char* colours : {"full", "240"}) {
        SCOPED_TRACE(colours);
        // Without dithering a flat band stays one colour, and stretching makes the drawing fill
        // the 4 by 2 cells whatever the shape of the picture.
        const RunResult run = runProgram(PELGEN_CHAFA, {"-f", "symbols", "--symbols", "vhalf+space+solid", "-c", colours,
                                                        "--dither", "none", "--size", "4x2", "--stretch", "bands.bmp"},
                                         RunOptions(dir.path()));
        ASSERT_EQ(run.status, 0) << run.err;
        const TerminalDrawing drawing = readTerminalCells(run.out);
        ASSERT_EQ(drawing.error, "");
        QualityImage expected{4, 4, {}, {}};
        for (std::uint32_t y = 0; y < 4; ++y) {
            // Takes the first pixel of every fourth row, as a row is one colour: y = 2 reads pixel
            // 128, the start of row 8, in the third band.
            for (std::uint32_t x = 0; x < 4; ++x) expected.pixels.push_back(picture.pixels[y * 4 * 16]);
        }
        expectShows(halvesOf(drawing), expected);
    }
}

}  // namespace
