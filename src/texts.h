// SPDX-License-Identifier: MIT
// Every text pelgen prints, in one place, so the exact bytes can be read at a
// glance and compared by the tests. All of them go to standard output. A
// name in them is shown through printable(): a control character or a byte
// that is not UTF-8 as '?'.
//
// Some of the tool's long-standing texts are misspelt ("accomodate",
// "Unxpectd"). Build scripts and tests grep for them as they are, so they stay.
#pragma once

// Command line.
inline constexpr char kUsageText[] = "Usage: pelgen infile.bmp outfile.c\n";
inline constexpr char kSameNameText[] = "input and output can not have the same name\n";
inline constexpr char kCannotOpenInputFormat[] = "can not open input file %s: %s\n";
// Two names that look alike, on a file system where that can mean one file
// (letter case, Unicode forms, overlays), when the question could not be
// settled: the output is not touched.
inline constexpr char kCannotTellFormat[] = "can not tell whether %s and %s are one file: %s\n";
// The output is the file the console text goes to: the report would be
// written into the C file, or the log emptied.
inline constexpr char kOutputIsStandardOutputFormat[] = "output file %s is also pelgen's standard output\n";
inline constexpr char kOutputIsStandardErrorFormat[] = "output file %s is also pelgen's standard error\n";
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
inline constexpr char kNoReaderReason[] = "it is a FIFO that nobody reads";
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
