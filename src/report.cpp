#include "report.h"

#include <cstdio>

#include "bmp/bmpheaders.h"
#include "texts.h"

const char* bmpTypeName(std::uint16_t biBitCount) {
    switch (biBitCount) {
    case 1: return "Monochrome";
    case 4: return "16-Color";
    case 8: return "256-Color";
    default: return "24-Bit RGB";  // also 16 and 32 bits, and 0
    }
}

void printReport(const char* BMPFileName) {
    std::printf(kReportFileFormat, BMPFileName);
    std::printf(kReportTypeFormat, bmpTypeName(BMPInfo.biBitCount));
    if (BMPInfo.biCompression == 0) {
        std::fputs(kReportNoCompressionText, stdout);
    } else {
        std::printf(kReportCompressionFormat, static_cast<unsigned>(BMPInfo.biCompression));
    }
    // Unsigned on purpose: a file size below the data offset wraps modulo 2^32.
    const std::uint32_t structureSize = BMPHeader.bfSize - BMPHeader.bfOffBits;
    std::printf(kReportStructureSizeFormat, static_cast<unsigned>(structureSize));
    std::printf(kReportWidthFormat, static_cast<unsigned>(BMPInfo.biWidth));
    std::printf(kReportHeightFormat, static_cast<unsigned>(BMPInfo.biHeight));
    std::printf(kReportBitsFormat, static_cast<unsigned>(BMPInfo.biBitCount));
    std::printf(kReportBitmapBytesFormat, static_cast<unsigned>(BMPInfo.biSizeImage));
    std::fputs(kReportEndText, stdout);
}
