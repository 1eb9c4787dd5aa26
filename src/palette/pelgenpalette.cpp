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

#include "bmp/colortable.h"
#include "palette/commands.h"
#include "palette/palettefile.h"
#include "files/samefile.h"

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

bool readWhole(const std::string& name, std::string& bytes, std::string& why) {
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (in == nullptr) {
        why = "can not read " + name + ": " + std::strerror(errno);
        return false;
    }
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) != 0 && bytes.size() <= kMaxFileSize) bytes.append(chunk, got);
    const bool failed = std::ferror(in) != 0;
    const int readErrno = errno;
    std::fclose(in);
    if (failed) {
        why = "can not read " + name + ": " + std::strerror(readErrno);
        return false;
    }
    if (bytes.size() > kMaxFileSize) {
        why = name + " is larger than any picture pelgen converts";
        return false;
    }
    return true;
}

// 0 when read; otherwise the status to exit with, after printing why.
int readPicture(const std::string& name, IndexedPicture& picture) {
    std::string bytes;
    std::string why;
    if (!readWhole(name, bytes, why)) return trouble(why);
    if (!readIndexedPicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), picture, why)) {
        std::fprintf(stderr, "pelgen-palette: %s %s\n", name.c_str(), why.c_str());
        return kMismatch;
    }
    return 0;
}

int readPaletteFile(const std::string& name, Palette& palette) {
    std::string bytes;
    std::string why;
    if (!readWhole(name, bytes, why) || !readPalette(name, bytes, palette, why)) return trouble(why);
    return 0;
}

// Writes an output that is none of the inputs; a failed write leaves none.
int writeOutput(const std::string& name, const std::string& bytes, bool text, const std::string& in1,
                const std::string& in2) {
    for (const std::string& input : {in1, in2}) {
        if (!input.empty() && (name == input || namesSameFile(name.c_str(), input.c_str()))) {
            return trouble(name + " is also an input; nothing was written");
        }
    }
    std::FILE* out = std::fopen(name.c_str(), text ? "w" : "wb");
    if (out == nullptr) return trouble("can not create " + name + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const int writeErrno = errno;
    if (std::fclose(out) != 0 || !written) {
        std::remove(name.c_str());
        return trouble("can not write " + name + ": " + std::strerror(written ? errno : writeErrno));
    }
    return kMatch;
}

bool swatchesWanted() {
    const char* noColor = std::getenv("NO_COLOR");
    return isatty(fileno(stdout)) != 0 && (noColor == nullptr || *noColor == '\0');
}

int show(const std::string& pictureName) {
    IndexedPicture picture;
    if (const int status = readPicture(pictureName, picture)) return status;
    std::fputs(showPicture(picture, swatchesWanted()).c_str(), stdout);
    return kMatch;
}

int check(const std::string& pictureName, const std::string& paletteName) {
    IndexedPicture picture;
    Palette palette;
    if (const int status = readPaletteFile(paletteName, palette)) return status;
    if (const int status = readPicture(pictureName, picture)) return status;
    const std::string differences = checkPicture(pictureName, picture, paletteName, palette);
    std::fputs(differences.c_str(), stdout);
    return differences.empty() ? kMatch : kMismatch;
}

int remap(const std::string& pictureName, const std::string& paletteName, const std::string& outName) {
    IndexedPicture picture;
    Palette palette;
    if (const int status = readPaletteFile(paletteName, palette)) return status;
    if (const int status = readPicture(pictureName, picture)) return status;
    std::string bmp;
    std::string why;
    if (!remapPicture(pictureName, picture, paletteName, palette, bmp, why)) {
        std::fprintf(stderr, "pelgen-palette: %s\n", why.c_str());
        return kMismatch;
    }
    return writeOutput(outName, bmp, false, pictureName, paletteName);
}

int exportC(const std::string& sourceName, const std::string& outName, const std::string& root) {
    if (!validRoot(root)) return trouble("\"" + root + "\" would not make a C identifier PAL_" + root);
    Palette palette;
    if (const int status = readPaletteFile(sourceName, palette)) return status;
    return writeOutput(outName, exportPalette(sourceName, palette, root), true, sourceName, "");
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "show" && argc == 3) return show(argv[2]);
    if (command == "check" && argc == 4) return check(argv[2], argv[3]);
    if (command == "remap" && argc == 5) return remap(argv[2], argv[3], argv[4]);
    if (command == "export" && argc == 5) return exportC(argv[2], argv[3], argv[4]);
    std::fputs(kUsage, stderr);
    return kTrouble;
}
