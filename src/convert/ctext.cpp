// SPDX-License-Identifier: MIT
#include "convert/ctext.h"

#include <cerrno>
#include <cstring>

#include "convert/processbmp.h"

namespace {

// The text of every stored byte as it goes into the array: both of its
// colour indices shifted, the value in decimal and the ", " after it ("255, "
// at the longest). Each is padded to eight bytes, so that writing one is a
// single 8-byte copy; the next value's copy overwrites the padding.
typedef struct tagValueTexts {
    char text[256][8];
    std::size_t length[256];
} ValueTexts;

constexpr ValueTexts makeValueTexts() {
    ValueTexts table{};
    for (std::size_t stored = 0; stored < 256; ++stored) {
        const int high = getMappedColor(static_cast<int>(stored >> 4));
        const int v = high << 4 | getMappedColor(static_cast<int>(stored & 0x0F));
        char* t = table.text[stored];
        std::size_t n = 0;
        if (v >= 100) t[n++] = static_cast<char>('0' + v / 100);
        if (v >= 10) t[n++] = static_cast<char>('0' + v / 10 % 10);
        t[n++] = static_cast<char>('0' + v % 10);
        t[n++] = ',';
        t[n++] = ' ';
        table.length[stored] = n;
    }
    return table;
}

constexpr ValueTexts kValueTexts = makeValueTexts();

// A row's first line holds 11 values and every further line 10, each whole
// line ending in a line break; what is left makes the row's last line. The
// row end then ends that line and leaves two empty lines.
constexpr std::size_t kFirstLineValues = 11;
constexpr std::size_t kLineValues = 10;
constexpr char kRowEnd[] = "\n\n\n";

// Room one row needs: six characters a value cover the value, its ", " and
// its share of the line breaks; then the row end, and slack for the last
// value's whole 8-byte copy.
constexpr std::size_t maxRowText(std::size_t pairs) { return pairs * 6 + 8; }
static_assert(maxRowText(kMaxWidth / 2) <= kCTextBlockSize,
              "a whole row of text must fit into one block");

// The texts of n stored bytes, each value followed by its ", ".
char* putValues(char* p, const unsigned char* in, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t stored = in[i];
        const std::size_t length = kValueTexts.length[stored];
        std::memcpy(p, kValueTexts.text[stored], 8);
        p += length;
    }
    return p;
}

// One whole line of N values, and its line break.
template <std::size_t N>
char* putLine(char* p, const unsigned char*& in) {
    p = putValues(p, in, N);
    in += N;
    *p++ = '\n';
    return p;
}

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
        const unsigned char* in = pixels + y * pairs;
        const unsigned char* const rowEnd = in + pairs;
        char* p = reserve(out, maxRowText(pairs));
        if (pairs >= kFirstLineValues) {
            p = putLine<kFirstLineValues>(p, in);
            while (static_cast<std::size_t>(rowEnd - in) >= kLineValues) p = putLine<kLineValues>(p, in);
        }
        p = putValues(p, in, static_cast<std::size_t>(rowEnd - in));
        // The image's last value is the one with no ", " after it; the row's
        // text is still whole in the block, so take the separator back.
        if (y + 1 == height && pairs != 0) {
            if (p[-1] == '\n') {
                p[-3] = '\n';
            }
            p -= 2;
        }
        std::memcpy(p, kRowEnd, sizeof kRowEnd - 1);
        commit(out, p + sizeof kRowEnd - 1);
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
