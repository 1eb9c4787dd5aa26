// SPDX-License-Identifier: MIT
#include "convert/processbmp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bmp/bmpheaders.h"
#include "console.h"
#include "convert/ctext.h"
#include "convert/pixelrows.h"
#include "files/files.h"
#include "text/printable.h"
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
        consolePut(kOddWidthText);
        break;
    case kRangeTooWide:
        consoleMessage(kTooWideFormat, static_cast<unsigned>(BMPInfo.biWidth));
        break;
    case kRangeBadHeight:
        consoleMessage(kBadHeightFormat, static_cast<unsigned>(BMPInfo.biHeight));
        break;
    default:
        consoleMessage(kTooManyBytesFormat, static_cast<unsigned>(BMPInfo.biWidth),
                       static_cast<unsigned>(BMPInfo.biHeight));
        break;
    }
}

// Everything between opening and closing the two files. Prints and returns
// kConvertFailed when the image cannot be converted.
int convert(PixelSource& source, CTextOut& out, const char* BMPFileName, std::string_view rootName) {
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
        consolePut(kEndOfFileText);
        return kConvertFailed;
    case kEndInPadding:
        consolePut(kEndOfFileInPaddingText);
        return kConvertFailed;
    case kReadFailed:
        consoleMessage(kCannotReadInputFormat, printable(BMPFileName).c_str(), std::strerror(source.readErrno));
        return kConvertFailed;
    default:
        break;
    }
    writeArrayBody(out, fileBuffer, width, height);
    writeClosingLines(out, rootName, width, height);
    return kConvertDone;
}

// Opens the input again and makes sure it is still the file that the
// inspection read and the report described: the same file, starting with
// the same header bytes. Prints why and returns nullptr when it is not.
std::FILE* reopenInspectedInput(const char* BMPFileName, FileIdentity& identity) {
    std::FILE* Fn = nullptr;
    const int opened = openInput(BMPFileName, &Fn, &identity);
    if (opened != kOpened) {
        consoleMessage(kCannotOpenInputFormat, printable(BMPFileName).c_str(),
                       opened == kOpenReadOnce ? kReadOnceReason : std::strerror(errno));
        return nullptr;
    }
    HeaderBytes raw{};
    if (!readHeaderBytes(Fn, raw)) {
        const int readErrno = errno;
        std::fclose(Fn);
        consoleMessage(kCannotReadInputFormat, printable(BMPFileName).c_str(), std::strerror(readErrno));
        return nullptr;
    }
    if (!sameIdentity(identity, BMPInspected.identity) || raw != BMPInspected.raw) {
        std::fclose(Fn);
        consoleMessage(kInputChangedFormat, printable(BMPFileName).c_str());
        return nullptr;
    }
    return Fn;
}

// Creates the output, or empties it, once it is known not to be the input.
std::FILE* createOutput(const char* outFileName, const FileIdentity& input) {
    std::FILE* outFile = nullptr;
    const int opened = openOutput(outFileName, input, &outFile);
    const std::string shown = printable(outFileName);
    switch (opened) {
    case kOpened:
        break;
    case kOpenIsInput:
        consolePut(kSameNameText);
        break;
    case kOpenIsStandardOutput:
    case kOpenIsStandardError:
        consoleMessage(opened == kOpenIsStandardOutput ? kOutputIsStandardOutputFormat : kOutputIsStandardErrorFormat,
                       shown.c_str());
        break;
    default:
        consoleMessage(kCannotCreateOutputFormat, shown.c_str(),
                       opened == kOpenNotAFile  ? kNotAFileReason
                       : opened == kOpenNoReader ? kNoReaderReason
                                                 : std::strerror(errno));
        break;
    }
    return outFile;
}

}  // namespace

int processBMP(const char* BMPFileName, const char* outFileName) {
    FileIdentity input{};
    std::FILE* Fn = reopenInspectedInput(BMPFileName, input);
    if (Fn == nullptr) return kConvertFailed;
    // Text mode: each line break becomes the platform's line end.
    std::FILE* outFile = createOutput(outFileName, input);
    if (outFile == nullptr) {
        std::fclose(Fn);
        return kConvertFailed;
    }

    static CTextOut out;
    ctextStart(out, outFile);
    PixelSource source = positionAt(Fn, BMPHeader.bfOffBits);
    int status = convert(source, out, BMPFileName, rootNameOf(outFileName));

    // A failed conversion keeps what it wrote; only a completed one has to
    // prove that all of it reached the file.
    const bool written = ctextClose(out);
    const int writeErrno = errno;
    std::fclose(Fn);
    if (status == kConvertDone && !written) {
        consoleMessage(kCannotWriteOutputFormat, printable(outFileName).c_str(), std::strerror(writeErrno));
        status = kConvertFailed;
    }
    if (status == kConvertDone) consolePut(kConversionCompleteText);
    return status;
}
