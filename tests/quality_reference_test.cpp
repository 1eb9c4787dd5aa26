// SPDX-License-Identifier: MIT
// The reference the colour work is judged against, checked against
// published values: the 34 test pairs of Sharma, Wu and Dalal (2005) for
// CIEDE2000, sRGB colours in CIE L*a*b* and OKLab, and the blur and the
// figures on pictures whose answers are known.
#include <gtest/gtest.h>

#include <cmath>

#include "support/quality.h"

namespace {

TEST(QualityReference, Ciede2000GivesThePublishedDifferences) {
    const double pairs[34][7] = {
        {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
        {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
        {50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485, 3.4412},
        {50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
        {50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000, 2.3669},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011, 7.2195},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012, 7.2195},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900, 4.7461},
        {50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000, 4.3065},
        {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
        {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
        {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
        {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350, 1.0000},
        {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
        {63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864, 1.2630},
        {61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620, 1.8731},
        {35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901, 1.8645},
        {22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619, 2.0373},
        {36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231, 1.4146},
        {90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447, 1.4441},
        {90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239, 1.5381},
        {6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286, 0.6377},
        {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082},
    };
    for (int i = 0; i < 34; ++i) {
        SCOPED_TRACE("pair " + std::to_string(i + 1));
        const Lab first{pairs[i][0], pairs[i][1], pairs[i][2]};
        const Lab second{pairs[i][3], pairs[i][4], pairs[i][5]};
        EXPECT_NEAR(ciede2000(first, second), pairs[i][6], 0.00005);
        EXPECT_NEAR(ciede2000(second, first), pairs[i][6], 0.00005) << "the difference is symmetric";
    }
}

TEST(QualityReference, SrgbColoursInLabAndOklab) {
    const struct {
        Srgb colour;
        Lab cielab;
        Lab oklab;
    } cases[] = {
        {{255, 255, 255}, {100.0, 0.0, 0.0}, {1.0, 0.0, 0.0}},
        {{0, 0, 0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
        {{255, 0, 0}, {53.2408, 80.0925, 67.2032}, {0.62796, 0.22486, 0.12585}},
        {{0, 255, 0}, {87.7347, -86.1827, 83.1793}, {0.86644, -0.23389, 0.17950}},
        {{0, 0, 255}, {32.2970, 79.1875, -107.8602}, {0.45201, -0.03246, -0.31153}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.colour.r) + "," + std::to_string(c.colour.g) + "," + std::to_string(c.colour.b));
        const Lab lab = cielabOf(c.colour);
        EXPECT_NEAR(lab.L, c.cielab.L, 0.002);
        EXPECT_NEAR(lab.a, c.cielab.a, 0.002);
        EXPECT_NEAR(lab.b, c.cielab.b, 0.002);
        const Lab ok = oklabOf(c.colour);
        EXPECT_NEAR(ok.L, c.oklab.L, 0.0005);
        EXPECT_NEAR(ok.a, c.oklab.a, 0.0005);
        EXPECT_NEAR(ok.b, c.oklab.b, 0.0005);
    }
    EXPECT_NEAR(hueDifference({200, 0, 0}, {0, 200, 200}), 180.0, 25.0) << "red and cyan: opposite hues";
    EXPECT_EQ(hueDifference({100, 100, 100}, {200, 0, 0}), 0.0) << "a grey has no hue";
}

QualityImage checker(std::uint32_t width, std::uint32_t height, Srgb one, Srgb other) {
    QualityImage image{width, height, {}, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) image.pixels.push_back((x + y) % 2 == 0 ? one : other);
    }
    return image;
}

// A fine black and white checker seen from a distance is the grey of half
// the light; the figures of a picture against itself are all 0, and against
// that grey at 1:1 they are large, from a distance small.
TEST(QualityReference, TheBlurAndTheFiguresOnKnownPictures) {
    const QualityImage fine = checker(24, 24, {0, 0, 0}, {255, 255, 255});
    const std::vector<LinearRgb> seenFromAfar = blurred(fine);
    // Away from the edges, whose pixels are repeated beyond them.
    for (std::uint32_t y = 6; y < 18; ++y) {
        for (std::uint32_t x = 6; x < 18; ++x) {
            EXPECT_NEAR(seenFromAfar[y * 24 + x].r, 0.5, 0.001);
            EXPECT_NEAR(seenFromAfar[y * 24 + x].b, 0.5, 0.001);
        }
    }
    const QualityFigures same = qualityOf(fine, fine);
    EXPECT_EQ(same.ciede2000, 0.0);
    EXPECT_EQ(same.blurredOklab, 0.0);
    EXPECT_EQ(same.channelError[0], 0.0);

    // Linear light 0.5 is sRGB code 188.
    const QualityImage grey = checker(24, 24, {188, 188, 188}, {188, 188, 188});
    const QualityFigures seen = qualityOf(grey, fine);
    EXPECT_GT(seen.ciede2000, 20.0);
    EXPECT_LT(seen.blurredOklab, 0.01);
    EXPECT_NEAR(seen.channelError[0], 0.0, 0.01);
    EXPECT_EQ(seen.neutralPixels, 24u * 24u);
    EXPECT_EQ(seen.chromaticOnNeutral, 0.0);
    const QualityFigures tinted = qualityOf(grey, checker(24, 24, {128, 0, 0}, {0, 128, 128}));
    EXPECT_EQ(tinted.chromaticOnNeutral, 1.0);
    EXPECT_LT(tinted.channelError[0], -0.1) << "red is short";
}

QualityImage row(std::vector<Srgb> pixels, std::uint32_t height = 1) {
    QualityImage image{static_cast<std::uint32_t>(pixels.size()), height, {}, {}};
    for (std::uint32_t y = 0; y < height; ++y) image.pixels.insert(image.pixels.end(), pixels.begin(), pixels.end());
    return image;
}

// Each cell is the mean light of what it covers: whole pixels, the share
// of a pixel that its edge cuts, the opaque pixels alone.
TEST(QualityReference, APictureAveragedToAGrid) {
    const Srgb black{0, 0, 0}, white{255, 255, 255};
    const struct {
        const char* what;
        QualityImage image;
        std::uint32_t columns, rows;
        std::vector<double> light;   // red of each cell
        std::vector<double> opaque;
    } cases[] = {
        {"four pixels a cell", row({black, white, white, black}, 2), 2, 1, {0.5, 0.5}, {1, 1}},
        {"light, not codes, averaged", row({{119, 119, 119}, white}), 1, 1, {(linearOf(119) + 1.0) / 2.0}, {1}},
        {"a pixel cut in half by the cells' edge", row({white, black, black}), 2, 1, {2.0 / 3.0, 0.0}, {1, 1}},
        {"rows as columns", row({white, black}, 3), 1, 2, {0.5, 0.5}, {1, 1}},
        {"a transparent pixel counts for nothing", {2, 2, {white, black, black, white}, {false, true, false, false}},
         1, 1, {2.0 / 3.0}, {0.75}},
        {"an all transparent cell is black", {2, 1, {white, white}, {false, true}}, 2, 1, {1.0, 0.0}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QualityGrid grid = averagedTo(c.image, c.columns, c.rows);
        ASSERT_EQ(grid.columns, c.columns);
        ASSERT_EQ(grid.rows, c.rows);
        ASSERT_EQ(grid.light.size(), c.light.size());
        for (std::size_t i = 0; i < c.light.size(); ++i) {
            EXPECT_NEAR(grid.light[i].r, c.light[i], 1e-12) << "cell " << i;
            EXPECT_NEAR(grid.light[i].g, c.light[i], 1e-12) << "cell " << i;
            EXPECT_NEAR(grid.opaque[i], c.opaque[i], 1e-12) << "cell " << i;
        }
    }
}

// The mean OKLab distance over the cells both show; a cell mostly
// transparent in the source, or one the terminal leaves to its own
// background, is not compared.
TEST(QualityReference, AGridAgainstWhatATerminalShows) {
    const Srgb grey{119, 119, 119}, red{200, 0, 0}, blue{0, 0, 200};
    const QualityGrid grid = averagedTo(row({grey, grey, red, blue}), 4, 1);
    const QualityImage same = row({grey, grey, red, blue});
    EXPECT_EQ(gridError(grid, same).oklab, 0.0);
    EXPECT_EQ(gridError(grid, same).compared, 4u);

    QualityImage shown = row({grey, blue, red, red});
    shown.transparent = {false, false, false, true};
    const GridFigures f = gridError(grid, shown);
    EXPECT_EQ(f.compared, 3u);
    EXPECT_NEAR(f.oklab, oklabDistance(oklabOf(grey), oklabOf(blue)) / 3.0, 1e-12);

    const QualityGrid holes = averagedTo({4, 2, std::vector<Srgb>(8, red), {true, true, false, false, false, true, true, true}}, 2, 1);
    EXPECT_EQ(gridError(holes, row({blue, blue})).compared, 1u) << "the first cell is a quarter opaque, the second half";
    EXPECT_EQ(gridError(grid, row({grey, grey})).compared, 0u) << "a drawing of another size";

    // Exactly half opaque, in shares of thirds of a row, which no double
    // holds: the share is 0.5 itself, and the cell is compared.
    const QualityGrid half = averagedTo(
        {4, 3, std::vector<Srgb>(12, red), {false, true, true, true, true, false, false, true, false, true, false, false}},
        1, 1);
    EXPECT_EQ(half.opaque[0], 0.5);
    EXPECT_EQ(gridError(half, row({red})).compared, 1u);
}

// The 24-bit BMP the programs read: rows bottom first, padded to four bytes.
TEST(QualityReference, APictureAsABmp) {
    const Bytes bmp = bmpOf({3, 2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}}, {}});
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    EXPECT_EQ(getU32(bmp, 10), 54u);
    EXPECT_EQ(getU32(bmp, 18), 3u);
    EXPECT_EQ(getU32(bmp, 22), 2u);
    EXPECT_EQ(getU16(bmp, 28), 24u);
    const Bytes pixels(bmp.begin() + 54, bmp.end());
    EXPECT_EQ(pixels, (Bytes{12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0, 3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}));
}

}  // namespace
