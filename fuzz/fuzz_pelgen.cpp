// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary bytes as the BMP file, through the real
// inspection, report and conversion, as one run of the tool would take them.
// Besides the sanitizers' own checks it traps when the input file changes or
// when a file it has just written cannot be inspected.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bmp/bmpheaders.h"
#include "convert/processbmp.h"
#include "report.h"

namespace {

std::string folder;
std::string inPath;
std::string outPath;

void removeFiles() {
    unlink(inPath.c_str());
    unlink(outPath.c_str());
    rmdir(folder.c_str());
}

std::vector<std::uint8_t> readBack(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every input is written and converted through files: on a memory
    // folder (TMPDIR) that runs many times faster than on a disk.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pelgen-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    folder = pattern;
    inPath = folder + "/in.bmp";
    outPath = folder + "/out.c";
    std::atexit(removeFiles);
    // The tool's texts would drown libFuzzer's own.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* in = std::fopen(inPath.c_str(), "wb");
    if (in == nullptr) abort();
    if (size != 0 && std::fwrite(data, 1, size, in) != size) abort();
    std::fclose(in);

    const int code = accessBMP(inPath.c_str());
    if (code == kInspectUnreadable) __builtin_trap();
    printReport(inPath.c_str());
    if (code == kInspectConvertible) processBMP(inPath.c_str(), outPath.c_str());

    const std::vector<std::uint8_t> after = readBack(inPath);
    if (after.size() != size || (size != 0 && std::memcmp(after.data(), data, size) != 0)) {
        __builtin_trap();
    }
    return 0;
}
