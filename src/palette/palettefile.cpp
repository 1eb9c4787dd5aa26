// SPDX-License-Identifier: MIT
#include "palette/palettefile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "frames/aseprite.h"
#include "frames/frames.h"

// Turns the bytes of a palette file into at most 16 colours, and a palette back into text.
// readPalette chooses a parser from the first bytes and the name: text is cut into lines for
// readGimp, readJasc or readHex, and pictures go to readPictureTable. The parsers put their
// colours in through one Reader, which writes straight into the caller's palette and message, so
// the limit of 16 and the wording of failures sit in one place. After a failure the palette may
// still hold the colours read before it, so it counts only when the result is true. Writing shares
// no state with reading.
bool hasExtension(const std::string& name, const std::string& extension) {
    // A shorter name would make the subtraction below wrap round to a huge index.
    if (name.size() < extension.size()) return false;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const char c = name[name.size() - extension.size() + i];
        // Only the name's character is lowered, so the extension must be passed in lower case. The
        // cast is needed because tolower is undefined for a negative char.
        if (std::tolower(static_cast<unsigned char>(c)) != extension[i]) return false;
    }
    return true;
}

namespace {

// The file's lines, without their line ends (LF or CR LF).
std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : bytes) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A last line without a line end still counts, while a file that ends in LF gets no extra
    // empty line: "a\r\nb" and "a\r\nb\n" both give "a" and "b".
    if (!line.empty()) {
        if (line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The next word of the line from `at` on, as a stream reads words: a run of
// characters that are not white space; "" at the end of the line.
std::string nextWord(const std::string& line, std::size_t& at) {
    constexpr char kSpace[] = " \t\n\v\f\r";
    const std::size_t start = line.find_first_not_of(kSpace, at);
    if (start == std::string::npos) {
        at = line.size();
        return "";
    }
    // A word that runs to the end of the line makes find_first_of return npos, which min turns
    // into the line's size. In "12  7" the first call leaves `at` at 2 and the second at 5, so
    // repeated calls walk the line.
    at = std::min(line.find_first_of(kSpace, start), line.size());
    return line.substr(start, at - start);
}

// Three decimal numbers 0-255 at the start of the line; then, where a name
// may follow (GIMP's files), anything.
bool readDecimalColor(const std::string& line, bool nameMayFollow, RGBColor& color) {
    std::size_t at = 0;
    int value[3];
    for (int& v : value) {
        const std::string word = nextWord(line, at);
        // Testing for at most three digits first means stoi can neither throw nor overflow. Signs
        // are refused as non-digits; "007" is taken as 7, but "0255" is too long.
        if (word.empty() || word.size() > 3 || word.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        v = std::stoi(word);
        if (v > 255) return false;
    }
    color = RGBColor{static_cast<std::uint8_t>(value[0]), static_cast<std::uint8_t>(value[1]),
                     static_cast<std::uint8_t>(value[2])};
    // The colour is already stored here, so a false caused by trailing text leaves it changed; the
    // callers drop it then.
    return nameMayFollow || nextWord(line, at).empty();
}

bool readHexColor(const std::string& text, RGBColor& color) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    const unsigned long value = std::stoul(text, nullptr, 16);
    // The casts keep the low 8 bits of each shift: for 1E3C1E, value >> 8 is 0x1E3C, and the cast
    // leaves 0x3C for green.
    color = RGBColor{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                     static_cast<std::uint8_t>(value)};
    return true;
}

// Collects one file's colours and its failure message. It holds references, not copies, so the
// name, palette and message must outlive it.
class Reader {
public:
    Reader(const std::string& name, Palette& palette, std::string& why) : name_(name), palette_(palette), why_(why) {
        // Emptied before any parsing, so that add starts at entry 0 and nothing of the caller's
        // earlier palette shows through.
        palette_ = Palette{};
    }
    bool fail(std::size_t line, const std::string& message) {
        why_ = name_ + (line != 0 ? ":" + std::to_string(line) : "") + ": " + message;
        return false;
    }
    bool add(std::size_t line, const RGBColor& color) {
        // The check comes before the write, as a seventeenth colour would land past the end of the
        // array.
        if (palette_.count == kMaxColors) return fail(line, "more than 16 colours; a 4-bit picture has at most 16");
        palette_.colors[palette_.count++] = color;
        return true;
    }
    bool finish() { return palette_.count != 0 || fail(0, "holds no colours"); }
    // A reason that reads on from the file's name ("is a JPEG file ...").
    bool refuse(const std::string& phrase) {
        why_ = name_ + " " + phrase;
        return false;
    }

private:
    const std::string& name_;
    Palette& palette_;
    std::string& why_;
};

bool readGimp(const std::vector<std::string>& lines, Reader& reader) {
    if (lines.empty() || trimmed(lines[0]) != "GIMP Palette") {
        return reader.fail(1, "a GIMP palette starts with the line \"GIMP Palette\"");
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        // These lines are skipped wherever they stand, not only at the top. rfind with position 0
        // tests the start of the line alone, and the letter case must match.
        if (line.empty() || line[0] == '#' || line.rfind("Name:", 0) == 0 || line.rfind("Columns:", 0) == 0) continue;
        RGBColor color{};
        if (!readDecimalColor(line, true, color)) {
            return reader.fail(i + 1, "expected a colour: red, green and blue from 0 to 255, then its name if any");
        }
        if (!reader.add(i + 1, color)) return false;
    }
    return reader.finish();
}

bool readJasc(const std::vector<std::string>& lines, Reader& reader) {
    if (lines.empty() || trimmed(lines[0]) != "JASC-PAL") {
        return reader.fail(1, "a JASC palette starts with the line \"JASC-PAL\"");
    }
    if (lines.size() < 2 || trimmed(lines[1]) != "0100") return reader.fail(2, "expected the version, 0100");
    const std::string countText = lines.size() < 3 ? "" : trimmed(lines[2]);
    // A missing third line arrives here as "" and is refused with the rest. Five digits at most
    // keep stoul within range.
    if (countText.empty() || countText.size() > 5 || countText.find_first_not_of("0123456789") != std::string::npos) {
        return reader.fail(3, "expected the number of colours");
    }
    const std::size_t count = std::stoul(countText);
    if (count > kMaxColors) return reader.fail(3, countText + " colours; a 4-bit picture has at most 16");
    for (std::size_t i = 0; i < count; ++i) {
        RGBColor color{};
        if (3 + i >= lines.size()) return reader.fail(3, "says " + countText + " colours, but holds " + std::to_string(i));
        if (!readDecimalColor(lines[3 + i], false, color)) {
            return reader.fail(4 + i, "expected a colour: red, green and blue from 0 to 255");
        }
        if (!reader.add(4 + i, color)) return false;
    }
    // Blank lines are allowed after the last colour, though not between colours, where they fail
    // as malformed.
    for (std::size_t i = 3 + count; i < lines.size(); ++i) {
        if (!trimmed(lines[i]).empty()) return reader.fail(i + 1, "more lines than the " + countText + " colours it says");
    }
    // A count of 0 passes both loops and is refused here, as holding no colours.
    return reader.finish();
}

// RRGGBB or #RRGGBB a line, as palette sites publish them; blank lines and
// lines starting with ';' are skipped.
bool readHex(const std::vector<std::string>& lines, Reader& reader) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (line.empty() || line[0] == ';') continue;
        RGBColor color{};
        // Here '#' starts a colour, not a comment as in a GIMP file.
        if (!readHexColor(line[0] == '#' ? line.substr(1) : line, color)) {
            return reader.fail(i + 1, "expected six hexadecimal digits, RRGGBB or #RRGGBB");
        }
        if (!reader.add(i + 1, color)) return false;
    }
    return reader.finish();
}

// The colour table of an indexed picture, a GIF or an Aseprite file; of
// a larger one, the entries that some frame uses (an index of an indexed
// frame, or the entry's colour in a frame composited in full colour).
bool readPictureTable(const std::uint8_t* data, std::size_t size, Reader& reader) {
    Frames frames;
    std::string reason;
    if (!decodeFrames(data, size, frames, reason)) return reader.refuse(reason);
    if (frames.table.empty()) {
        return reader.refuse("is a truecolour picture; only an indexed picture's table is a palette");
    }
    const std::vector<RGBColor>& table = frames.table;
    if (table.size() <= kMaxColors) {
        // add's result can be ignored: the reader is still empty and the table has at most 16
        // entries.
        for (const RGBColor& color : table) reader.add(0, color);
        return reader.finish();
    }
    std::vector<bool> used(table.size(), false);
    std::unordered_set<std::uint32_t> shown;
    for (const Picture& frame : frames.pictures) {
        // An index means the same entry only if the frame's table equals the common one; other
        // frames are compared by the colours they show.
        if (frame.indexed && frame.table == table) {
            for (const std::uint8_t index : frame.indices) {
                // A pixel's index may lie beyond the table, and must not be written past the end
                // of `used`.
                if (index < used.size()) used[index] = true;
            }
            continue;
        }
        for (std::size_t i = 0; i < pixelCount(frame); ++i) {
            if (transparentAt(frame, i)) continue;
            const RGBColor c = colorAt(frame, i);
            shown.insert(std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue);
        }
    }
    for (std::size_t i = 0; i < used.size(); ++i) {
        const RGBColor& c = table[i];
        // Matching by colour takes in every entry of that colour, so duplicates each use up one of
        // the 16 places.
        const bool inAFrame = shown.count(std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue) != 0;
        if ((used[i] || inAFrame) && !reader.add(0, c)) return false;
    }
    return reader.finish();
}

}  // namespace

bool readPalette(const std::string& name, const std::string& bytes, Palette& palette, std::string& why) {
    Reader reader(name, palette, why);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const char* format = formatOf(data, bytes.size());
    // Anything the first bytes say is not text is read as a picture, which
    // names what it is when it is no PNG or BMP. But two letters are all
    // that mark an OS/2 bitmap array, and a .hex line may start with them
    // (BA55D3): a file named as a text palette is read as one then.
    const bool textName = hasExtension(name, ".gpl") || hasExtension(name, ".pal") || hasExtension(name, ".hex");
    // This compares formatOf's wording, so the two strings must change together.
    const bool twoLetters = format != nullptr && std::strcmp(format, "OS/2 bitmap array or icon") == 0;
    const bool picture = format != nullptr && std::strcmp(format, "text") != 0 && !(textName && twoLetters);
    // A picture extension sends the bytes to the picture reader even when they look like text, so
    // the refusal comes from there.
    if (picture || looksLikeAseprite(data, bytes.size()) || hasExtension(name, ".bmp") || hasExtension(name, ".png") ||
        hasExtension(name, ".gif") || hasExtension(name, ".aseprite") || hasExtension(name, ".ase")) {
        return readPictureTable(data, bytes.size(), reader);
    }
    // Notepad and others put a byte-order mark before UTF-8 text.
    const bool marked = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    // Left in place, the mark would be part of the first line, and "GIMP Palette" would not match.
    const std::vector<std::string> lines = linesOf(marked ? bytes.substr(3) : bytes);
    if (hasExtension(name, ".gpl")) return readGimp(lines, reader);
    if (hasExtension(name, ".pal")) return readJasc(lines, reader);
    if (hasExtension(name, ".hex")) return readHex(lines, reader);
    return reader.fail(0, "not a palette file pelgen-palette reads: .gpl (GIMP), .pal (JASC-PAL), .hex, an "
                          "indexed PNG or BMP, a GIF or an indexed Aseprite file");
}

// On false, `kind` keeps the value the caller gave it.
bool paletteFileKindOf(const std::string& name, PaletteFileKind& kind) {
    const struct {
        const char* extension;
        PaletteFileKind kind;
    } kinds[] = {{".gpl", PaletteFileKind::Gimp}, {".pal", PaletteFileKind::Jasc}, {".hex", PaletteFileKind::Hex}};
    for (const auto& known : kinds) {
        if (hasExtension(name, known.extension)) {
            kind = known.kind;
            return true;
        }
    }
    return false;
}

std::string paletteFileText(PaletteFileKind kind, const Palette& palette, const std::string& title,
                            const std::vector<std::string>& comment) {
    // A count above 16 would read past the colours. Title and comment are used by the GIMP kind
    // alone.
    const std::uint32_t count = std::min(palette.count, kMaxColors);
    std::string text;
    char line[64];
    switch (kind) {
    case PaletteFileKind::Gimp:
        text = "GIMP Palette\nName: " + title + "\nColumns: " + std::to_string(count) + "\n#\n";
        for (const std::string& said : comment) text += "# " + said + "\n";
        for (std::uint32_t i = 0; i < count; ++i) {
            const RGBColor& c = palette.colors[i];
            // The longest line, "255 255 255", a tab and "Index 15", fits well within the 64
            // bytes.
            std::snprintf(line, sizeof line, "%3u %3u %3u\tIndex %u\n", unsigned{c.red}, unsigned{c.green},
                          unsigned{c.blue}, unsigned{i});
            text += line;
        }
        break;
    case PaletteFileKind::Jasc:
        text = "JASC-PAL\r\n0100\r\n" + std::to_string(count) + "\r\n";
        for (std::uint32_t i = 0; i < count; ++i) {
            const RGBColor& c = palette.colors[i];
            std::snprintf(line, sizeof line, "%u %u %u\r\n", unsigned{c.red}, unsigned{c.green}, unsigned{c.blue});
            text += line;
        }
        break;
    case PaletteFileKind::Hex:
        for (std::uint32_t i = 0; i < count; ++i) {
            const RGBColor& c = palette.colors[i];
            // The zero padding keeps six digits, which readHexColor insists on: 0, 60, 30 gives
            // "003c1e".
            std::snprintf(line, sizeof line, "%02x%02x%02x\n", unsigned{c.red}, unsigned{c.green}, unsigned{c.blue});
            text += line;
        }
        break;
    }
    return text;
}
