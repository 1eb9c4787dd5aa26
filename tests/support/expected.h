// SPDX-License-Identifier: MIT
// What pelgen must print and write, worked out independently of its code:
// the slow, obvious way, one formatted print a value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The tool's fixed texts, spelt out here independently of its own sources.
inline const std::string kUsageLine = "Usage: pelgen infile.bmp outfile.c\n";
inline const std::string kNotSixteenColorVerdict = "\nThis program can only\n\taccomodate 16-Color BMP's.";
inline const std::string kCompressedVerdict =
    "\nBMP file was saved in a Compressed\n\tformat which is not supported.";

// The value the array holds for a pair of colour indices: each shifted by
// one, modulo 16, the left one in the high four bits.
unsigned shiftedPair(unsigned left, unsigned right);

// The C file for an image whose top-down pixel (x, y) has colour index
// pixel(x, y), with identifiers built on `root`.
std::string expectedCText(const std::string& root, std::uint32_t width, std::uint32_t height,
                          const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& pixel);

struct ReportValues {
    std::string file;
    std::string type = "16-Color";
    std::string compression = "NONE";
    std::uint32_t structureSize = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bits = 4;
    std::uint32_t bitmapBytes = 0;
};

// The header report, from its opening line break to its closing one.
std::string expectedReport(const ReportValues& v);

// The console text of a run that converts the file without trouble.
std::string expectedConversionConsole(const ReportValues& v);

// The colour index at top-down (x, y) of a 4-bit file's pixel data, read
// from the bytes where its header says they start, bottom row first. Pixels
// past the end of the bytes read as 0.
std::function<std::uint8_t(std::uint32_t, std::uint32_t)> pixelsOf(const std::vector<std::uint8_t>& file);

// The report pelgen prints for this file under this name, from its header bytes.
ReportValues reportOf(const std::string& name, const std::vector<std::uint8_t>& file);

// The tool's own range refusals, in the order it tests them, after the
// odd-width check. These limits are its choices (what the 38400-byte pixel
// store, the 16-bit width arithmetic and a bottom-up file can hold), not
// rules the model could derive, so the model mirrors them from this table;
// the limit tests (Conversion.RefusalsAndEarlyEndsLeaveWhatWasWritten,
// Hostile.DimensionsAtAndAroundEachLimit) pin them against the tool.
struct RangeRefusal {
    std::function<bool(std::uint64_t width, std::uint64_t height)> refuses;
    std::function<std::string(const std::string& width, const std::string& height)> text;
};
extern const std::vector<RangeRefusal> kRangeRefusals;

// Everything a user sees of one run, `pelgen <inName> out.c`.
struct ExpectedRun {
    std::string console;
    int status = 0;
    std::optional<std::string> output;  // nothing when no output file is made
};

// What that run must give for this input file, worked out byte by byte from
// the file as the tool's rules describe it: the report, the verdict, the
// odd-width check, every pixel and padding byte read one at a time, and the
// C text. Only the range refusals come from the tool's own choices, through
// kRangeRefusals.
ExpectedRun expectedRun(const std::vector<std::uint8_t>& file, const std::string& inName);
