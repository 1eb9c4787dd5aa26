// SPDX-License-Identifier: MIT
// Writes the seeds of fuzz_frames into the folder it is given (the source
// tree's fuzz/corpus-frames), each a sheet's cut (4 bytes, as
// fuzz_frames.cpp reads them) and a source: GIFs and Aseprite files through
// the tests' writers (tests/support/giffile.h, asefile.h), PNGs and BMPs
// from the other targets' seeds. Built by the tests' CMake, not by default:
//   cmake --build build --target pelgen_frames_seeds &&
//   build/tests/pelgen-frames-seeds fuzz fuzz/corpus-frames
// Files named found-* in that folder are inputs the target once found
// wrong; they are kept as they are and not written here.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/asefile.h"
#include "support/giffile.h"
#include "support/run.h"

namespace {

// Puts the four header bytes in front of the source. Margin and spacing share the third byte,
// margin in the high four bits, so each must stay within 0 to 15: a margin of 1 and a spacing of 1
// give 0x11. With cells 12 wide, that margin and spacing make three cells fill 40 pixels exactly,
// as 3 * 12 + 2 gaps + 2 margins = 40.
Bytes seed(std::uint8_t width, std::uint8_t height, std::uint8_t spacing, std::uint8_t margin, std::uint8_t count,
           const Bytes& source) {
    Bytes out = {width, height, static_cast<std::uint8_t>((margin << 4) | (spacing & 15)), count};
    out.insert(out.end(), source.begin(), source.end());
    return out;
}

// Four entries, to match the indices 0 to 3 that image() generates; a shorter table would leave
// some of them without a colour.
const std::vector<GifColour> kTable = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// A transparent of -1 stands for no transparent index.
GifImage image(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height, unsigned disposal,
               int transparent) {
    GifImage out;
    out.left = left;
    out.top = top;
    out.width = width;
    out.height = height;
    out.disposal = disposal;
    out.transparent = transparent;
    out.delay = 5;
    // As 7 mod 4 is 3, the index falls by one each pixel and wraps: left 0 gives 0, 3, 2, 1, 0,
    // and left 3 gives 3, 2, 1, 0. Mixing in left makes frames at different offsets start on
    // different colours.
    for (std::uint32_t i = 0; i < std::uint32_t{width} * height; ++i) out.pixels.push_back(static_cast<std::uint8_t>((i * 7 + left) % 4));
    return out;
}

GifFile gif(std::uint16_t width, std::uint16_t height, std::vector<GifImage> images) {
    GifFile out;
    out.width = width;
    out.height = height;
    out.global = kTable;
    out.images = std::move(images);
    return out;
}

// The second image covers only the right half of the canvas, so what the first one's disposal (2,
// clear to background) leaves behind shows on the left. Each has a different transparent index.
Bytes gifSheetOfTwo() { return encodeGif(gif(6, 2, {image(0, 0, 6, 2, 2, 0), image(3, 0, 3, 2, 0, 1)})); }

// Seven rows are enough to put a row in all four GIF interlace passes: row 0, then 4, then 2 and
// 6, then 1, 3 and 5.
Bytes gifInterlacedLocal() {
    GifImage second = image(1, 2, 3, 7, 1, -1);
    second.interlaced = true;
    second.local = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    return encodeGif(gif(4, 9, {image(0, 0, 4, 9, 0, -1), second}));
}

// Disposal 3 puts back what was there before the frame, so the third image is drawn over the first
// one's pixels, kept by disposal 1, and not over the second's.
Bytes gifPrevious() {
    return encodeGif(gif(3, 3, {image(0, 0, 3, 3, 1, -1), image(1, 1, 2, 2, 3, 2), image(0, 2, 3, 1, 3, -1)}));
}

// The second image starts at (2, 1) and runs to column 7 and row 6 on a 3 by 3 canvas, and its
// index 17 is past the four-colour table. Code size 5 is needed to carry 17, since four bits end
// at 15.
Bytes gifBeyond() {
    GifImage beyond = image(2, 1, 5, 5, 0, -1);
    beyond.codeSize = 5;
    beyond.pixels.assign(25, 17);
    return encodeGif(gif(3, 3, {image(0, 0, 3, 3, 0, -1), beyond}));
}

Bytes gifManyFrames() {
    GifFile many = gif(2, 1, {});
    // The position alternates between the two canvas pixels while disposal cycles through 0 to 3,
    // so the left pixel gets only 0 and 2, the right one only 1 and 3.
    for (std::uint16_t i = 0; i < 40; ++i) many.images.push_back(image(i % 2, 0, 1, 1, i % 4, -1));
    many.comment = true;
    return encodeGif(many);
}

Bytes gifCutShort() {
    Bytes whole = gifSheetOfTwo();
    // Nine bytes off the end take the GIF trailer and some of the second image with it, while the
    // first image stays whole.
    whole.resize(whole.size() - 9);
    return whole;
}

AseLayer layer(const std::string& name, std::uint16_t type = kAseImageLayer, std::uint16_t level = 0,
               std::uint8_t opacity = 255) {
    AseLayer out;
    out.name = name;
    out.type = type;
    out.childLevel = level;
    out.opacity = opacity;
    return out;
}

// The pixels are taken over by move; callers pass width * height of them, in the file's colour
// depth.
AseCel cel(std::uint16_t onLayer, std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height, Bytes pixels,
           AseCelKind kind = AseCelKind::Compressed) {
    AseCel out;
    out.layer = onLayer;
    out.x = x;
    out.y = y;
    out.width = width;
    out.height = height;
    out.kind = kind;
    out.pixels = std::move(pixels);
    return out;
}

Bytes aseRgbaAnimation() {
    AseFile file;
    file.width = 4;
    file.height = 2;
    file.layers = {layer("back"), layer("group", kAseGroup), layer("front", kAseImageLayer, 1, 128)};
    file.frames.resize(3);
    // A cel names its layer by position in file.layers, and the group takes position 1, so "front"
    // is layer 2.
    file.frames[0].cels = {cel(0, 0, 0, 4, 2, aseRgba({0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF, 0x000000FF,
                                                        0x808080FF, 0x123456FF, 0x654321FF})),
                           cel(2, 1, 0, 2, 2, aseRgba({0xFFFF0080, 0x00000000, 0xFF00FFFF, 0x00FFFF40}), AseCelKind::Raw)};
    file.frames[1].duration = 250;
    // A linked cel carries no size or pixels of its own; it points back to frame 0, whose cel on
    // the same layer holds them.
    AseCel linked;
    linked.layer = 0;
    linked.kind = AseCelKind::Linked;
    linked.linkedFrame = 0;
    // With x at -1, the first of the three pixels falls left of the canvas.
    file.frames[1].cels = {linked, cel(2, -1, 1, 3, 1, aseRgba({0xFFFFFFFF, 0x00FF00FF, 0x0000FFFF}))};
    file.frames[2].duration = 0;
    file.frames[2].cels = {cel(0, 2, 0, 2, 2, aseRgba({0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}))};
    file.tags = {{0, 2, 2, "walk"}, {1, 2, 1, "back"}, {0, 0, 3, "one"}};
    return encode(file);
}

Bytes aseIndexed() {
    AseFile file;
    file.width = 4;
    file.height = 3;
    file.depth = kAseIndexed;
    file.transparentIndex = 2;
    file.palette = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 0, 0}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    file.layers = {layer("art")};
    file.frames.resize(2);
    file.frames[0].cels = {cel(0, 0, 0, 4, 3, {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3}, AseCelKind::Raw)};
    // The 2 is the transparent index; as the third pixel of a 2 by 2 cel at (1, 1), it lands on
    // canvas pixel (1, 2).
    file.frames[1].cels = {cel(0, 1, 1, 2, 2, {4, 4, 2, 1})};
    file.tags = {{0, 1, 0, "all"}};
    return encode(file);
}

Bytes aseGreyscale() {
    AseFile file;
    file.width = 2;
    file.height = 2;
    file.depth = kAseGreyscale;
    file.layers = {layer("art")};
    file.frames.resize(1);
    file.frames[0].cels = {cel(0, 0, 0, 2, 2, aseGrey({0x00FF, 0x80FF, 0xFF40, 0x3300}))};
    return encode(file);
}

// A picture from another target's seed: a BMP of fuzz/corpus as it is, or
// the picture after the palette of a fuzz_palette seed.
Bytes bmpSeed(const std::string& fuzz, const std::string& name) { return readFile(fuzz + "/corpus/" + name); }

// Bytes 2 and 3 hold the palette's length, low byte first, and the picture starts after those four
// bytes and the palette: a length of 48 puts it at byte 52. The seed must be at least 4 + length
// bytes long for the range to be valid.
Bytes pictureOfPaletteSeed(const std::string& fuzz, const std::string& name) {
    const Bytes data = readFile(fuzz + "/corpus-palette/" + name);
    const std::size_t length = data[2] | std::size_t{data[3]} << 8;
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(4 + length), data.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <fuzz folder> <out folder>\n", argv[0]);
        return 2;
    }
    const std::string fuzz = argv[1];
    const std::string out = argv[2];
    const struct {
        const char* name;
        Bytes bytes;
    } seeds[] = {
        {"gif-two-frames.bin", seed(3, 2, 0, 0, 0, gifSheetOfTwo())},
        {"gif-interlaced-local.bin", seed(2, 3, 0, 0, 0, gifInterlacedLocal())},
        {"gif-previous.bin", seed(1, 1, 0, 0, 3, gifPrevious())},
        {"gif-beyond.bin", seed(1, 1, 1, 0, 0, gifBeyond())},
        {"gif-many-frames.bin", seed(1, 1, 0, 0, 0, gifManyFrames())},
        {"gif-cut-short.bin", seed(1, 1, 0, 0, 0, gifCutShort())},
        {"aseprite-rgba.bin", seed(2, 2, 0, 0, 0, aseRgbaAnimation())},
        {"aseprite-indexed.bin", seed(2, 1, 0, 0, 0, aseIndexed())},
        {"aseprite-grey.bin", seed(1, 2, 0, 0, 2, aseGreyscale())},
        {"bmp-4x2.bin", seed(2, 2, 0, 0, 0, bmpSeed(fuzz, "valid-4x2.bmp"))},
        {"bmp-40x20-spacing.bin", seed(12, 18, 1, 1, 0, bmpSeed(fuzz, "valid-40x20.bmp"))},
        {"bmp-8bit.bin", seed(4, 1, 0, 0, 3, bmpSeed(fuzz, "eight-bit-8x2.bmp"))},
        {"bmp-rle4.bin", seed(8, 2, 0, 0, 0, bmpSeed(fuzz, "rle4-8x2.bmp"))},
        {"png8.bin", seed(1, 1, 0, 0, 0, pictureOfPaletteSeed(fuzz, "png8.bin"))},
        {"png32.bin", seed(2, 3, 0, 0, 0, pictureOfPaletteSeed(fuzz, "png32.bin"))},
        {"png48-interlaced.bin", seed(1, 1, 0, 0, 0, pictureOfPaletteSeed(fuzz, "png48-interlaced.bin"))},
    };
    // The array above is complete by now, so the other targets' seeds have all been read before
    // the first file is written.
    for (const auto& s : seeds) writeFile(out + "/" + s.name, s.bytes);
    return 0;
}
