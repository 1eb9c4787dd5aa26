// SPDX-License-Identifier: MIT
#include "palette/export.h"

#include <cstdio>

namespace {

struct FormatInfo {
    ExportFormat format;
    const char* name;
    const char* about;  // the comment line that says what an entry is; "" for rgb888
};

const FormatInfo kFormats[] = {
    {ExportFormat::Rgb888, "rgb888", ""},
    {ExportFormat::Vga6, "vga6",
     "/* Each entry is red, green, blue for the VGA DAC: 0 to 63, the top 6 bits of each. */\n"},
    {ExportFormat::Rgb565, "rgb565",
     "/* Each entry is RGB565, rrrrrggggggbbbbb: the top 5, 6 and 5 bits of red, green, blue. */\n"},
    {ExportFormat::Bgr555, "bgr555",
     "/* Each entry is BGR555, 0bbbbbgggggrrrrr: the top 5 bits of blue, green, red. */\n"},
    {ExportFormat::Rgb444, "rgb444", "/* Each entry is RGB444, 0x0RGB: the top 4 bits of red, green, blue. */\n"},
};

const struct {
    ExportOrder order;
    const char* name;
} kOrders[] = {
    {ExportOrder::Shifted, "shifted"},
    {ExportOrder::Index, "index"},
};

const FormatInfo& infoOf(ExportFormat format) {
    for (const FormatInfo& info : kFormats) {
        if (info.format == format) return info;
    }
    return kFormats[0];
}

// The name as it may stand in a C comment: a "*/" in a path would end the
// comment early.
std::string inComment(const std::string& name) {
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        text += name[i];
        if (name[i] == '*' && i + 1 < name.size() && name[i + 1] == '/') text += ' ';
    }
    return text;
}

// One entry's value, with the separator that follows it.
std::string entry(ExportFormat format, const RGBColor& c, bool last) {
    const unsigned red = c.red, green = c.green, blue = c.blue;
    char text[32];
    switch (format) {
    case ExportFormat::Rgb888:
        std::snprintf(text, sizeof text, "{%3u, %3u, %3u}", red, green, blue);
        break;
    case ExportFormat::Vga6:
        std::snprintf(text, sizeof text, "{%2u, %2u, %2u}", red >> 2, green >> 2, blue >> 2);
        break;
    case ExportFormat::Rgb565:
        std::snprintf(text, sizeof text, "0x%04X", (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
        break;
    case ExportFormat::Bgr555:
        std::snprintf(text, sizeof text, "0x%04X", (blue >> 3) << 10 | (green >> 3) << 5 | red >> 3);
        break;
    case ExportFormat::Rgb444:
        std::snprintf(text, sizeof text, "0x%04X", (red >> 4) << 8 | (green >> 4) << 4 | blue >> 4);
        break;
    }
    return std::string(text) + (last ? " " : ",");
}

}  // namespace

std::string exportFormatNames() {
    std::string names;
    for (const FormatInfo& info : kFormats) names += (names.empty() ? "" : ", ") + std::string(info.name);
    return names;
}

std::string exportOrderNames() {
    std::string names;
    for (const auto& order : kOrders) names += (names.empty() ? "" : ", ") + std::string(order.name);
    return names;
}

bool exportFormatNamed(const std::string& name, ExportFormat& format) {
    for (const FormatInfo& info : kFormats) {
        if (name == info.name) {
            format = info.format;
            return true;
        }
    }
    return false;
}

bool exportOrderNamed(const std::string& name, ExportOrder& order) {
    for (const auto& known : kOrders) {
        if (name == known.name) {
            order = known.order;
            return true;
        }
    }
    return false;
}

std::string exportPalette(const std::string& sourceName, const Palette& palette, const std::string& root,
                          const ExportRequest& request) {
    const bool shifted = request.order == ExportOrder::Shifted;
    const bool bytes = request.format == ExportFormat::Rgb888 || request.format == ExportFormat::Vga6;
    std::string text = "/* The colours of " + inComment(sourceName);
    if (shifted) {
        text += ", in the order of the values that pelgen\n"
                "   writes: it writes colour index n as (n + 1) mod 16, so entry v holds the\n"
                "   colour of index (v + 15) mod 16. Written by pelgen-palette; do not edit. */\n";
    } else {
        text += ", in index order: entry n holds colour index n.\n"
                "   pelgen writes index n as (n + 1) mod 16, so a program that draws its\n"
                "   value v takes entry (v + 15) mod 16. Written by pelgen-palette; do not edit. */\n";
    }
    text += infoOf(request.format).about;
    text += std::string(bytes ? "const unsigned char PAL_" : "const unsigned short PAL_") + root +
            (bytes ? "[16][3] = {\n" : "[16] = {\n");
    for (std::uint32_t at = 0; at < kMaxColors; ++at) {
        // Shifted: entry v holds the colour of index (v + 15) mod 16.
        const std::uint32_t index = shifted ? (at + kMaxColors - 1) % kMaxColors : at;
        const std::string value = entry(request.format, palette.colors[index], at + 1 == kMaxColors);
        const std::string where = shifted ? "value " + std::to_string(at) + ": index " + std::to_string(index)
                                          : "index " + std::to_string(index);
        text += "    " + value + "  /* " + where + (index < palette.count ? "" : ", unused") + " */\n";
    }
    return text + "};\n";
}
