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
// Besides the sanitizers' own checks it traps when check's verdict is not
// the one the colours give, or when a remapped picture does not read back
// as a 4-bit BMP of the same size whose every opaque pixel has a colour of
// the palette, its old colour where the mode is exact.
#include <cstddef>
#include <cstdint>
#include <string>

#include "palette/commands.h"
#include "palette/export.h"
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
    Picture picture;
    if (!decodePicture(bytes, pictureSize, picture, why)) return 0;
    // Keep each run quick: the pixel work is linear, the checks are not free.
    if (std::uint64_t{picture.width} * picture.height > 65536) return 0;
    (void)showPicture(picture, true);

    Remapped out;
    if (remapToOwn("b.bmp", picture, request, out, why)) {
        Palette own{};
        std::vector<std::uint8_t> indices;
        if (!ownPalette("b.bmp", picture, request.transparent, own, indices, why)) __builtin_trap();
        RemapRequest exact = request;
        exact.mode = MatchMode::Exact;
        checkRemapped(picture, own, exact, out);
    }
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
