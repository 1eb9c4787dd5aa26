// libFuzzer target for pelgen-palette's readers and commands, in memory:
// the input is split into a palette file and a picture,
//   byte 0        the palette's format: .gpl, .pal, .hex or .bmp (mod 4)
//   bytes 1-2     the palette's length, little-endian (cut to what is left)
//   then          the palette's bytes, and the rest is the BMP.
// Besides the sanitizers' own checks it traps when check's verdict is not
// the one the colours give, or when a remapped picture does not read back
// with every pixel in its old colour.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bmp/colortable.h"
#include "palette/commands.h"
#include "palette/palettefile.h"

namespace {

const char* const kNames[] = {"p.gpl", "p.pal", "p.hex", "p.bmp"};

bool sameColours(const IndexedPicture& picture, const Palette& palette) {
    for (std::uint32_t i = 0; i < kMaxColors; ++i) {
        if (picture.uses[i] == 0) continue;
        if (i >= picture.colorCount || i >= palette.count || !(picture.colors[i] == palette.colors[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const char* name = kNames[data[0] % 4];
    std::size_t length = static_cast<std::size_t>(data[1] | data[2] << 8);
    if (length > size - 3) length = size - 3;
    const std::string paletteBytes(reinterpret_cast<const char*>(data + 3), length);
    const std::uint8_t* bmp = data + 3 + length;
    const std::size_t bmpSize = size - 3 - length;

    Palette palette{};
    std::string why;
    const bool havePalette = readPalette(name, paletteBytes, palette, why);
    IndexedPicture picture;
    if (!readIndexedPicture(bmp, bmpSize, picture, why)) return 0;

    std::uint64_t counted = 0;
    for (const std::uint32_t uses : picture.uses) counted += uses;
    if (counted != std::uint64_t{picture.width} * picture.height) __builtin_trap();
    (void)showPicture(picture, true);
    if (!havePalette) return 0;
    if (palette.count == 0 || palette.count > kMaxColors) __builtin_trap();

    const std::string differences = checkPicture("b.bmp", picture, name, palette);
    if (differences.empty() != sameColours(picture, palette)) __builtin_trap();

    std::string remapped;
    if (remapPicture("b.bmp", picture, name, palette, remapped, why)) {
        IndexedPicture again;
        if (!readIndexedPicture(reinterpret_cast<const std::uint8_t*>(remapped.data()), remapped.size(), again, why)) {
            __builtin_trap();
        }
        if (again.width != picture.width || again.height != picture.height || again.colorCount != kMaxColors) {
            __builtin_trap();
        }
        for (std::size_t i = 0; i < picture.indices.size(); ++i) {
            if (!(again.colors[again.indices[i]] == picture.colors[picture.indices[i]])) __builtin_trap();
        }
    }
    (void)exportPalette(name, palette, "x");
    return 0;
}
