#include "convert/ctext.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "convert/processbmp.h"

namespace {

// A value as written into the array, with the ", " that follows it.
typedef struct tagValueText {
    char text[8];          // "255, " at the longest; 8 so a copy is one move
    std::uint8_t length;
} ValueText;

constexpr std::array<ValueText, 256> makeValueTexts() {
    std::array<ValueText, 256> table{};
    for (int v = 0; v < 256; ++v) {
        ValueText& t = table[static_cast<std::size_t>(v)];
        std::size_t n = 0;
        if (v >= 100) t.text[n++] = static_cast<char>('0' + v / 100);
        if (v >= 10) t.text[n++] = static_cast<char>('0' + v / 10 % 10);
        t.text[n++] = static_cast<char>('0' + v % 10);
        t.text[n++] = ',';
        t.text[n++] = ' ';
        t.length = static_cast<std::uint8_t>(n);
    }
    return table;
}

// A stored byte, both of whose colour indices have been shifted.
constexpr std::array<unsigned char, 256> makeShiftedPairs() {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[static_cast<std::size_t>(b)] = static_cast<unsigned char>(
            getMappedColor(b >> 4) << 4 | getMappedColor(b & 0x0F));
    }
    return table;
}

constexpr auto kValueTexts = makeValueTexts();
constexpr auto kShiftedPairs = makeShiftedPairs();

// A line break follows the pair whose left pixel is at column x when x is a
// non-zero multiple of 20: so a row's first line holds 11 values, later ones 10.
constexpr bool lineBreakAfter(std::size_t x) { return x != 0 && x % 20 == 0; }

// Room one row needs: six characters a value cover the value, its ", " and
// its share of the line breaks; then the row end, and slack for the last
// value's whole 8-byte copy.
constexpr std::size_t maxRowText(std::size_t pairs) { return pairs * 6 + 8; }
static_assert(maxRowText(kMaxWidth / 2) <= kCTextBlockSize,
              "a whole row of text must fit into one block");

void flushBlock(CTextOut& out) {
    if (out.used != 0 && !out.failed &&
        std::fwrite(out.block, 1, out.used, out.outFile) != out.used) {
        out.failed = true;
        out.failErrno = errno;
    }
    out.used = 0;
}

// Room for n more characters, in one piece.
char* reserve(CTextOut& out, std::size_t n) {
    if (kCTextBlockSize - out.used < n) flushBlock(out);
    return out.block + out.used;
}

void commit(CTextOut& out, const char* end) {
    out.used = static_cast<std::size_t>(end - out.block);
}

void putDecimal(CTextOut& out, unsigned value) {
    char digits[12];
    std::size_t n = sizeof digits;
    do {
        digits[--n] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    ctextPut(out, std::string_view(digits + n, sizeof digits - n));
}

}  // namespace

void ctextStart(CTextOut& out, std::FILE* outFile) {
    out.outFile = outFile;
    out.used = 0;
    out.failed = false;
    out.failErrno = 0;
}

void ctextPut(CTextOut& out, std::string_view text) {
    if (text.size() <= kCTextBlockSize) {
        char* p = reserve(out, text.size());
        std::memcpy(p, text.data(), text.size());
        commit(out, p + text.size());
        return;
    }
    // Only a very long output name gets here.
    flushBlock(out);
    if (!out.failed && std::fwrite(text.data(), 1, text.size(), out.outFile) != text.size()) {
        out.failed = true;
        out.failErrno = errno;
    }
}

bool ctextClose(CTextOut& out) {
    flushBlock(out);
    if (std::fflush(out.outFile) != 0 && !out.failed) {
        out.failed = true;
        out.failErrno = errno;
    }
    if (std::fclose(out.outFile) != 0 && !out.failed) {
        out.failed = true;
        out.failErrno = errno;
    }
    out.outFile = nullptr;
    errno = out.failErrno;
    return !out.failed;
}

void writeOpeningLines(CTextOut& out, std::string_view rootName) {
    ctextPut(out, "#include \"bitmaps.h\"\n");
    ctextPut(out, "const static unsigned char PLX_raw_");
    ctextPut(out, rootName);
    ctextPut(out, "[] = {\n");
}

void writeArrayBody(CTextOut& out, const unsigned char* pixels, std::uint16_t width,
                    std::uint16_t height) {
    const std::size_t pairs = width / 2u;
    // Column of the image's last pair: the one value with no ", " after it.
    const std::size_t lastX = width - 2u;

    for (std::size_t y = 0; y < height; ++y) {
        const unsigned char* row = pixels + y * pairs;
        const bool lastRow = y + 1 == height;
        char* p = reserve(out, maxRowText(pairs));
        for (std::size_t x = 0; x < width; x += 2) {
            const ValueText& value = kValueTexts[kShiftedPairs[row[x / 2]]];
            std::memcpy(p, value.text, sizeof value.text);
            p += value.length;
            if (lastRow && x == lastX) p -= 2;
            if (lineBreakAfter(x)) *p++ = '\n';
        }
        std::memcpy(p, "\n\n\n", 3);
        commit(out, p + 3);
    }
}

void writeClosingLines(CTextOut& out, std::string_view rootName, std::uint16_t width,
                       std::uint16_t height) {
    ctextPut(out, "};\n");
    ctextPut(out, "const BitmapData PX_");
    ctextPut(out, rootName);
    ctextPut(out, " = {\n");
    putDecimal(out, width);
    ctextPut(out, ", ");
    putDecimal(out, height);
    ctextPut(out, ", \n ");
    ctextPut(out, "PLX_raw_");
    ctextPut(out, rootName);
    ctextPut(out, " }; \n");
}
