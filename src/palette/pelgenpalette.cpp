// pelgen-palette: a picture's colours against the palette a program draws
// with.
//
//   pelgen-palette show <picture.bmp>
//   pelgen-palette check <picture.bmp> <palette>
//   pelgen-palette remap <picture.bmp> <palette> <out.bmp>
//   pelgen-palette export <palette-or-bmp> <out.c> <root>
//
// Exit status 0 on success; 1 when the colours do not match or the picture
// is refused; 2 for a usage error, or a file that cannot be read, parsed or
// written. It reads the same BMPs that pelgen converts, and never changes
// any of its input files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bmp/colortable.h"
#include "palette/commands.h"
#include "palette/palettefile.h"
#include "files/files.h"
#include "files/output.h"
#include "files/startup.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

constexpr int kMatch = 0;
constexpr int kMismatch = 1;  // also: the picture is refused
constexpr int kTrouble = 2;   // usage, or a file that cannot be read or written

// Nothing pelgen converts comes near this; reading stops rather than
// filling memory with whatever file was named.
constexpr std::size_t kMaxFileSize = 64u << 20;

const char kUsage[] =
    "usage: pelgen-palette show <picture.bmp>\n"
    "       pelgen-palette check <picture.bmp> <palette>\n"
    "       pelgen-palette remap <picture.bmp> <palette> <out.bmp>\n"
    "       pelgen-palette export <palette-or-bmp> <out.c> <root>\n"
    "A palette is a GIMP .gpl, a JASC-PAL .pal, a .hex (RRGGBB a line) or a .bmp's colour table.\n";

int trouble(const std::string& message) {
    std::fprintf(stderr, "pelgen-palette: %s\n", message.c_str());
    return kTrouble;
}

// Reads a whole input, refusing at once anything that is not a file.
bool readInput(const std::string& name, std::string& bytes, std::vector<InputFile>& inputs, std::string& why) {
    InputFile input{name, {}};
    switch (readWholeFile(name.c_str(), kMaxFileSize, bytes, &input.identity)) {
    case kOpened:
        inputs.push_back(input);
        return true;
    case kOpenReadOnce:
        why = "can not read " + name + ": it is a pipe, FIFO or device, not a file";
        return false;
    case kReadTooLarge:
        why = name + " is larger than any picture pelgen converts";
        return false;
    default:
        why = "can not read " + name + ": " + std::strerror(errno);
        return false;
    }
}

// 0 when read; otherwise the status to exit with, after printing why.
int readPicture(const std::string& name, IndexedPicture& picture, std::vector<InputFile>& inputs) {
    std::string bytes;
    std::string why;
    if (!readInput(name, bytes, inputs, why)) return trouble(why);
    if (!readIndexedPicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), picture, why)) {
        std::fprintf(stderr, "pelgen-palette: %s %s\n", name.c_str(), why.c_str());
        return kMismatch;
    }
    return 0;
}

int readPaletteFile(const std::string& name, Palette& palette, std::vector<InputFile>& inputs) {
    std::string bytes;
    std::string why;
    if (!readInput(name, bytes, inputs, why) || !readPalette(name, bytes, palette, why)) return trouble(why);
    return 0;
}

// Writes the whole output, which must be none of the inputs; a failed
// write leaves whatever was there before.
int writeOutput(const std::string& name, const std::string& bytes, bool text, const std::vector<InputFile>& inputs) {
    const WriteResult result = writeWholeFile(name, bytes, text, inputs);
    switch (result.outcome) {
    case WriteOutcome::Written:
        return kMatch;
    case WriteOutcome::IsInput:
        return trouble(name + " is also an input; nothing was written");
    case WriteOutcome::NoReader:
        return trouble("can not write " + name + ": it is a FIFO that nobody reads");
    case WriteOutcome::Failed:
        break;
    }
    return trouble("can not write " + name + ": " + std::strerror(result.error));
}

bool swatchesWanted() {
    const char* noColor = std::getenv("NO_COLOR");
    return isatty(fileno(stdout)) != 0 && (noColor == nullptr || *noColor == '\0');
}

int show(const std::string& pictureName) {
    IndexedPicture picture;
    std::vector<InputFile> inputs;
    if (const int status = readPicture(pictureName, picture, inputs)) return status;
    std::fputs(showPicture(picture, swatchesWanted()).c_str(), stdout);
    return kMatch;
}

int check(const std::string& pictureName, const std::string& paletteName) {
    IndexedPicture picture;
    Palette palette;
    std::vector<InputFile> inputs;
    if (const int status = readPaletteFile(paletteName, palette, inputs)) return status;
    if (const int status = readPicture(pictureName, picture, inputs)) return status;
    const std::string differences = checkPicture(pictureName, picture, paletteName, palette);
    std::fputs(differences.c_str(), stdout);
    return differences.empty() ? kMatch : kMismatch;
}

int remap(const std::string& pictureName, const std::string& paletteName, const std::string& outName) {
    IndexedPicture picture;
    Palette palette;
    std::vector<InputFile> inputs;
    if (const int status = readPaletteFile(paletteName, palette, inputs)) return status;
    if (const int status = readPicture(pictureName, picture, inputs)) return status;
    std::string bmp;
    std::string why;
    if (!remapPicture(pictureName, picture, paletteName, palette, bmp, why)) {
        std::fprintf(stderr, "pelgen-palette: %s\n", why.c_str());
        return kMismatch;
    }
    return writeOutput(outName, bmp, false, inputs);
}

int exportC(const std::string& sourceName, const std::string& outName, const std::string& root) {
    if (!validRoot(root)) return trouble("\"" + root + "\" would not make a C identifier PAL_" + root);
    Palette palette;
    std::vector<InputFile> inputs;
    if (const int status = readPaletteFile(sourceName, palette, inputs)) return status;
    return writeOutput(outName, exportPalette(sourceName, palette, root), true, inputs);
}

int run(int argc, char* argv[]) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "show" && argc == 3) return show(argv[2]);
    if (command == "check" && argc == 4) return check(argv[2], argv[3]);
    if (command == "remap" && argc == 5) return remap(argv[2], argv[3], argv[4]);
    if (command == "export" && argc == 5) return exportC(argv[2], argv[3], argv[4]);
    std::fputs(kUsage, stderr);
    return kTrouble;
}

}  // namespace

int main(int argc, char* argv[]) {
    prepareProcess();
    const int status = run(argc, argv);
    // A listing that did not reach its reader (a closed pipe, a full disk)
    // is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int why = errno;
        std::fprintf(stderr, "pelgen-palette: can not write standard output: %s\n", std::strerror(why));
        return kTrouble;
    }
    return status;
}
