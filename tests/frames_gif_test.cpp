// SPDX-License-Identifier: MIT
// The GIF reader, in process through decodeFrames: animations ImageMagick
// writes (every disposal, local colour tables, a transparent colour,
// interlacing, frames smaller than the canvas at offsets) compared frame by
// frame, pixel by pixel, with ImageMagick's own -coalesce; and GIFs put
// together here block by block (support/giffile.h), for what the frames are
// made of (indexed or truecolour), the compositing's corners, the bounds,
// damaged files and a file cut at every byte. The sanitizer and valgrind
// runs go through the same tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frames/frames.h"
#include "frames/gif.h"
#include "support/giffile.h"
#include "support/run.h"

namespace {

// Path of the program, set by the build through a macro. An empty string means none was found, and
// the animation test fails on that before running anything.
const std::string kImageMagick = PELGEN_IMAGEMAGICK;

bool decode(const Bytes& file, Frames& frames, std::string& why) {
    return decodeFrames(file.data(), file.size(), frames, why);
}

// Gives the reader's reason, or a text in parentheses when the file was read after all. A cut file
// that still gives 3 frames shows up as "(read, 3 frames)" in the failed comparison, where an
// empty reason would tell nothing.
std::string refusal(const Bytes& file) {
    Frames frames;
    std::string why;
    if (decode(file, frames, why)) return "(read, " + std::to_string(frames.pictures.size()) + " frames)";
    return why;
}

// ---------------------------------------------------------------------------
// Animations written by ImageMagick, against its own decoding.

struct Rgba {
    std::uint8_t r, g, b, a;
};

// A frame the test draws: each pixel one of a few colours of `colours`,
// every `clearEvery`-th transparent (0: none).
struct Art {
    std::uint32_t width, height;
    std::vector<std::uint32_t> colours;  // 0xRRGGBB
    // Moves both the colour pattern and the holes, so two frames with the same colours still
    // differ pixel by pixel.
    unsigned shift;
    unsigned clearEvery;
    Rgba at(std::uint32_t x, std::uint32_t y) const {
        // With clearEvery 3 the term 3 * y drops out and whole columns are clear: x = 0 and 3 for
        // shift 0. With clearEvery 2 and shift 2 the holes form a checkerboard. The zero test
        // comes first because % 0 is undefined.
        if (clearEvery != 0 && (x + 3 * y + shift) % clearEvery == 0) return {0, 0, 0, 0};
        // Steps by one along a row and by two from row to row. With the four colours of kWarm and
        // shift 0, pixel (1, 1) takes entry 3, which is 0xFF8000.
        const std::uint32_t c = colours[(x + 2 * y + shift) % colours.size()];
        // Each cast keeps the low 8 bits: 0xFF8000 gives 0xFF, then 0x80 out of 0xFF80, then 0x00.
        return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c), 255};
    }
    // Writes a binary PAM: a text header, then four raw bytes a pixel with no padding between
    // rows. PAM carries an alpha channel, which the frames with holes need. A 6 by 5 frame has 120
    // bytes after its header.
    Bytes pam() const {
        const std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                                   "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        Bytes out(header.begin(), header.end());
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const Rgba p = at(x, y);
                out.insert(out.end(), {p.r, p.g, p.b, p.a});
            }
        }
        return out;
    }
};

// Three lists with no colour in common except by design of the cases below: a frame drawn from one
// list cannot use another's table, which is what pushes the writer to local colour tables.
const std::vector<std::uint32_t> kWarm = {0xFF0000, 0xFFFF00, 0x800000, 0xFF8000};
const std::vector<std::uint32_t> kCool = {0x0000FF, 0x00FFFF, 0x008000, 0x000080, 0x8080FF};
const std::vector<std::uint32_t> kGrey = {0x000000, 0x808080, 0xFFFFFF};

// What an ImageMagick-written file must hold for its case to mean anything,
// read from its blocks here.
struct Holds {
    bool localTable = false;      // some image has a local colour table
    bool interlaced = false;      // every image is interlaced
    bool transparency = false;    // some graphic control gives a transparent index
    bool smallerFrame = false;    // some image does not cover the canvas
};

// Reads a little-endian 16-bit number: bytes 0x2C 0x01 give 0x012C, or 300. The caller must see to
// it that both bytes are there, as nothing is checked here.
std::uint32_t le16(const Bytes& bytes, std::size_t at) { return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8; }

// Walks the blocks from header to trailer and looks at flags and sizes without decoding a pixel.
// It is kept apart from the reader under test, so a mistake in that reader cannot hide a file that
// lacks the feature its case is about.
Holds holdsOf(const Bytes& gif) {
    Holds holds;
    bool allInterlaced = true;
    // The 6-byte signature and the 7-byte logical screen descriptor come first; what follows them
    // starts at 13.
    std::size_t at = 13;
    if (gif.size() < at) return holds;
    const std::uint32_t width = le16(gif, 6);
    const std::uint32_t height = le16(gif, 8);
    // The top bit says a global table follows, and the low three bits n give it 2^(n+1) entries of
    // 3 bytes. For n = 1 that is 3 << 2 = 12 bytes, four colours.
    if ((gif[10] & 0x80) != 0) at += std::size_t{3} << ((gif[10] & 7) + 1);
    // Expects `at` on a length byte. It hops over each length and the bytes it counts until a zero
    // length, then steps past that zero, so `at` ends on the next block.
    const auto skipSubBlocks = [&]() {
        while (at < gif.size() && gif[at] != 0) at += gif[at] + 1u;
        ++at;
    };
    // 0x3B is the trailer.
    while (at < gif.size() && gif[at] != 0x3B) {
        if (gif[at] == 0x21) {
            // 0xF9 marks a graphic control. Its bytes are 0x21, 0xF9, a length and then the packed
            // flags, hence at + 3; bit 0 of the flags says a transparent index is given.
            if (gif[at + 1] == 0xF9 && (gif[at + 3] & 1) != 0) holds.transparency = true;
            // Past the introducer and the label, which puts `at` on the first length byte as
            // skipSubBlocks needs.
            at += 2;
            skipSubBlocks();
        } else if (gif[at] == 0x2C) {
            // In an image descriptor the separator and the offsets take bytes 0 to 4, width and
            // height start at 5 and 7, and the packed flags are byte 9.
            const std::uint8_t packed = gif[at + 9];
            const std::uint32_t w = le16(gif, at + 5);
            const std::uint32_t h = le16(gif, at + 7);
            holds.smallerFrame = holds.smallerFrame || w < width || h < height;
            holds.localTable = holds.localTable || (packed & 0x80) != 0;
            // A single image without the flag makes this false for good, unlike the other three
            // findings, where one image or control is enough.
            allInterlaced = allInterlaced && (packed & 0x40) != 0;
            at += 10;
            // A local table has the same size rule as the global one and lies between the
            // descriptor and the code size.
            if ((packed & 0x80) != 0) at += std::size_t{3} << ((packed & 7) + 1);
            ++at;  // LZW code size
            skipSubBlocks();
        } else {
            // A byte that starts no known block ends the walk, since there is no length to skip
            // by. What was found so far is still returned.
            break;
        }
    }
    holds.interlaced = allInterlaced;
    return holds;
}

struct Animation {
    const char* label;
    std::vector<Art> art;                 // written as f0.pam, f1.pam, ...
    std::vector<std::string> args;        // convert's, before the output's name
    std::vector<std::uint16_t> durations; // what the frames must say, in ms
    Holds holds;                          // what the file must hold
};

// ImageMagick applies a setting to the images read after it, so one "-delay 7" covers three files
// and "-page" or "-dispose" holds until given again. The first art of a case sets the canvas size
// that all its frames are compared at, and the names f0.pam, f1.pam in `args` must match the order
// of `art`.
std::vector<Animation> animations() {
    const Art warm{6, 5, kWarm, 0, 0};
    const Art cool{6, 5, kCool, 1, 0};
    const Art grey{6, 5, kGrey, 2, 0};
    const Art smallCool{3, 2, kCool, 0, 0};
    const Art smallWarm{2, 3, kWarm, 1, 0};
    const Art holed{6, 5, kCool, 0, 3};
    const Art holedSmall{4, 3, kWarm, 2, 2};
    // 19 rows give each of the four interlace passes several rows. The 5 by 11 frame placed at
    // +2+8 then ends exactly at the canvas corner: 2 + 5 = 7 and 8 + 11 = 19.
    const Art tall{7, 19, kWarm, 0, 0};
    const Art tallCool{5, 11, kCool, 3, 4};
    Holds none;
    Holds local;
    local.localTable = true;
    Holds offsets;
    // The small frames come from other colour lists than the first, so these cases ask for a local
    // table as well as for a frame that does not fill the canvas.
    offsets.smallerFrame = true;
    offsets.localTable = true;
    Holds transparent;
    transparent.transparency = true;
    transparent.smallerFrame = true;
    Holds interlaced;
    interlaced.interlaced = true;
    interlaced.transparency = true;
    interlaced.smallerFrame = true;
    return {
        {"one frame", {warm}, {"f0.pam"}, {0}, none},
        {"dispose none, delays", {warm, warm, warm},
         {"-dispose", "none", "-delay", "10", "f0.pam", "-delay", "25", "f1.pam", "-delay", "0", "f2.pam"},
         {100, 250, 0}, none},
        {"a local colour table a frame", {warm, cool, grey},
         {"-delay", "7", "f0.pam", "f1.pam", "f2.pam"}, {70, 70, 70}, local},
        {"dispose background, smaller frames at offsets", {warm, smallCool, smallWarm, cool},
         {"-delay", "4", "-dispose", "background", "f0.pam", "-page", "+2+1", "f1.pam", "-page", "+4+2", "f2.pam",
          "-dispose", "none", "-page", "+0+0", "f3.pam"},
         {40, 40, 40, 40}, offsets},
        {"dispose previous, smaller frames at offsets", {warm, smallCool, smallWarm, smallCool},
         {"-delay", "3", "-dispose", "none", "f0.pam", "-dispose", "previous", "-page", "+1+1", "f1.pam",
          "-page", "+3+0", "f2.pam", "-dispose", "none", "-page", "+0+3", "f3.pam"},
         {30, 30, 30, 30}, offsets},
        {"a transparent colour, kept under later frames", {holed, holedSmall, holed},
         {"-delay", "5", "-dispose", "none", "f0.pam", "-page", "+1+1", "f1.pam", "-page", "+0+0",
          "-dispose", "background", "f2.pam"},
         {50, 50, 50}, transparent},
        {"a transparent colour, disposed to the background", {holed, holedSmall, holedSmall},
         {"-delay", "2", "-dispose", "background", "f0.pam", "-page", "+2+2", "f1.pam", "-dispose", "previous",
          "-page", "+0+1", "f2.pam"},
         {20, 20, 20}, transparent},
        {"interlaced, at offsets, with a transparent colour", {tall, tallCool, tallCool},
         {"-interlace", "GIF", "-delay", "1", "-dispose", "none", "f0.pam", "-page", "+1+3", "f1.pam",
          "-dispose", "previous", "-page", "+2+8", "f2.pam"},
         {10, 10, 10}, interlaced},
    };
}

class GifAnimations : public ::testing::Test {
protected:
    // Uses EXPECT because a function that returns a value cannot hold a gtest ASSERT. A failed run
    // is therefore reported here, with the program's own error text, and the caller carries on.
    RunResult must(const std::vector<std::string>& args) {
        RunResult r = runProgram(kImageMagick, args, {dir.path()});
        EXPECT_EQ(r.status, 0) << "convert " << ::testing::PrintToString(args) << ": " << r.err;
        return r;
    }
    // Shared by all animations of the test: each case writes f0.pam, anim.gif and the shown files
    // over those of the case before it, and reads back only as many as it has frames.
    TempDir dir;
};

TEST_F(GifAnimations, EveryFrameIsWhatImageMagickShows) {
    // Not a skip: without ImageMagick nothing here is compared.
    ASSERT_FALSE(kImageMagick.empty()) << "ImageMagick (Debian: imagemagick) is missing";
    for (const Animation& a : animations()) {
        SCOPED_TRACE(a.label);
        std::vector<std::string> args = a.args;
        // All frames must be on disk before convert runs, since `args` names them.
        for (std::size_t f = 0; f < a.art.size(); ++f) writeFile(dir.file("f" + std::to_string(f) + ".pam"), a.art[f].pam());
        // The output name goes last on the command line; the GIF: prefix fixes the format whatever
        // the file's extension.
        args.push_back("GIF:anim.gif");
        must(args);
        const Bytes gif = readFile(dir.file("anim.gif"));
        const Holds holds = holdsOf(gif);
        // Each check reads "not asked for, or present". A file may hold more than its case asks
        // for, such as a local table nobody required.
        EXPECT_TRUE(!a.holds.localTable || holds.localTable) << "no local colour table";
        EXPECT_TRUE(!a.holds.interlaced || holds.interlaced) << "not interlaced";
        EXPECT_TRUE(!a.holds.transparency || holds.transparency) << "no transparent index";
        EXPECT_TRUE(!a.holds.smallerFrame || holds.smallerFrame) << "no frame smaller than the canvas";

        // -coalesce turns every frame into the full canvas as a viewer would see it. With +adjoin
        // and %d each frame gets its own file, shown-0.rgba upwards, of four bytes a pixel.
        must({"anim.gif", "-coalesce", "-depth", "8", "+adjoin", "RGBA:shown-%d.rgba"});
        Frames frames;
        std::string why;
        ASSERT_TRUE(decode(gif, frames, why)) << why;
        EXPECT_STREQ(frames.format, "GIF");
        ASSERT_EQ(frames.pictures.size(), a.art.size());
        EXPECT_EQ(frames.durations, a.durations);
        for (std::size_t f = 0; f < frames.pictures.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const Picture& p = frames.pictures[f];
            EXPECT_STREQ(p.format, "GIF");
            ASSERT_EQ(p.width, a.art[0].width);
            ASSERT_EQ(p.height, a.art[0].height);
            const Bytes shown = readFile(dir.file("shown-" + std::to_string(f) + ".rgba"));
            // Guards the loop below, which indexes `shown` up to 4 * pixelCount(p) - 1.
            ASSERT_EQ(shown.size(), pixelCount(p) * 4);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < pixelCount(p); ++i) {
                // A GIF pixel is either opaque or clear, so the alpha is 255 or 0 and the middle
                // value tells them apart.
                const bool clear = shown[i * 4 + 3] < 128;
                const RGBColor c{shown[i * 4], shown[i * 4 + 1], shown[i * 4 + 2]};
                // Colours are compared just where both sides are opaque; the colour stored under a
                // clear pixel is not visible and may differ.
                if (transparentAt(p, i) != clear || (!clear && colorAt(p, i) != c)) {
                    // Names the first four wrong pixels and counts the rest, so a frame that is
                    // wrong throughout does not flood the log. The total is reported after the
                    // loop.
                    if (++wrong <= 4) {
                        ADD_FAILURE() << "pixel " << i % p.width << "," << i / p.width << ": "
                                      << (transparentAt(p, i) ? "clear" : hexColor(colorAt(p, i))) << ", ImageMagick "
                                      << (clear ? "clear" : hexColor(c));
                    }
                }
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// ---------------------------------------------------------------------------
// GIFs put together here.

const std::vector<GifColour> kTable = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Asks `index` for the pixels row by row from the top, with x and y counted from the image's own
// corner and not the canvas's. Interlaced images are filled the same way, in the order they are
// seen.
GifImage imageOf(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height,
                 const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& index) {
    GifImage image;
    image.left = left;
    image.top = top;
    image.width = width;
    image.height = height;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) image.pixels.push_back(index(x, y));
    return image;
}

GifImage filled(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height, std::uint8_t index) {
    return imageOf(left, top, width, height, [index](std::uint32_t, std::uint32_t) { return index; });
}

// A frame as text, a row a line: the index of an indexed picture's pixel
// ('.' where it is transparent) or, for truecolour, the first letter of its
// colour from kTable, '?' for any other colour.
std::string drawn(const Picture& p) {
    // Transparency is tested first, so a pixel with the transparent index of an indexed picture
    // gives '.' and not its digit.
    std::string out;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const std::size_t i = std::size_t{y} * p.width + x;
            if (transparentAt(p, i)) {
                out += '.';
            } else if (p.indexed) {
                // Gives a digit for indices 0 to 9 alone; 9 is the highest the compositions use.
                out += static_cast<char>('0' + p.indices[i]);
            } else {
                const RGBColor c = p.colors[i];
                // One letter for each entry of kTable, in its order. A colour added to the table
                // needs a letter here, or names[k] runs past the text.
                const char* names = "krgb";
                char letter = '?';
                for (std::size_t k = 0; k < kTable.size(); ++k) {
                    if (c == RGBColor{kTable[k].red, kTable[k].green, kTable[k].blue}) letter = names[k];
                }
                out += letter;
            }
        }
        out += '\n';
    }
    return out;
}

struct Composition {
    const char* label;
    GifFile gif;
    // Holds for the whole file: each frame is checked against this one value.
    bool indexed;                       // what the frames must be
    std::vector<std::string> frames;    // each as drawn()
};

// Always installs kTable as the global table. Tests that need another one, or none, change
// `global` afterwards.
GifFile screen(std::uint16_t width, std::uint16_t height, std::vector<GifImage> images) {
    GifFile gif;
    gif.width = width;
    gif.height = height;
    gif.global = kTable;
    gif.images = std::move(images);
    return gif;
}

// Takes the image by value and returns the changed copy, so calls can wrap filled() or imageOf()
// inside a table. Disposal 1 keeps the frame, 2 clears its area, 3 restores what was there before
// it; -1 means no transparent index.
GifImage with(GifImage image, unsigned disposal, int transparent = -1) {
    image.disposal = disposal;
    image.transparent = transparent;
    return image;
}

// The cases settle when frames stay indexed: all pixels come from the global table, and clear
// pixels can be told by one transparent index that nothing draws as a colour. One frame that
// breaks this makes the whole file truecolour. In "disposed to the background" frame 0 is fully
// red, yet it is truecolour because frame 1 has clear pixels and no index for them.
std::vector<Composition> compositions() {
    const auto checker = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((x + y) % 2 == 0 ? 1 : 2); };
    GifImage noControl = filled(0, 0, 3, 2, 3);
    noControl.control = false;
    GifImage localRed = filled(0, 0, 3, 2, 0);
    // Index 0 is red here but black in kTable, so using the wrong table would draw k where r is
    // expected.
    localRed.local = {{255, 0, 0}};
    GifImage sameAsGlobal = filled(1, 0, 2, 2, 3);
    sameAsGlobal.local = kTable;
    GifImage beyond = filled(1, 0, 2, 2, 9);
    // The pixels hold index 9, and a code size of 4 can carry values 0 to 15; the four-entry table
    // alone would need no more than 2 bits.
    beyond.codeSize = 4;
    // Eleven rows put at least one row in each interlace pass: 0 and 8, then 4, then 2, 6 and 10,
    // then the odd ones. Rows left in stored order would not match the text built below.
    GifImage interlaced = imageOf(0, 0, 2, 11, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((y + x) % 4);
    });
    interlaced.interlaced = true;
    std::string rows;
    // Builds the expected text from the same rule, (y + x) % 4: "01", "12", "23", "30", and over
    // again.
    for (std::uint32_t y = 0; y < 11; ++y) rows += std::string{static_cast<char>('0' + y % 4), static_cast<char>('0' + (y + 1) % 4)} + "\n";
    // A disposal acts before the next frame is drawn, so it does not show in its own frame. In
    // "dispose previous after a kept frame" frame 0 fills the canvas with 1 and stays; frame 1
    // paints the left column 2, giving "21" twice; that is undone, and frame 2 sets one pixel to 3
    // on the restored canvas, giving "13" and "11".
    return {
        {"every pixel drawn from the global table: indexed, no alpha", screen(3, 2, {imageOf(0, 0, 3, 2, checker), with(filled(1, 0, 1, 2, 3), 1)}),
         true, {"121\n212\n", "131\n232\n"}},
        {"one transparent index for every frame: indexed, its alpha 0",
         screen(3, 2, {with(imageOf(0, 0, 3, 2, [](std::uint32_t x, std::uint32_t) { return static_cast<std::uint8_t>(x); }), 0, 0),
                       with(filled(0, 1, 3, 1, 0), 1, 0), with(filled(0, 0, 2, 1, 3), 2, 0)}),
         true, {".12\n.12\n", ".12\n.12\n", "332\n.12\n"}},
        {"a pixel left uncovered, no transparent index: truecolour", screen(3, 2, {filled(1, 0, 2, 2, 1)}),
         false, {".rr\n.rr\n"}},
        {"disposed to the background, no transparent index: truecolour",
         screen(3, 2, {with(filled(0, 0, 3, 2, 1), 2), filled(2, 1, 1, 1, 3)}), false, {"rrr\nrrr\n", "...\n..b\n"}},
        {"two transparent indices: truecolour",
         screen(2, 1, {with(filled(0, 0, 1, 1, 1), 1, 0), with(filled(1, 0, 1, 1, 2), 1, 1)}), false, {"r.\n", "rg\n"}},
        {"the transparent index drawn by a frame that has none: truecolour",
         screen(2, 1, {with(filled(0, 0, 1, 1, 1), 1, 0), filled(1, 0, 1, 1, 0)}), false, {"r.\n", "rk\n"}},
        {"no graphic control: drawn, shown for 0 ms", screen(3, 2, {noControl}), true, {"333\n333\n"}},
        {"a local table: truecolour, its colours", screen(3, 2, {filled(0, 0, 3, 2, 3), with(localRed, 1)}), false,
         {"bbb\nbbb\n", "rrr\nrrr\n"}},
        {"a local table that repeats the global one: indexed", screen(3, 2, {filled(0, 0, 3, 2, 1), sameAsGlobal}), true,
         {"111\n111\n", "133\n133\n"}},
        {"dispose previous first: back to nothing",
         screen(2, 2, {with(filled(0, 0, 2, 2, 1), 3), with(filled(0, 0, 1, 1, 2), 3), filled(1, 1, 1, 1, 3)}), false,
         {"rr\nrr\n", "g.\n..\n", "..\n.b\n"}},
        {"dispose previous after a kept frame",
         screen(2, 2, {with(filled(0, 0, 2, 2, 1), 1), with(filled(0, 0, 1, 2, 2), 3), with(filled(1, 0, 1, 1, 3), 0)}), true,
         {"11\n11\n", "21\n21\n", "13\n11\n"}},
        {"disposals 4 to 7 keep the frame",
         screen(2, 1, {with(filled(0, 0, 1, 1, 1), 4), with(filled(1, 0, 1, 1, 2), 7), filled(0, 0, 1, 1, 3)}), false,
         {"r.\n", "rg\n", "bg\n"}},
        {"images beyond the canvas, clipped", screen(3, 2, {filled(1, 1, 5, 4, 2), with(filled(2, 0, 9, 1, 3), 2), filled(0, 0, 1, 1, 1)}),
         false, {"...\n.gg\n", "..b\n.gg\n", "r..\n.gg\n"}},
        {"an image wholly off the canvas", screen(2, 1, {filled(0, 0, 2, 1, 1), filled(5, 5, 2, 2, 2)}), true, {"11\n", "11\n"}},
        {"an image of no pixels", screen(2, 1, {filled(0, 0, 2, 1, 1), filled(0, 0, 0, 0, 2)}), true, {"11\n", "11\n"}},
        {"an index beyond the table, kept", screen(3, 2, {filled(0, 0, 3, 2, 1), beyond}), true, {"111\n111\n", "199\n199\n"}},
        {"interlaced rows where they belong", screen(2, 11, {interlaced}), true, {rows}},
    };
}

TEST(GifComposition, FramesAreWhatAViewerShows) {
    REQUIRE_TOOL(gifSupported(), "giflib (Debian: libgif-dev)");
    for (const Composition& c : compositions()) {
        SCOPED_TRACE(c.label);
        Frames frames;
        std::string why;
        ASSERT_TRUE(decode(encodeGif(c.gif), frames, why)) << why;
        // Must stop the test on a mismatch, as the loop indexes both lists with the same f.
        ASSERT_EQ(frames.pictures.size(), c.frames.size());
        EXPECT_EQ(frames.durations.size(), c.frames.size());
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            const Picture& p = frames.pictures[f];
            EXPECT_EQ(p.indexed, c.indexed) << "frame " << f;
            EXPECT_EQ(p.width, c.gif.width);
            EXPECT_EQ(p.height, c.gif.height);
            EXPECT_EQ(drawn(p), c.frames[f]) << "frame " << f;
        }
    }
}

// The second image covers one pixel of two, so its frame must take index 1 from itself and index 2
// from the frame kept below it.
TEST(GifComposition, IndexedFramesKeepTheGlobalTableAndItsBits) {
    REQUIRE_TOOL(gifSupported(), "giflib (Debian: libgif-dev)");
    GifFile gif = screen(2, 1, {with(filled(0, 0, 2, 1, 2), 1, 3), with(filled(0, 0, 1, 1, 1), 0, 3)});
    // Table sizes in a GIF are powers of two. Entries 4 to 6 become 9, 9, 9 and the eighth is
    // filled with black, which is why the expected table has 8 colours and needs 3 bits.
    gif.global.resize(7, GifColour{9, 9, 9});  // written as 8 entries
    Frames frames;
    std::string why;
    ASSERT_TRUE(decode(encodeGif(gif), frames, why)) << why;
    const std::vector<RGBColor> table = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                         {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {0, 0, 0}};
    EXPECT_EQ(frames.table, table);
    ASSERT_EQ(frames.pictures.size(), 2u);
    for (const Picture& p : frames.pictures) {
        EXPECT_TRUE(p.indexed);
        EXPECT_EQ(p.table, table);
        EXPECT_EQ(p.bitsPerPixel, 3u);
        // For an indexed picture alpha goes by table entry and not by pixel: eight values for two
        // pixels, with 0 at the transparent index 3.
        EXPECT_EQ(p.alpha, (std::vector<std::uint8_t>{255, 255, 255, 0, 255, 255, 255, 255}));
    }
    EXPECT_EQ(frames.pictures[1].indices, (std::vector<std::uint8_t>{1, 2}));

    // An index from 2^bits up: no promise of 3 bits.
    gif.images[1].pixels = {12};
    gif.images[1].codeSize = 4;
    // Decodes into the same `frames` again; the earlier pictures must be replaced, since the
    // checks below look for the new indices at position 1.
    ASSERT_TRUE(decode(encodeGif(gif), frames, why)) << why;
    EXPECT_EQ(frames.pictures[1].bitsPerPixel, 8u);
    EXPECT_EQ(frames.pictures[1].indices, (std::vector<std::uint8_t>{12, 2}));
}

// Both frames are truecolour because their colours come from local tables. Frame 1 draws index 0
// of its own table, {7, 8, 9}; taking it from the file's table would give {1, 2, 3}.
TEST(GifComposition, WithoutAGlobalTableTheFirstLocalOneIsTheTable) {
    REQUIRE_TOOL(gifSupported(), "giflib (Debian: libgif-dev)");
    GifFile gif = screen(1, 1, {filled(0, 0, 1, 1, 1), filled(0, 0, 1, 1, 0)});
    gif.global.clear();
    gif.images[0].local = {{1, 2, 3}, {4, 5, 6}};
    gif.images[1].local = {{7, 8, 9}};
    Frames frames;
    std::string why;
    ASSERT_TRUE(decode(encodeGif(gif), frames, why)) << why;
    EXPECT_EQ(frames.table, (std::vector<RGBColor>{{1, 2, 3}, {4, 5, 6}}));
    ASSERT_EQ(frames.pictures.size(), 2u);
    EXPECT_FALSE(frames.pictures[0].indexed);
    EXPECT_EQ(frames.pictures[0].colors, (std::vector<RGBColor>{{4, 5, 6}}));
    EXPECT_EQ(frames.pictures[1].colors, (std::vector<RGBColor>{{7, 8, 9}}));
    // For a truecolour picture alpha goes by pixel, so one pixel has one value.
    EXPECT_EQ(frames.pictures[1].alpha, (std::vector<std::uint8_t>{255}));
}

TEST(GifComposition, DelaysAreHundredthsTimesTen) {
    REQUIRE_TOOL(gifSupported(), "giflib (Debian: libgif-dev)");
    std::vector<GifImage> images;
    // 6553 is the longest delay whose ten-fold, 65530, still fits in 16 bits. The next one, 6554,
    // is among the refusals.
    for (const std::uint16_t delay : std::vector<std::uint16_t>{0, 1, 2, 10, 6553}) {
        GifImage image = filled(0, 0, 1, 1, 1);
        image.delay = delay;
        images.push_back(image);
    }
    Frames frames;
    std::string why;
    ASSERT_TRUE(decode(encodeGif(screen(1, 1, images)), frames, why)) << why;
    EXPECT_EQ(frames.durations, (std::vector<std::uint16_t>{0, 10, 20, 100, 65530}));
    EXPECT_TRUE(frames.tags.empty());
}

// ---------------------------------------------------------------------------
// Refusals.

// Image data no decoder takes: the first code, all ones, is beyond the table.
const Bytes kBadData = {2, 0xFF, 0xFF, 0};

// Every image is a single pixel whatever the canvas, so a file can claim millions of canvas pixels
// and stay small. With `badData` the images cannot be decoded: a test that expects a bound's
// message then also shows that the bound was checked before any decoding.
GifFile frames1x1(std::size_t count, std::uint16_t width, std::uint16_t height, bool badData) {
    GifFile gif = screen(width, height, {});
    GifImage image = filled(0, 0, 1, 1, 1);
    if (badData) image.data = kBadData;
    gif.images.assign(count, image);
    return gif;
}

struct Refused {
    const char* label;
    Bytes file;
    // Compared as a whole, so a changed wording or number in the reader's message has to be
    // changed here too.
    std::string why;
};

std::vector<Refused> refusals() {
    std::vector<Refused> out;
    const std::string most = std::to_string(kMaxFramePixels);
    // The bounds come before any decoding: these frames' data would not decode.
    out.push_back({"more frames than the most", encodeGif(frames1x1(kMaxFrames + 1, 1, 1, true)),
                   "is a GIF of 4097 frames; pelgen-palette takes at most 4096"});
    // 2 * 4096 * 4096 = 33554432.
    out.push_back({"the canvas times the frames", encodeGif(frames1x1(2, 4096, 4096, true)),
                   "is a GIF of 2 frames of 4096 by 4096 pixels (33554432 in all); pelgen-palette takes at most " + most +
                       " pixels of all frames together"});
    // 257 * 65536 = 16842752, a single frame more than the 256 that TheMostFramesAndPixelsAreRead
    // expects to be read.
    out.push_back({"the canvas times the frames, just", encodeGif(frames1x1(257, 256, 256, true)),
                   "is a GIF of 257 frames of 256 by 256 pixels (16842752 in all); pelgen-palette takes at most " + most +
                       " pixels of all frames together"});
    // The canvas is one pixel and there are two frames, so the canvas bound is met with room to
    // spare. It is the sum of the images' own sizes that is too large: 1 + 4096 * 4097 = 16781313.
    GifFile huge = screen(1, 1, {filled(0, 0, 1, 1, 1)});
    GifImage wide;
    wide.width = 4096;
    wide.height = 4097;
    wide.data = kBadData;
    huge.images.push_back(wide);
    out.push_back({"images far beyond the canvas", encodeGif(huge),
                   "is a GIF whose images hold 16781313 pixels together, far beyond its canvas; pelgen-palette takes at "
                   "most " + most});
    out.push_back({"a canvas of no width", encodeGif(frames1x1(1, 0, 5, true)),
                   "is a GIF whose canvas is 0 by 5 pixels, which holds no picture"});
    out.push_back({"a canvas of no height", encodeGif(frames1x1(1, 7, 0, true)),
                   "is a GIF whose canvas is 7 by 0 pixels, which holds no picture"});
    out.push_back({"no image", encodeGif(screen(2, 2, {})), "is a GIF that holds no image"});
    GifFile slow = frames1x1(3, 1, 1, true);
    // Frames count from 0, so this is the second of three; 6554 * 10 = 65540, just over 65535.
    slow.images[1].delay = 6554;
    out.push_back({"a delay beyond the longest", encodeGif(slow),
                   "is a GIF whose frame 1 is shown for 65540 ms; pelgen-palette takes at most 65535"});
    // Frame 0 is sound, which puts the fault in frame 1. Its data would not decode either, so the
    // expected message shows that the code size is looked at first.
    GifFile wideCodes = frames1x1(2, 1, 1, false);
    wideCodes.images[1].codeSize = 9;
    wideCodes.images[1].data = kBadData;
    out.push_back({"an LZW code size over 8", encodeGif(wideCodes),
                   "is a GIF whose frame 1 has an LZW code size of 9; GIF allows at most 8"});
    GifFile noTable = frames1x1(1, 1, 1, false);
    noTable.global.clear();
    out.push_back({"no colour table at all", encodeGif(noTable),
                   "is a GIF whose frame 0 has no colour table, and the file has no global one"});
    GifFile stray = frames1x1(1, 1, 1, false);
    stray.beforeTrailer = {0x00};
    const Bytes strayFile = encodeGif(stray);
    // The stray byte sits right before the one-byte trailer, hence at size - 2.
    out.push_back({"a byte that starts no block", strayFile,
                   "is not a GIF pelgen-palette can read: the byte at " + std::to_string(strayFile.size() - 2) +
                       " (0x00), after frame 0, starts no block"});
    GifFile strayFirst = screen(1, 1, {});
    strayFirst.beforeTrailer = {0x2D};
    // 25 is the 13 bytes of header and screen descriptor plus the 12 of a four-colour table.
    out.push_back({"a byte that starts no block, first", encodeGif(strayFirst),
                   "is not a GIF pelgen-palette can read: the byte at 25 (0x2D), before its first frame, starts no block"});
    // Both frames are bad and the first one is named. The words in parentheses are giflib's own
    // error text.
    out.push_back({"data no decoder takes", encodeGif(frames1x1(2, 1, 1, true)),
                   "is a GIF whose frame 0 giflib could not decode (Image is defective, decoding aborted)"});
    GifFile early = frames1x1(2, 2, 2, false);
    // Frame 0 decodes and frame 1 declares 2 by 2 pixels but carries two, so this fault appears
    // only once decoding is under way.
    early.images[1] = filled(0, 0, 2, 2, 1);
    early.images[1].data = gifImageData({1, 1}, 2);  // two of its four pixels
    out.push_back({"data that ends before the image does", encodeGif(early),
                   "is a GIF whose frame 1 giflib could not decode (Image EOF detected before image complete)"});
    return out;
}

TEST(GifRefusals, EachWithItsReason) {
    REQUIRE_TOOL(gifSupported(), "giflib (Debian: libgif-dev)");
    for (const Refused& r : refusals()) {
        SCOPED_TRACE(r.label);
        Frames frames;
        std::string why;
        EXPECT_FALSE(decode(r.file, frames, why));
        EXPECT_EQ(why, r.why);
        // A refusal leaves no pictures behind, also when frame 0 had decoded before frame 1
        // failed.
        EXPECT_TRUE(frames.pictures.empty());
    }
}

// The bounds are inclusive: exactly kMaxFrames frames are read, and so are 256 frames of 256 by
// 256, which is 16777216 pixels.
TEST(GifRefusals, TheMostFramesAndPixelsAreRead) {
    REQUIRE_TOOL(gifSupported(), "giflib (Debian: libgif-dev)");
    Frames frames;
    std::string why;
    ASSERT_TRUE(decode(encodeGif(frames1x1(kMaxFrames, 1, 1, false)), frames, why)) << why;
    EXPECT_EQ(frames.pictures.size(), kMaxFrames);
    ASSERT_TRUE(decode(encodeGif(frames1x1(256, 256, 256, false)), frames, why)) << why;
    EXPECT_EQ(frames.pictures.size(), 256u);
    // The last picture has the size of the canvas, though its image is one pixel.
    EXPECT_EQ(pixelCount(frames.pictures[255]), 65536u);
}

// What a file cut after `cut` bytes must be refused for, from where its
// blocks lie.
std::string cutReason(std::size_t cut, const std::vector<GifBlock>& blocks, std::size_t frames) {
    std::string where;
    for (const GifBlock& b : blocks) {
        // `cut` is both the number of bytes kept and the offset of the first one missing, so the
        // block whose half-open range holds it is the one cut. A cut between two blocks belongs to
        // the later one.
        if (cut < b.start || cut >= b.end) continue;
        switch (b.kind) {
            case GifBlock::Kind::Header: where = "within its header"; break;
            case GifBlock::Kind::GlobalTable: where = "within its colour table"; break;
            case GifBlock::Kind::Trailer:
            case GifBlock::Kind::Image:
            case GifBlock::Kind::Extension:
                // A cut on a block's first byte means all blocks before it are whole, so the
                // message says what they end after. With three frames, a missing trailer gives
                // "after frame 2, with no trailer". Testing frame <= 0 first keeps the unsigned
                // subtraction from wrapping.
                if (cut == b.start) {
                    where = b.frame <= 0 && b.kind != GifBlock::Kind::Trailer
                                ? "before its first frame"
                                : "after frame " + std::to_string(b.kind == GifBlock::Kind::Trailer ? frames - 1 : static_cast<std::size_t>(b.frame) - 1) +
                                      ", with no trailer";
                } else if (b.kind == GifBlock::Kind::Image) {
                    where = "within frame " + std::to_string(b.frame);
                } else {
                    where = b.frame == 0 ? "within an extension block before its first frame"
                                         : "within an extension block after frame " + std::to_string(b.frame - 1);
                }
                break;
        }
    }
    return "is cut short: it ends " + where;
}

// The file mixes the block kinds so that the cuts reach each of them: global and local tables,
// graphic controls, a comment, an interlaced image and an image without a control.
TEST(GifRefusals, CutShortAtEveryByte) {
    REQUIRE_TOOL(gifSupported(), "giflib (Debian: libgif-dev)");
    GifImage interlaced = imageOf(1, 0, 3, 9, [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((x * y) % 4); });
    interlaced.interlaced = true;
    interlaced.local = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    GifImage big = imageOf(0, 0, 20, 20, [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((x + y) % 4); });
    big.control = false;  // its data runs over more than one sub-block
    GifFile gif = screen(20, 20, {with(filled(0, 0, 4, 3, 1), 2, 0), interlaced, big});
    gif.comment = true;
    std::vector<GifBlock> blocks;
    // Also records where each block starts and ends, from which cutReason works out the expected
    // message.
    const Bytes whole = encodeGif(gif, &blocks);
    ASSERT_GT(whole.size(), 400u);
    Frames frames;
    std::string why;
    // The uncut file has to read well first; otherwise the refusals below could come from
    // something other than the cut.
    ASSERT_TRUE(decode(whole, frames, why)) << why;
    ASSERT_EQ(frames.pictures.size(), 3u);
    // From the first 6 bytes on, the file is told as a GIF.
    for (std::size_t cut = 6; cut < whole.size(); ++cut) {
        // A copy of its own for each length, so a read past the cut leaves the vector's storage,
        // where the sanitizer and valgrind runs can notice it.
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(refusal(part), cutReason(cut, blocks, 3)) << "cut after " << cut << " bytes";
    }
}

// Runs in both kinds of build and checks the half that applies. With giflib the version must be
// non-empty and hold nothing but digits and dots; without it the version is empty and a GIF is
// refused.
TEST(GifRefusals, WithoutGiflibTheBuildSaysSo) {
    if (gifSupported()) {
        EXPECT_NE(std::string(gifLibraryVersion()), "");
        EXPECT_EQ(std::string(gifLibraryVersion()).find_first_not_of("0123456789."), std::string::npos);
        return;
    }
    Frames frames;
    std::string why;
    // The file is well formed, so the missing library is the one reason left to refuse it.
    EXPECT_FALSE(decode(encodeGif(frames1x1(1, 1, 1, false)), frames, why));
    EXPECT_EQ(why, "is a GIF file; this build of pelgen-palette reads no GIF (it was built without giflib)");
    EXPECT_STREQ(gifLibraryVersion(), "");
}

}  // namespace
