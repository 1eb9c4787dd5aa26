// pelgen: turns a 16-colour BMP into C source text.
//
//   pelgen infile.bmp outfile.c
//
// Checks the command line, inspects the BMP's headers, reports them, and
// converts the file when it is an uncompressed 16-colour BMP. Every text goes
// to standard output. Exit status 0 after a completed conversion, 255 for
// every refusal or failure.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bmp/bmpheaders.h"
#include "convert/processbmp.h"
#include "report.h"
#include "samefile.h"
#include "texts.h"

namespace {

// The tool's one failure status: -1, which a shell sees as 255.
constexpr int kExitFailure = 255;
constexpr int kExitSuccess = 0;

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs(kUsageText, stdout);
        return kExitFailure;
    }
    const char* BMPFile = argv[1];
    const char* outFileName = argv[2];

    // Creating the output truncates it, so it must never be the input,
    // whatever name either goes by.
    if (std::strcmp(BMPFile, outFileName) == 0 || namesSameFile(BMPFile, outFileName)) {
        std::fputs(kSameNameText, stdout);
        return kExitFailure;
    }

    const int code = accessBMP(BMPFile);
    if (code == kInspectUnreadable) {
        std::printf(kCannotOpenInputFormat, BMPFile, std::strerror(errno));
        return kExitFailure;
    }

    printReport(BMPFile);

    switch (code) {
    case kInspectNotFourBit:
        std::fputs(kNotSixteenColorText, stdout);
        return kExitFailure;
    case kInspectCompressed:
        std::fputs(kCompressedText, stdout);
        return kExitFailure;
    default:
        break;
    }

    std::fputs(kProceedingText, stdout);
    return processBMP(BMPFile, outFileName) == kConvertDone ? kExitSuccess : kExitFailure;
}
