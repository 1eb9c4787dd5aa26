// SPDX-License-Identifier: MIT
// libFuzzer target for pelgen-palette's readers and commands, in memory:
// the input is split into a palette file and a picture,
//   byte 0        the palette's format: .gpl, .pal, .hex or .bmp (mod 4)
//   byte 1        remap's mode (the low 2 bits: exact, nearest, dither,
//                 ordered) and, in its high bits, --transparent (16 and
//                 over: none)
//   bytes 2-3     the palette's length, little-endian (cut to what is left)
//   then          the palette's bytes, and the rest is the picture (PNG or
//                 any BMP).
// make takes the picture with a request from the bits left over: byte 0's
// high six bits the entries (bits 2-5, plus one) and, with byte 1's top bit,
// the format; the mode and --transparent as remap's; the palette, when it
// reads, gives a kept last entry and, for an odd count, --like. The
// palette bytes, split at white space, are also make's command line.
// Besides the sanitizers' own checks it traps when check's verdict is not
// the one the colours give, or when a remapped picture (onto its own
// colours too, or the palette made for it) does not read back
// as a 4-bit BMP of the same size whose every opaque pixel has a colour of
// the palette, its old colour where the mode is exact; when a command line
// make takes gives a request out of its bounds; and when a made palette
// breaks its promises (its size, the kept and transparent entries, colours
// the format holds, a set that fits kept exactly) or does not read back
// the same from each kind of file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "colour/quantise.h"
#include "palette/commands.h"
#include "palette/export.h"
#include "palette/make.h"
#include "palette/palettefile.h"
#include "picture/picture.h"

namespace {

const char* const kNames[] = {"p.gpl", "p.pal", "p.hex", "p.bmp"};

bool inPalette(const RGBColor& color, const Palette& palette) {
    for (std::uint32_t i = 0; i < palette.count; ++i) {
        if (palette.colors[i] == color) return true;
    }
    return false;
}

// What check must find: every used index matches (indexed), or every
// opaque colour is in the palette (truecolour).
bool matches(const Picture& picture, const Palette& palette) {
    for (std::size_t i = 0; i < picture.indices.size() || i < picture.colors.size(); ++i) {
        if (picture.indexed) {
            const std::uint8_t index = picture.indices[i];
            if (index >= picture.table.size() || index >= palette.count || palette.colors[index] != picture.table[index]) {
                return false;
            }
        } else if (!transparentAt(picture, i) && !inPalette(picture.colors[i], palette)) {
            return false;
        }
    }
    return true;
}

void checkRemapped(const Picture& picture, const Palette& palette, const RemapRequest& request, const Remapped& out) {
    Picture again;
    std::string why;
    if (!decodePicture(reinterpret_cast<const std::uint8_t*>(out.bmp.data()), out.bmp.size(), again, why)) {
        __builtin_trap();
    }
    if (!again.indexed || again.bitsPerPixel != 4 || again.width != picture.width || again.height != picture.height) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < again.indices.size(); ++i) {
        if (transparentAt(picture, i)) {
            if (again.indices[i] != request.transparent) __builtin_trap();
            continue;
        }
        const RGBColor shown = colorAt(again, i);
        if (!inPalette(shown, palette)) __builtin_trap();
        if (request.mode == MatchMode::Exact && shown != colorAt(picture, i)) __builtin_trap();
    }
}

// make's command line: a request it takes stays within its bounds.
void checkMakeWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : line) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    MakeWords read;
    std::string why;
    if (!readMakeWords(words, read, why)) {
        if (why.empty()) __builtin_trap();
        return;
    }
    const MakeRequest& request = read.request;
    if (read.pictures.empty() || request.colours < 1 || request.colours > kMaxColors) __builtin_trap();
    if (request.transparent >= static_cast<int>(request.colours)) __builtin_trap();
    bool taken[kMaxColors] = {};
    for (const KeptEntry& kept : request.kept) {
        if (kept.index >= request.colours || taken[kept.index] || !depthHolds(request.depth, kept.colour)) __builtin_trap();
        taken[kept.index] = true;
    }
    if (!checkMakeRequest(request, why)) __builtin_trap();
}

const ColourDepth kDepths[] = {ColourDepth::Rgb888, ColourDepth::Vga6, ColourDepth::Rgb565, ColourDepth::Bgr555,
                               ColourDepth::Rgb444};

bool sameColours(const Palette& a, const Palette& b) {
    return a.count == b.count && std::equal(a.colors, a.colors + a.count, b.colors);
}

// The palette make gives the picture, against its promises.
void checkMade(const Picture& picture, const std::uint8_t* data, const Palette* palette) {
    MakeWords read;
    MakeRequest& request = read.request;
    request.colours = ((data[0] >> 2) & 15u) + 1;
    request.depth = kDepths[(data[0] >> 6) + (data[1] >> 7)];
    const int mode = data[1] & 3;
    request.madeFor = mode == 1 ? MadeFor::Nearest : mode == 3 ? MadeFor::Ordered : MadeFor::Dither;
    const int transparent = (data[1] >> 2) < 16 ? data[1] >> 2 : -1;
    request.transparent = transparent < static_cast<int>(request.colours) && request.colours > 1 ? transparent : -1;
    if (palette != nullptr) {
        request.kept.push_back(KeptEntry{static_cast<std::uint8_t>(request.colours - 1),
                                         nearestHeld(request.depth, palette->colors[0])});
        if (request.colours % 2 == 1) request.like = palette;
    }
    std::string why;
    if (!checkMakeRequest(request, why)) {
        request.like = nullptr;
        if (!checkMakeRequest(request, why)) __builtin_trap();
    }
    ColourCounts counts;
    counts.add(picture);
    const MadePalette made = makePalette(counts, request);
    const Palette& p = made.palette;
    if (p.count < 1 || p.count > request.colours || made.spare > p.count) __builtin_trap();
    for (std::uint32_t i = 0; i < kMaxColors; ++i) {
        if (i < p.count ? !depthHolds(request.depth, p.colors[i]) : p.colors[i] != RGBColor{0, 0, 0}) __builtin_trap();
    }
    bool keptThere = false;
    for (const KeptEntry& kept : request.kept) {
        if (kept.index >= p.count || p.colors[kept.index] != kept.colour) __builtin_trap();
        keptThere = keptThere || static_cast<int>(kept.index) == request.transparent;
    }
    if (request.transparent >= 0) {
        if (static_cast<std::uint32_t>(request.transparent) >= p.count) __builtin_trap();
        if (!keptThere && p.colors[request.transparent] != RGBColor{0, 0, 0}) __builtin_trap();
    }
    // A set that fits the free entries is kept exactly, each colour at an
    // entry an opaque pixel may take.
    std::uint32_t free = request.colours - static_cast<std::uint32_t>(request.kept.size()) -
                         (request.transparent >= 0 && !keptThere ? 1u : 0u);
    if (request.depth == ColourDepth::Rgb888 && counts.colours().size() <= free) {
        for (const ColourCounts::Counted& c : counts.colours()) {
            bool found = false;
            for (std::uint32_t i = 0; i < p.count; ++i) {
                found = found || (p.colors[i] == c.colour && static_cast<int>(i) != request.transparent);
            }
            if (!found) __builtin_trap();
        }
    }
    (void)madeLine("b.bmp", counts, made, request.transparent);
    (void)madeTotal("p.gpl", made, 1);
    read.pictures = {"b.bmp"};
    for (const char* out : {"p.gpl", "p.pal", "p.hex"}) {
        read.out = out;
        if (!paletteFileKindOf(out, read.kind)) __builtin_trap();
        Palette again{};
        if (!readPalette(out, madeFile(read, made), again, why) || !sameColours(again, p)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const char* name = kNames[data[0] % 4];
    RemapRequest request;
    request.mode = static_cast<MatchMode>(data[1] & 3);
    request.transparent = (data[1] >> 2) < 16 ? data[1] >> 2 : -1;
    std::size_t length = static_cast<std::size_t>(data[2] | data[3] << 8);
    if (length > size - 4) length = size - 4;
    const std::string paletteBytes(reinterpret_cast<const char*>(data + 4), length);
    const std::uint8_t* bytes = data + 4 + length;
    const std::size_t pictureSize = size - 4 - length;

    Palette palette{};
    std::string why;
    const bool havePalette = readPalette(name, paletteBytes, palette, why);
    checkMakeWords(paletteBytes);
    Picture picture;
    if (!decodePicture(bytes, pictureSize, picture, why)) return 0;
    // Keep each run quick: the pixel work is linear, the checks are not free.
    if (std::uint64_t{picture.width} * picture.height > 65536) return 0;
    (void)showPicture(picture, true);

    Remapped out;
    if (remapToOwn("b.bmp", picture, request, out, why)) {
        Palette own{};
        std::vector<std::uint8_t> indices;
        if (ownPalette("b.bmp", picture, request.transparent, own, indices, why)) {
            RemapRequest exact = request;
            exact.mode = MatchMode::Exact;
            checkRemapped(picture, own, exact, out);
        } else {
            // Too many colours of its own: only a mapping makes them a
            // palette, the one the BMP's table holds.
            if (request.mode == MatchMode::Exact) __builtin_trap();
            Picture written;
            if (!decodePicture(reinterpret_cast<const std::uint8_t*>(out.bmp.data()), out.bmp.size(), written, why)) {
                __builtin_trap();
            }
            Palette made{};
            for (const RGBColor& c : written.table) {
                if (made.count < kMaxColors) made.colors[made.count++] = c;
            }
            checkRemapped(picture, made, request, out);
        }
    }
    checkMade(picture, data, havePalette ? &palette : nullptr);
    if (!havePalette) return 0;
    if (palette.count == 0 || palette.count > kMaxColors) __builtin_trap();
    const std::string differences = checkPicture("b.bmp", picture, name, palette);
    if (differences.empty() != matches(picture, palette)) __builtin_trap();
    if (remapPicture("b.bmp", picture, name, palette, request, out, why)) checkRemapped(picture, palette, request, out);
    for (const ExportFormat format : {ExportFormat::Rgb888, ExportFormat::Vga6, ExportFormat::Rgb565,
                                      ExportFormat::Bgr555, ExportFormat::Rgb444}) {
        for (const ExportOrder order : {ExportOrder::Shifted, ExportOrder::Index}) {
            (void)exportPalette(name, palette, "x", ExportRequest{format, order});
        }
    }
    return 0;
}
