#include "convert/processbmp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bmp/bmpheaders.h"
#include "convert/ctext.h"
#include "convert/pixelrows.h"
#include "texts.h"

unsigned char fileBuffer[kPixelStoreSize];

int checkImageRange(std::uint32_t biWidth, std::uint32_t biHeight) {
    if (biWidth % 2 != 0) return kRangeOddWidth;
    if (biWidth > kMaxWidth) return kRangeTooWide;
    if (biHeight == 0 || biHeight > kMaxHeight) return kRangeBadHeight;
    // Divide rather than multiply, so nothing can overflow; a width of 0 is
    // an empty image of any handled height.
    const std::uint32_t pairs = biWidth / 2;
    if (pairs != 0 && biHeight > kPixelStoreSize / pairs) return kRangeTooManyBytes;
    return kRangeOk;
}

std::string_view rootNameOf(const char* outFileName) {
    return std::string_view(outFileName, std::strcspn(outFileName, "."));
}

namespace {

// Prints why an image is out of range; the odd width keeps its old text.
void reportRange(int range) {
    switch (range) {
    case kRangeOddWidth:
        std::fputs(kOddWidthText, stdout);
        break;
    case kRangeTooWide:
        std::printf(kTooWideFormat, static_cast<unsigned>(BMPInfo.biWidth));
        break;
    case kRangeBadHeight:
        std::printf(kBadHeightFormat, static_cast<unsigned>(BMPInfo.biHeight));
        break;
    default:
        std::printf(kTooManyBytesFormat, static_cast<unsigned>(BMPInfo.biWidth),
                    static_cast<unsigned>(BMPInfo.biHeight));
        break;
    }
}

// Everything between opening and closing the two files. Prints and returns
// kConvertFailed when the image cannot be converted.
int convert(PixelSource& source, CTextOut& out, std::string_view rootName) {
    const int range = checkImageRange(BMPInfo.biWidth, BMPInfo.biHeight);
    if (range != kRangeOk) {
        reportRange(range);
        return kConvertFailed;
    }
    // In range, both fit 16 bits.
    const auto width = static_cast<std::uint16_t>(BMPInfo.biWidth);
    const auto height = static_cast<std::uint16_t>(BMPInfo.biHeight);
    const std::int16_t bytesLeftOver = paddingPerRow(width);

    writeOpeningLines(out, rootName);
    switch (loadPixelRows(source, width, height, bytesLeftOver, fileBuffer)) {
    case kEndInRow:
        std::fputs(kEndOfFileText, stdout);
        return kConvertFailed;
    case kEndInPadding:
        std::fputs(kEndOfFileInPaddingText, stdout);
        return kConvertFailed;
    default:
        break;
    }
    writeArrayBody(out, fileBuffer, width, height);
    writeClosingLines(out, rootName, width, height);
    return kConvertDone;
}

}  // namespace

int processBMP(const char* BMPFileName, const char* outFileName) {
    std::FILE* Fn = std::fopen(BMPFileName, "rb");
    if (Fn == nullptr) {
        std::printf(kCannotOpenInputFormat, BMPFileName, std::strerror(errno));
        return kConvertFailed;
    }
    // Text mode: each line break becomes the platform's line end.
    std::FILE* outFile = std::fopen(outFileName, "w");
    if (outFile == nullptr) {
        const int openErrno = errno;
        std::fclose(Fn);
        std::printf(kCannotCreateOutputFormat, outFileName, std::strerror(openErrno));
        return kConvertFailed;
    }

    static CTextOut out;
    ctextStart(out, outFile);
    PixelSource source = positionAt(Fn, BMPHeader.bfOffBits);
    int status = convert(source, out, rootNameOf(outFileName));

    // A failed conversion keeps what it wrote; only a completed one has to
    // prove that all of it reached the file.
    const bool written = ctextClose(out);
    const int writeErrno = errno;
    std::fclose(Fn);
    if (status == kConvertDone && !written) {
        std::printf(kCannotWriteOutputFormat, outFileName, std::strerror(writeErrno));
        status = kConvertFailed;
    }
    if (status == kConvertDone) std::fputs(kConversionCompleteText, stdout);
    return status;
}
