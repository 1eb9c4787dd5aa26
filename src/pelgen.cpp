// SPDX-License-Identifier: MIT
// pelgen: turns a 16-colour BMP into C source text.
//
//   pelgen infile.bmp outfile.c
//
// Checks the command line, inspects the BMP's headers, reports them, and
// converts the file when it is an uncompressed 16-colour BMP. Every text goes
// to standard output. Exit status 0 after a completed conversion, 255 for
// every refusal or failure.
#include <cerrno>
#include <cstring>

#include "bmp/bmpheaders.h"
#include "console.h"
#include "convert/processbmp.h"
#include "report.h"
#include "files/files.h"
#include "files/samefile.h"
#include "files/startup.h"
#include "text/printable.h"
#include "texts.h"

namespace {

// The tool's one failure status: -1, which a shell sees as 255.
constexpr int kExitFailure = 255;
constexpr int kExitSuccess = 0;

}  // namespace

int main(int argc, char* argv[]) {
    prepareProcess();
    if (argc != 3) {
        consolePut(kUsageText);
        return kExitFailure;
    }
    const char* BMPFile = argv[1];
    const char* outFileName = argv[2];

    // Creating the output truncates it, so it must never be the input,
    // whatever name either goes by.
    const SameFileAnswer same =
        std::strcmp(BMPFile, outFileName) == 0 ? SameFileAnswer{Sameness::Same, 0} : compareNames(BMPFile, outFileName);
    if (same.sameness == Sameness::Same) {
        consolePut(kSameNameText);
        return kExitFailure;
    }
    if (same.sameness == Sameness::Unknown) {
        consoleMessage(kCannotTellFormat, printable(BMPFile).c_str(), printable(outFileName).c_str(),
                       std::strerror(same.error));
        return kExitFailure;
    }
    // Nor the file the console text goes to.
    if (const int stream = standardStreamOf(outFileName)) {
        consoleMessage(stream == 1 ? kOutputIsStandardOutputFormat : kOutputIsStandardErrorFormat,
                       printable(outFileName).c_str());
        return kExitFailure;
    }

    const int code = accessBMP(BMPFile);
    if (code == kInspectUnreadable || code == kInspectReadOnce) {
        const char* reason = code == kInspectReadOnce ? kReadOnceReason : std::strerror(errno);
        consoleMessage(kCannotOpenInputFormat, printable(BMPFile).c_str(), reason);
        return kExitFailure;
    }

    printReport(BMPFile);

    switch (code) {
    case kInspectNotFourBit:
        consolePut(kNotSixteenColorText);
        return kExitFailure;
    case kInspectCompressed:
        consolePut(kCompressedText);
        return kExitFailure;
    default:
        break;
    }

    consolePut(kProceedingText);
    return processBMP(BMPFile, outFileName) == kConvertDone ? kExitSuccess : kExitFailure;
}
