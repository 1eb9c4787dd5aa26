// SPDX-License-Identifier: MIT
// libFuzzer target for the palette files (.gpl, .pal, .hex, the tables of
// indexed pictures) and export, in memory:
//   byte 0        the name's extension: .gpl, .pal, .hex, .bmp, .png, .GPL,
//                 .Hex or .txt (mod 8)
//   byte 1        the length of the name before it (cut to what is left),
//   then          the name, and the rest is the file.
// Besides the sanitizers' own checks it traps when
//   - a palette read has no colours or more than 16, or a colour past its
//     count that is not black;
//   - the verdict or the colours differ from what the file's format says
//     (written here again from the formats: GIMP, JASC-PAL, RRGGBB lines,
//     a picture's table or the used entries of a larger one), or differ
//     with the extension in the other letter case;
//   - a refusal does not start with the file's name;
//   - export's text, in every format and order, is not C that declares
//     exactly PAL_pal with the palette's colours in that format and order
//     (the name stands in a comment, and must not end it), each entry's
//     comment saying which value and index it is and whether it is unused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "palette/export.h"
#include "palette/palettefile.h"
#include "picture/picture.h"

namespace {

const char* const kExtensions[] = {".gpl", ".pal", ".hex", ".bmp", ".png", ".GPL", ".Hex", ".txt"};

// The verdict a file's format gives, and its colours.
struct Expected {
    bool read = false;
    std::vector<RGBColor> colors;
};

// strchr finds the terminating zero too: a zero byte is in no set.
bool oneOf(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

bool endsWith(const std::string& name, const char* extension) {
    const std::size_t n = std::strlen(extension);
    if (name.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char a = name[name.size() - n + i];
        if ((a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) != extension[i]) return false;
    }
    return true;
}

std::vector<std::string> lines(std::string text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A last line without its line break counts when it holds anything.
        if (!last || end > start) out.push_back(line);
        start = end + 1;
    }
    return out;
}

std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : s + " ") {
        if (oneOf(" \t\n\v\f\r", c)) {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

// Red, green and blue as up to three decimal digits each, 255 at most;
// after them a name (GIMP) or nothing.
bool decimalColor(const std::string& line, bool more, RGBColor& c) {
    const std::vector<std::string> w = words(line);
    if (w.size() < 3 || (!more && w.size() > 3)) return false;
    unsigned v[3];
    for (std::size_t i = 0; i < 3; ++i) {
        if (w[i].size() > 3 || w[i].find_first_not_of("0123456789") != std::string::npos) return false;
        v[i] = static_cast<unsigned>(std::atoi(w[i].c_str()));
        if (v[i] > 255) return false;
    }
    c = RGBColor{static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2])};
    return true;
}

Expected fromColors(bool ok, const std::vector<RGBColor>& colors) {
    Expected e;
    e.read = ok && !colors.empty() && colors.size() <= kMaxColors;
    if (e.read) e.colors = colors;
    return e;
}

Expected gimp(const std::vector<std::string>& in) {
    if (in.empty() || trim(in[0]) != "GIMP Palette") return {};
    std::vector<RGBColor> colors;
    for (std::size_t i = 1; i < in.size(); ++i) {
        const std::string line = trim(in[i]);
        if (line.empty() || line[0] == '#' || line.rfind("Name:", 0) == 0 || line.rfind("Columns:", 0) == 0) continue;
        RGBColor c{};
        if (!decimalColor(line, true, c)) return {};
        colors.push_back(c);
    }
    return fromColors(true, colors);
}

Expected jasc(const std::vector<std::string>& in) {
    if (in.size() < 3 || trim(in[0]) != "JASC-PAL" || trim(in[1]) != "0100") return {};
    const std::string count = trim(in[2]);
    if (count.empty() || count.size() > 5 || count.find_first_not_of("0123456789") != std::string::npos) return {};
    const std::size_t n = static_cast<std::size_t>(std::atoi(count.c_str()));
    if (n > kMaxColors || 3 + n > in.size()) return {};
    std::vector<RGBColor> colors;
    for (std::size_t i = 0; i < n; ++i) {
        RGBColor c{};
        if (!decimalColor(in[3 + i], false, c)) return {};
        colors.push_back(c);
    }
    for (std::size_t i = 3 + n; i < in.size(); ++i) {
        if (!trim(in[i]).empty()) return {};
    }
    return fromColors(true, colors);
}

Expected hex(const std::vector<std::string>& in) {
    std::vector<RGBColor> colors;
    for (const std::string& raw : in) {
        std::string line = trim(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '#') line.erase(0, 1);
        if (line.size() != 6 || line.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return {};
        const unsigned long v = std::strtoul(line.c_str(), nullptr, 16);
        colors.push_back(RGBColor{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                                  static_cast<std::uint8_t>(v)});
    }
    return fromColors(true, colors);
}

Expected table(const std::string& bytes) {
    Picture p;
    std::string why;
    if (!decodePicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), p, why) || !p.indexed) return {};
    if (p.table.size() <= kMaxColors) return fromColors(true, p.table);
    std::vector<bool> used(p.table.size(), false);
    for (const std::uint8_t i : p.indices) {
        if (i < used.size()) used[i] = true;
    }
    std::vector<RGBColor> colors;
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i]) colors.push_back(p.table[i]);
    }
    return fromColors(true, colors);
}

// What the file is to be read as, by its first bytes and its name: a
// picture unless the bytes are text (or, under a text palette's name, the
// two letters of an OS/2 bitmap array, which a .hex line may start with).
Expected expected(const std::string& name, const std::string& bytes) {
    const char* format = formatOf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const bool textName = endsWith(name, ".gpl") || endsWith(name, ".pal") || endsWith(name, ".hex");
    const bool twoLetters = format != nullptr && std::strcmp(format, "OS/2 bitmap array or icon") == 0;
    const bool picture = format != nullptr && std::strcmp(format, "text") != 0 && !(textName && twoLetters);
    if (picture || endsWith(name, ".bmp") || endsWith(name, ".png")) return table(bytes);
    if (endsWith(name, ".gpl")) return gimp(lines(bytes));
    if (endsWith(name, ".pal")) return jasc(lines(bytes));
    if (endsWith(name, ".hex")) return hex(lines(bytes));
    return {};
}

bool samePalette(const Palette& a, const Palette& b) {
    if (a.count != b.count) return false;
    for (std::uint32_t i = 0; i < kMaxColors; ++i) {
        if (a.colors[i] != b.colors[i]) return false;
    }
    return true;
}

// The C text as a compiler sees it: the comments, and the tokens between
// them. False for a comment left open, a line comment, or anything that
// is no identifier, number or punctuation of a table.
bool splitC(const std::string& text, std::vector<std::string>& comments, std::vector<std::string>& tokens) {
    auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) return false;
            comments.push_back(text.substr(i + 2, end - i - 2));
            i = end + 2;
        } else if (text.compare(i, 2, "//") == 0) {
            return false;
        } else if (oneOf(" \t\n", text[i])) {
            ++i;
        } else if (word(text[i])) {
            std::size_t end = i;
            while (end < text.size() && word(text[end])) ++end;
            tokens.push_back(text.substr(i, end - i));
            i = end;
        } else if (oneOf("{}[],;=", text[i])) {
            tokens.push_back(std::string(1, text[i++]));
        } else {
            return false;
        }
    }
    return true;
}

// A value as C reads it: decimal without a leading zero, or 0x and hex digits.
bool valueOf(const std::string& token, unsigned long& value) {
    if (token.empty()) return false;
    char* end = nullptr;
    if (token.compare(0, 2, "0x") == 0) {
        if (token.size() == 2) return false;
        value = std::strtoul(token.c_str() + 2, &end, 16);
    } else {
        if (token.size() > 1 && token[0] == '0') return false;
        value = std::strtoul(token.c_str(), &end, 10);
    }
    return *end == '\0';
}

// Whether entry values hold this colour's top bits in the format.
bool holds(ExportFormat format, const std::vector<unsigned long>& v, const RGBColor& c) {
    const unsigned long r = c.red, g = c.green, b = c.blue;
    switch (format) {
    case ExportFormat::Rgb888:
        return v.size() == 3 && v[0] == r && v[1] == g && v[2] == b;
    case ExportFormat::Vga6:
        return v.size() == 3 && v[0] < 64 && v[1] < 64 && v[2] < 64 && v[0] == r >> 2 && v[1] == g >> 2 && v[2] == b >> 2;
    case ExportFormat::Rgb565:
        return v.size() == 1 && v[0] < 0x10000 && v[0] >> 11 == r >> 3 && (v[0] >> 5 & 63) == g >> 2 && (v[0] & 31) == b >> 3;
    case ExportFormat::Bgr555:
        return v.size() == 1 && v[0] < 0x8000 && v[0] >> 10 == b >> 3 && (v[0] >> 5 & 31) == g >> 3 && (v[0] & 31) == r >> 3;
    case ExportFormat::Rgb444:
        return v.size() == 1 && v[0] < 0x1000 && v[0] >> 8 == r >> 4 && (v[0] >> 4 & 15) == g >> 4 && (v[0] & 15) == b >> 4;
    }
    return false;
}

void checkExport(const std::string& name, const Palette& palette, ExportFormat format, ExportOrder order) {
    const std::string text = exportPalette(name, palette, "pal", ExportRequest{format, order});
    std::vector<std::string> comments, tokens;
    if (!splitC(text, comments, tokens)) __builtin_trap();
    const bool bytes = format == ExportFormat::Rgb888 || format == ExportFormat::Vga6;
    const std::vector<std::string> head =
        bytes ? std::vector<std::string>{"const", "unsigned", "char", "PAL_pal", "[", "16", "]", "[", "3", "]", "=", "{"}
              : std::vector<std::string>{"const", "unsigned", "short", "PAL_pal", "[", "16", "]", "=", "{"};
    if (tokens.size() < head.size() || !std::equal(head.begin(), head.end(), tokens.begin())) __builtin_trap();
    std::size_t at = head.size();
    auto take = [&](const char* wanted) {
        if (at >= tokens.size() || tokens[at] != wanted) __builtin_trap();
        ++at;
    };
    auto number = [&] {
        unsigned long v = 0;
        if (at >= tokens.size() || !valueOf(tokens[at], v)) __builtin_trap();
        ++at;
        return v;
    };
    for (std::uint32_t entry = 0; entry < 16; ++entry) {
        if (entry != 0) take(",");
        std::vector<unsigned long> values;
        if (bytes) {
            take("{");
            for (int i = 0; i < 3; ++i) {
                if (i != 0) take(",");
                values.push_back(number());
            }
            take("}");
        } else {
            values.push_back(number());
        }
        const std::uint32_t index = order == ExportOrder::Shifted ? (entry + 15) % 16 : entry;
        if (!holds(format, values, palette.colors[index])) __builtin_trap();
    }
    take("}");
    take(";");
    if (at != tokens.size()) __builtin_trap();

    // The opening comment, the format's unless rgb888, and one an entry.
    const std::size_t first = format == ExportFormat::Rgb888 ? 1 : 2;
    if (comments.size() != first + 16 || comments[0].compare(0, 16, " The colours of ") != 0) __builtin_trap();
    for (std::uint32_t entry = 0; entry < 16; ++entry) {
        const std::uint32_t index = order == ExportOrder::Shifted ? (entry + 15) % 16 : entry;
        const std::string where = order == ExportOrder::Shifted
                                      ? "value " + std::to_string(entry) + ": index " + std::to_string(index)
                                      : "index " + std::to_string(index);
        if (comments[first + entry] != " " + where + (index < palette.count ? "" : ", unused") + " ") __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const char* extension = kExtensions[data[0] % 8];
    const std::size_t stem = std::min<std::size_t>(data[1], size - 2);
    const std::string name = std::string(reinterpret_cast<const char*>(data + 2), stem) + extension;
    const std::string bytes(reinterpret_cast<const char*>(data + 2 + stem), size - 2 - stem);

    Palette palette;
    std::string why;
    const bool read = readPalette(name, bytes, palette, why);
    const Expected wanted = expected(name, bytes);
    if (read != wanted.read) __builtin_trap();
    if (!read) {
        if (why.compare(0, name.size(), name) != 0 || why.size() == name.size()) __builtin_trap();
    } else {
        if (palette.count != wanted.colors.size()) __builtin_trap();
        for (std::uint32_t i = 0; i < kMaxColors; ++i) {
            const RGBColor c = i < palette.count ? wanted.colors[i] : RGBColor{0, 0, 0};
            if (palette.colors[i] != c) __builtin_trap();
        }
    }

    // The extension in the other letter case reads alike.
    std::string other = name;
    for (std::size_t i = name.size() - std::strlen(extension); i < name.size(); ++i) {
        char& c = other[i];
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    Palette again;
    std::string whyAgain;
    if (readPalette(other, bytes, again, whyAgain) != read || (read && !samePalette(again, palette))) __builtin_trap();

    if (!read) return 0;
    for (const ExportFormat format : {ExportFormat::Rgb888, ExportFormat::Vga6, ExportFormat::Rgb565,
                                      ExportFormat::Bgr555, ExportFormat::Rgb444}) {
        for (const ExportOrder order : {ExportOrder::Shifted, ExportOrder::Index}) checkExport(name, palette, format, order);
    }
    return 0;
}
