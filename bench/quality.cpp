// SPDX-License-Identifier: MIT
// The measuring half of bench/quality.sh: how close a picture that
// pelgen-palette mapped onto a palette comes to its source, and how close
// a picture drawn in a terminal (pelgen-palette view, chafa) comes to the
// source seen at the drawing's size. The pictures are read through the
// tools' own picture layer, the figures worked out by the test support's
// colour reference (tests/support/quality.h), the terminal's bytes read
// back by tests/support/terminalcells.h.
//
//   pelgen-quality figures <source> <mapped>
//       one line, tab-separated: pixels, mean CIEDE2000, mean OKLab
//       distance, blurred OKLab distance, mean linear-light error of red,
//       green and blue, the source's neutral pixels, the share of those
//       that came out chromatic
//   pelgen-quality view <pelgen-palette> <chafa> <source> <columns>
//       a line a drawing: tool, colours, cell rows, mean OKLab distance;
//       pelgen-palette's view on a pseudo-terminal that wide, chafa with
//       the view's own symbols on the view's own grid (chafa "-": not run)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "support/quality.h"
#include "support/run.h"
#include "support/terminalcells.h"

namespace {

int usage() {
    std::fputs("usage: pelgen-quality figures <source> <mapped>\n"
               "       pelgen-quality view <pelgen-palette> <chafa|-> <source> <columns>\n",
               stderr);
    return 2;
}

bool readPicture(const std::string& name, QualityImage& image) {
    std::ifstream file(name, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Picture picture;
    std::string why;
    if (!file.good() && !file.eof()) why = "can not be read";
    if (why.empty() && !decodePicture(bytes.data(), bytes.size(), picture, why)) why = why.empty() ? "is no picture" : why;
    if (!why.empty()) {
        std::fprintf(stderr, "%s %s\n", name.c_str(), why.c_str());
        return false;
    }
    image.width = picture.width;
    image.height = picture.height;
    image.pixels.clear();
    image.transparent.clear();
    for (std::size_t i = 0; i < pixelCount(picture); ++i) {
        const RGBColor c = colorAt(picture, i);
        image.pixels.push_back(Srgb{c.red, c.green, c.blue});
        if (!picture.alpha.empty()) image.transparent.push_back(transparentAt(picture, i));
    }
    return true;
}

int figures(const std::string& sourceName, const std::string& mappedName) {
    QualityImage source, mapped;
    if (!readPicture(sourceName, source) || !readPicture(mappedName, mapped)) return 1;
    if (source.width != mapped.width || source.height != mapped.height) {
        std::fprintf(stderr, "%s is not the size of %s\n", mappedName.c_str(), sourceName.c_str());
        return 1;
    }
    const QualityFigures f = qualityOf(source, mapped);
    std::printf("%zu\t%.4f\t%.5f\t%.5f\t%+.5f\t%+.5f\t%+.5f\t%llu\t%.4f\n", source.pixels.size(), f.ciede2000, f.oklab,
                f.blurredOklab, f.channelError[0], f.channelError[1], f.channelError[2],
                static_cast<unsigned long long>(f.neutralPixels), f.chromaticOnNeutral);
    return 0;
}

// The drawing's size in half cells, as pelgen-palette's view scales a
// picture: a picture wider than the terminal is brought down to its width,
// its height by the same scale, rounded, one row at least; a narrower one
// is drawn as it is.
void viewGrid(const QualityImage& source, std::uint32_t columns, std::uint32_t& width, std::uint32_t& rows) {
    width = source.width;
    rows = source.height;
    if (source.width <= columns) return;
    width = columns;
    const std::uint64_t scaled = (std::uint64_t{source.height} * columns + source.width / 2) / source.width;
    rows = scaled == 0 ? 1 : static_cast<std::uint32_t>(scaled);
}

// The drawing's error against the source averaged to its grid; false when
// the drawing is not of that grid or can not be read.
bool measured(const std::string& what, const std::string& bytes, const QualityGrid& grid, double& error) {
    const TerminalDrawing drawing = readTerminalCells(bytes);
    const DrawingFigures f = drawing.error.empty() ? drawingError(drawing, grid) : DrawingFigures{drawing.error};
    if (!f.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", what.c_str(), f.error.c_str());
        return false;
    }
    error = f.oklab;
    return true;
}

int view(const std::string& palette, const std::string& chafa, const std::string& sourceName, const std::string& wide) {
    QualityImage source;
    if (!readPicture(sourceName, source)) return 1;
    const unsigned long columns = std::stoul(wide);
    std::uint32_t width = 0, rows = 0;
    viewGrid(source, static_cast<std::uint32_t>(columns), width, rows);
    const QualityGrid grid = averagedTo(source, width, rows);
    const std::uint32_t lines = (rows + 1) / 2;
    int status = 0;
    for (const bool direct : {true, false}) {
        const char* mode = direct ? "24-bit" : "256";
        RunOptions options;
        options.terminalColumns = static_cast<unsigned short>(columns);
        options.environment = {{"NO_COLOR", std::nullopt}, {"COLUMNS", std::nullopt},
                               {"COLORTERM", direct ? std::optional<std::string>("truecolor") : std::nullopt}};
        const RunResult drawn = runProgram(palette, {"view", sourceName}, options);
        double error = 0;
        if (drawn.status != 0) {
            std::fprintf(stderr, "pelgen-palette view %s: status %d: %s", sourceName.c_str(), drawn.status,
                         drawn.err.c_str());
            status = 1;
        } else if (measured("pelgen-palette view " + sourceName, drawn.out, grid, error)) {
            std::printf("pelgen-palette\t%s\t%u\t%.5f\n", mode, lines, error);
        } else {
            status = 1;
        }
        if (chafa == "-") continue;
        const RunResult other =
            runProgram(chafa, {"-f", "symbols", "--symbols", "vhalf+space+solid", "-c", direct ? "full" : "240",
                               "--dither", "none", "--size", std::to_string(width) + "x" + std::to_string(lines),
                               "--stretch", sourceName});
        if (other.status != 0) {
            std::fprintf(stderr, "chafa %s: status %d: %s", sourceName.c_str(), other.status, other.err.c_str());
            status = 1;
        } else if (measured("chafa " + sourceName, other.out, grid, error)) {
            std::printf("chafa\t%s\t%u\t%.5f\n", mode, lines, error);
        } else {
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "figures") return figures(args[1], args[2]);
    if (args.size() == 5 && args[0] == "view") return view(args[1], args[2], args[3], args[4]);
    return usage();
}
