// SPDX-License-Identifier: MIT
#include "report.h"

#include "bmp/bmpheaders.h"
#include "console.h"
#include "text/printable.h"
#include "texts.h"

// Prints a summary of a bitmap's headers to the console, reading the globals BMPHeader and
// BMPInfo, so both must be filled before printReport runs. Values are shown as stored, and only
// the bit count is turned into a word.
const char* bmpTypeName(std::uint16_t biBitCount) {
    switch (biBitCount) {
    case 1: return "Monochrome";
    case 4: return "16-Color";
    case 8: return "256-Color";
    default: return "24-Bit RGB";  // also 16 and 32 bits, and 0
    }
}

void printReport(const char* BMPFileName) {
    consolePrintf(kReportFileFormat, printable(BMPFileName).c_str());
    consolePrintf(kReportTypeFormat, bmpTypeName(BMPInfo.biBitCount));
    if (BMPInfo.biCompression == 0) {
        consolePut(kReportNoCompressionText);
    } else {
        consolePrintf(kReportCompressionFormat, static_cast<unsigned>(BMPInfo.biCompression));
    }
    // Unsigned on purpose: a file size below the data offset wraps modulo 2^32.
    const std::uint32_t structureSize = BMPHeader.bfSize - BMPHeader.bfOffBits;
    // With bfSize 100 and bfOffBits 118, the value passed is 4294967278.
    consolePrintf(kReportStructureSizeFormat, static_cast<unsigned>(structureSize));
    consolePrintf(kReportWidthFormat, static_cast<unsigned>(BMPInfo.biWidth));
    // The cast drops the sign: a top-down bitmap with height -2 is passed as 4294967294.
    consolePrintf(kReportHeightFormat, static_cast<unsigned>(BMPInfo.biHeight));
    consolePrintf(kReportBitsFormat, static_cast<unsigned>(BMPInfo.biBitCount));
    consolePrintf(kReportBitmapBytesFormat, static_cast<unsigned>(BMPInfo.biSizeImage));
    consolePut(kReportEndText);
}
