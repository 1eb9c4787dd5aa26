#include "palette/commands.h"

#include <cctype>
#include <cstdio>

namespace {

std::string pixels(std::uint32_t count) { return std::to_string(count) + (count == 1 ? " pixel" : " pixels"); }

std::string swatch(const RGBColor& c) {
    return "\033[48;2;" + std::to_string(c.red) + ";" + std::to_string(c.green) + ";" + std::to_string(c.blue) +
           "m    \033[0m ";
}

std::string padded(std::uint32_t index) { return (index < 10 ? " " : "") + std::to_string(index); }

void putU16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void putU32(std::string& out, std::uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

}  // namespace

bool validRoot(const std::string& root) {
    if (root.empty()) return false;
    for (const char c : root) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

std::string showPicture(const IndexedPicture& picture, bool swatches) {
    std::string text;
    for (std::uint32_t i = 0; i < picture.colorCount; ++i) {
        text += padded(i) + "  " + (swatches ? swatch(picture.colors[i]) : "") + hexColor(picture.colors[i]) + "  " +
                pixels(picture.uses[i]) + "\n";
    }
    for (std::uint32_t i = picture.colorCount; i < kMaxColors; ++i) {
        if (picture.uses[i] != 0) text += padded(i) + "  beyond the colour table  " + pixels(picture.uses[i]) + "\n";
    }
    return text;
}

std::string checkPicture(const std::string& pictureName, const IndexedPicture& picture,
                         const std::string& paletteName, const Palette& palette) {
    std::string text;
    for (std::uint32_t i = 0; i < kMaxColors; ++i) {
        const std::uint32_t uses = picture.uses[i];
        if (uses == 0) continue;
        const std::string head = pictureName + ": index " + std::to_string(i);
        if (i >= picture.colorCount) {
            text += head + " is used by " + pixels(uses) + " but lies beyond the picture's " +
                    std::to_string(picture.colorCount) + " colours\n";
        } else if (i >= palette.count) {
            text += head + " is " + hexColor(picture.colors[i]) + " in the picture, and " + paletteName +
                    " has only " + std::to_string(palette.count) + " colours (" + pixels(uses) + ")\n";
        } else if (!(picture.colors[i] == palette.colors[i])) {
            text += head + " is " + hexColor(picture.colors[i]) + " in the picture but " +
                    hexColor(palette.colors[i]) + " in " + paletteName + " (" + pixels(uses) + ")\n";
        }
    }
    return text;
}

bool remapPicture(const std::string& pictureName, const IndexedPicture& picture, const std::string& paletteName,
                  const Palette& palette, std::string& bmp, std::string& why) {
    std::uint8_t mapped[kMaxColors] = {};
    std::string missing;
    for (std::uint32_t i = 0; i < kMaxColors; ++i) {
        if (picture.uses[i] == 0) continue;
        if (i >= picture.colorCount) {
            why = pictureName + ": index " + std::to_string(i) + " is used by " + pixels(picture.uses[i]) +
                  " but lies beyond the picture's " + std::to_string(picture.colorCount) +
                  " colours; nothing was written";
            return false;
        }
        std::uint32_t j = 0;
        while (j < palette.count && !(palette.colors[j] == picture.colors[i])) ++j;
        if (j == palette.count) {
            missing += (missing.empty() ? "" : ", ") + hexColor(picture.colors[i]) + " (" + pixels(picture.uses[i]) + ")";
        }
        mapped[i] = static_cast<std::uint8_t>(j);
    }
    if (!missing.empty()) {
        why = pictureName + ": " + paletteName + " lacks colours that the picture uses: " + missing +
              "; nothing was written";
        return false;
    }

    const std::uint32_t rowBytes = (picture.width * 4 + 31) / 32 * 4;
    const std::uint32_t dataSize = rowBytes * picture.height;
    const std::uint32_t offset = 14 + 40 + 4 * kMaxColors;
    bmp.clear();
    bmp += "BM";
    putU32(bmp, offset + dataSize);
    putU32(bmp, 0);
    putU32(bmp, offset);
    putU32(bmp, 40);
    putU32(bmp, picture.width);
    putU32(bmp, picture.height);
    putU16(bmp, 1);
    putU16(bmp, 4);
    putU32(bmp, 0);
    putU32(bmp, dataSize);
    putU32(bmp, 2835);  // 72 dpi
    putU32(bmp, 2835);
    putU32(bmp, kMaxColors);
    putU32(bmp, 0);
    for (const RGBColor& c : palette.colors) {
        bmp += static_cast<char>(c.blue);
        bmp += static_cast<char>(c.green);
        bmp += static_cast<char>(c.red);
        bmp += '\0';
    }
    for (std::uint32_t y = picture.height; y-- > 0;) {  // bottom row first
        std::string row(rowBytes, '\0');
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t index = mapped[picture.indices[std::size_t{y} * picture.width + x]];
            row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
        }
        bmp += row;
    }
    return true;
}

std::string exportPalette(const std::string& sourceName, const Palette& palette, const std::string& root) {
    std::string text =
        "/* The colours of " + sourceName + ", in the order of the values that pelgen\n"
        "   writes: it writes colour index n as (n + 1) mod 16, so entry v holds the\n"
        "   colour of index (v + 15) mod 16. Written by pelgen-palette; do not edit. */\n"
        "const unsigned char PAL_" + root + "[16][3] = {\n";
    for (std::uint32_t value = 0; value < kMaxColors; ++value) {
        const std::uint32_t index = (value + kMaxColors - 1) % kMaxColors;
        const RGBColor c = palette.colors[index];
        char line[96];
        std::snprintf(line, sizeof line, "    {%3u, %3u, %3u}%s  /* value %u: index %u%s */\n", c.red, c.green, c.blue,
                      value + 1 == kMaxColors ? " " : ",", value, index, index < palette.count ? "" : ", unused");
        text += line;
    }
    return text + "};\n";
}
