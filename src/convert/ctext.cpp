// SPDX-License-Identifier: MIT
#include "convert/ctext.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "convert/processbmp.h"

namespace {

// The text of one stored byte as it goes into the array: both of its colour
// indices shifted, the value in decimal and the ", " after it. Eight bytes,
// so writing one is a single 8-byte copy; the length rides in the last byte,
// which the next value's copy overwrites.
typedef struct tagPairText {
    char text[7];          // "255, " at the longest
    std::uint8_t length;
} PairText;
static_assert(sizeof(PairText) == 8, "one pair's text must copy as one 8-byte move");

constexpr std::array<PairText, 256> makePairTexts() {
    std::array<PairText, 256> table{};
    for (int stored = 0; stored < 256; ++stored) {
        const int v = getMappedColor(stored >> 4) << 4 | getMappedColor(stored & 0x0F);
        PairText& t = table[static_cast<std::size_t>(stored)];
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

constexpr auto kPairTexts = makePairTexts();

// Within a row a line ends after the pair whose left pixel is at column 20,
// 40, 60, ...: pair index 10, 20, 30, ... So a row's first line holds 11
// values and every further one 10.
constexpr std::size_t kFirstLineBreakPair = 10;
constexpr std::size_t kPairsPerLine = 10;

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
    for (std::size_t y = 0; y < height; ++y) {
        const unsigned char* row = pixels + y * pairs;
        char* p = reserve(out, maxRowText(pairs));
        std::size_t breakAfter = kFirstLineBreakPair;
        for (std::size_t i = 0; i < pairs; ++i) {
            const PairText& pair = kPairTexts[row[i]];
            std::memcpy(p, &pair, sizeof pair);
            p += pair.length;
            if (i == breakAfter) {
                *p++ = '\n';
                breakAfter += kPairsPerLine;
            }
        }
        // The image's last value is the one with no ", " after it; the row's
        // text is still whole in the block, so take the separator back.
        if (y + 1 == height && pairs != 0) {
            if (p[-1] == '\n') {
                p[-3] = '\n';
            }
            p -= 2;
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
