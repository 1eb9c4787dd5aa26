// SPDX-License-Identifier: MIT
// Every text pelgen prints, in one place, so the exact bytes can be read at a
// glance and compared by the tests. All of them go to standard output.
//
// Some of the tool's long-standing texts are misspelt ("accomodate",
// "Unxpectd"). Build scripts and tests grep for them as they are, so they stay.
#pragma once

// Command line.
inline constexpr char kUsageText[] = "Usage: pelgen infile.bmp outfile.c\n";
inline constexpr char kSameNameText[] = "input and output can not have the same name\n";
inline constexpr char kCannotOpenInputFormat[] = "can not open input file %s: %s\n";
// The reason given for an input that could be read only once: the
// inspection and the conversion each read it from its start.
inline constexpr char kReadOnceReason[] = "a pipe, FIFO or device can not be read twice";

// Header report; the unsigned fields are printed whole, as 32-bit values.
inline constexpr char kReportFileFormat[] = "\nFILE: %s";
inline constexpr char kReportTypeFormat[] = "\nType of BMP: %s";
inline constexpr char kReportNoCompressionText[] = "\nCompression Scheme: NONE";
inline constexpr char kReportCompressionFormat[] = "\nCompression Scheme: %u";
inline constexpr char kReportStructureSizeFormat[] = "\nStructure Size: %u";
inline constexpr char kReportWidthFormat[] = "\nWidth: %u";
inline constexpr char kReportHeightFormat[] = "\nHeight: %u";
inline constexpr char kReportBitsFormat[] = "\nBits per pixel: %u";
inline constexpr char kReportBitmapBytesFormat[] = "\nBitmap Bytes: %u";
inline constexpr char kReportEndText[] = "\n";

// Verdicts.
inline constexpr char kProceedingText[] = "\nProceeding to Convert.\n\n";
inline constexpr char kNotSixteenColorText[] =
    "\nThis program can only"
    "\n\taccomodate 16-Color BMP's.";
inline constexpr char kCompressedText[] =
    "\nBMP file was saved in a Compressed"
    "\n\tformat which is not supported.";

// Conversion.
inline constexpr char kCannotCreateOutputFormat[] = "can not create output file %s: %s\n";
inline constexpr char kCannotWriteOutputFormat[] = "can not write output file %s: %s\n";
inline constexpr char kNotAFileReason[] = "it is a device, not a file";
inline constexpr char kCannotReadInputFormat[] = "can not read input file %s: %s\n";
inline constexpr char kInputChangedFormat[] =
    "input file %s changed after it was inspected; nothing was converted\n";
inline constexpr char kOddWidthText[] =
    "Sorry, but I can not handle conversion unless the width is an even number";
inline constexpr char kTooWideFormat[] =
    "Sorry, but I can not handle a width of %u (at most 16376)\n";
inline constexpr char kBadHeightFormat[] =
    "Sorry, but I can not handle a height of %u (1 to 32767; top-down BMPs are not handled)\n";
inline constexpr char kTooManyBytesFormat[] =
    "Sorry, but I can not handle %u by %u: more than 38400 bytes of pixels\n";
inline constexpr char kEndOfFileText[] = "Unxpectd EOF";
inline constexpr char kEndOfFileInPaddingText[] = "Unxpectd EOF at end of line";
inline constexpr char kNonZeroPaddingText[] = "EOL non-zero";
inline constexpr char kConversionCompleteText[] = "\n Conversion complete";
