// SPDX-License-Identifier: MIT
#include "support/expected.h"

#include "support/bmpfile.h"

#include <cstdio>

namespace {

// Predicts the console text, exit status and C output of a run from the bytes of the input file.
// expectedRun drives the rest: reportOf reads the header into ReportValues, expectedReport prints
// them, and the checks then follow in a fixed order, each adding its message and returning early.
// Only a file that passes them all reaches expectedCText, which gets its colour indices through
// pixelsOf. The text helpers also work alone, for tests that supply their own values or pixel
// function.
std::string format(const char* fmt, unsigned value) {
    // The longest text formatted here, "\nBits per pixel: " with ten digits, takes 28 bytes with
    // its ending null. snprintf would silently cut anything over 31 characters.
    char text[32];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

}  // namespace

// Index 15 wraps to 0, so the pair 15 and 3 gives 0 << 4 | 4 = 4, and the pair 0 and 15 gives 16.
unsigned shiftedPair(unsigned left, unsigned right) { return (left + 1) % 16 << 4 | (right + 1) % 16; }

std::string expectedCText(const std::string& root, std::uint32_t width, std::uint32_t height,
                          const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& pixel) {
    std::string text = "#include \"bitmaps.h\"\n";
    text += "const static unsigned char PLX_raw_" + root + "[] = {\n";
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each step takes two pixels, so the width must be even: the test for the last comma looks
        // for x == width - 2.
        for (std::uint32_t x = 0; x < width; x += 2) {
            const unsigned value = shiftedPair(pixel(x, y), pixel(x + 1, y));
            text += format("%u", value);
            if (!(y == height - 1 && x == width - 2)) text += ", ";
            // Breaks come after x = 20, 40 and so on, so a row's first line holds 11 values and
            // later ones up to 10.
            if (x != 0 && x % 20 == 0) text += "\n";
        }
        text += "\n\n\n";
    }
    text += "};\n";
    text += "const BitmapData PX_" + root + " = {\n";
    text += format("%u, ", width) + format("%u, \n ", height);
    text += "PLX_raw_" + root + " }; \n";
    return text;
}

std::string expectedReport(const ReportValues& v) {
    std::string text = "\nFILE: " + v.file;
    text += "\nType of BMP: " + v.type;
    text += "\nCompression Scheme: " + v.compression;
    text += format("\nStructure Size: %u", v.structureSize);
    text += format("\nWidth: %u", v.width);
    text += format("\nHeight: %u", v.height);
    text += format("\nBits per pixel: %u", v.bits);
    text += format("\nBitmap Bytes: %u", v.bitmapBytes);
    return text + "\n";
}

std::string expectedConversionConsole(const ReportValues& v) {
    return expectedReport(v) + "\nProceeding to Convert.\n\n" + "\n Conversion complete";
}


std::function<std::uint8_t(std::uint32_t, std::uint32_t)> pixelsOf(const std::vector<std::uint8_t>& file) {
    const std::uint32_t offset = getU32(file, 10);
    const std::uint32_t width = getU32(file, 18);
    const std::uint32_t height = getU32(file, 22);
    const std::uint32_t rowBytes = (width * 4 + 31) / 32 * 4;
    // The bytes are captured by value, so the returned function may outlive the vector it was made
    // from.
    return [file, offset, height, rowBytes](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
        // In a 4 by 2 image with pixels at 118, pixel (3, 0) is in the second stored row: 118 + 1
        // * 4 + 1 = 123, low half.
        const std::size_t at = offset + std::size_t{height - 1 - y} * rowBytes + x / 2;
        const std::uint8_t byte = at < file.size() ? file[at] : 0;
        return static_cast<std::uint8_t>(x % 2 == 0 ? byte >> 4 : byte & 0x0F);
    };
}

ReportValues reportOf(const std::string& name, const std::vector<std::uint8_t>& file) {
    ReportValues v;
    v.file = name;
    v.bits = getU16(file, 28);
    v.type = v.bits == 1 ? "Monochrome" : v.bits == 4 ? "16-Color" : v.bits == 8 ? "256-Color" : "24-Bit RGB";
    const std::uint32_t compression = getU32(file, 30);
    v.compression = compression == 0 ? "NONE" : std::to_string(compression);
    // Taken from two header fields, not from the real length, and unsigned, so it wraps when the
    // offset is the larger.
    v.structureSize = getU32(file, 2) - getU32(file, 10);
    v.width = getU32(file, 18);
    v.height = getU32(file, 22);
    v.bitmapBytes = getU32(file, 34);
    return v;
}

// The first match decides the message, so 20000 by 0 is refused for its width. A negative height
// reads as a huge unsigned one and fails the second test, while 320 by 240 gives exactly 38400 and
// passes.
const std::vector<RangeRefusal> kRangeRefusals = {
    {[](std::uint64_t w, std::uint64_t) { return w > 16376; },
     [](const std::string& w, const std::string&) {
         return "Sorry, but I can not handle a width of " + w + " (at most 16376)\n";
     }},
    {[](std::uint64_t, std::uint64_t h) { return h == 0 || h > 32767; },
     [](const std::string&, const std::string& h) {
         return "Sorry, but I can not handle a height of " + h + " (1 to 32767; top-down BMPs are not handled)\n";
     }},
    {[](std::uint64_t w, std::uint64_t h) { return w / 2 * h > 38400; },
     [](const std::string& w, const std::string& h) {
         return "Sorry, but I can not handle " + w + " by " + h + ": more than 38400 bytes of pixels\n";
     }},
};

ExpectedRun expectedRun(const std::vector<std::uint8_t>& file, const std::string& inName) {
    ExpectedRun run;
    run.console = expectedReport(reportOf(inName, file));
    run.status = 255;
    const std::uint32_t bits = getU16(file, 28);
    const std::uint32_t compression = getU32(file, 30);
    // Compression is tested before the bit count, so a compressed 8-bit file gets the compression
    // verdict.
    if (compression != 0) {
        run.console += kCompressedVerdict;
        return run;
    }
    if (bits != 4) {
        run.console += kNotSixteenColorVerdict;
        return run;
    }
    run.console += "\nProceeding to Convert.\n\n";

    const std::uint64_t width = getU32(file, 18);
    const std::uint64_t height = getU32(file, 22);
    // From here on an output file exists, if only an empty one, which differs from the unset value
    // of the earlier returns.
    run.output = "";
    if (width % 2 != 0) {
        run.console += "Sorry, but I can not handle conversion unless the width is an even number";
        return run;
    }
    for (const RangeRefusal& refusal : kRangeRefusals) {
        if (refusal.refuses(width, height)) {
            run.console += refusal.text(std::to_string(width), std::to_string(height));
            return run;
        }
    }

    run.output = "#include \"bitmaps.h\"\nconst static unsigned char PLX_raw_out[] = {\n";
    const std::uint64_t rowBytes = (width * 4 + 31) / 32 * 4;
    std::uint64_t at = getU32(file, 10);
    for (std::uint64_t row = 0; row < height; ++row) {
        for (std::uint64_t i = 0; i < width / 2; ++i, ++at) {
            if (at >= file.size()) {
                run.console += "Unxpectd EOF";
                return run;
            }
        }
        // Width 10 has 5 pixel bytes in a row of 8, leaving 3 to check. A non-zero one adds its
        // message each time but does not end the run.
        for (std::uint64_t i = width / 2; i < rowBytes; ++i, ++at) {
            if (at >= file.size()) {
                run.console += "Unxpectd EOF at end of line";
                return run;
            }
            if (file[at] != 0) run.console += "EOL non-zero";
        }
    }
    // Replaces the opening lines that an early end of file leaves behind. The casts lose nothing,
    // as the refusals above have bounded both sizes.
    run.output = expectedCText("out", static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                               pixelsOf(file));
    run.console += "\n Conversion complete";
    run.status = 0;
    return run;
}
