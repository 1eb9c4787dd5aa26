// SPDX-License-Identifier: MIT
// The cost of making a palette alone, for bench/make-palette.sh to weigh
// against libimagequant's quantisation: the pictures read and decoded
// through the tools' picture layer, their colours counted and the palette
// made (colour/quantise.h) as pelgen-palette makes it, its entries
// printed, one #RRGGBB a line; nothing else is mapped or written.
//
//   pelgen-make-palette [--nearest | --dither | --ordered] [--colours <n>] <picture>...
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "colour/quantise.h"
#include "picture/picture.h"

int main(int argc, char** argv) {
    MakeRequest request;
    ColourCounts counts;
    int pictures = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--nearest" || arg == "--dither" || arg == "--ordered") {
            request.madeFor = arg == "--nearest" ? MadeFor::Nearest : arg == "--dither" ? MadeFor::Dither : MadeFor::Ordered;
            continue;
        }
        if (arg == "--colours" && i + 1 < argc) {
            request.colours = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
            continue;
        }
        std::ifstream file(arg, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        Picture picture;
        std::string why;
        if (!decodePicture(bytes.data(), bytes.size(), picture, why)) {
            std::fprintf(stderr, "%s %s\n", arg.c_str(), why.c_str());
            return 1;
        }
        counts.add(picture);
        ++pictures;
    }
    std::string why;
    if (pictures == 0 || !checkMakeRequest(request, why)) {
        std::fprintf(stderr, "usage: pelgen-make-palette [--nearest | --dither | --ordered] [--colours <n>] <picture>...%s%s\n",
                     why.empty() ? "" : "\n", why.c_str());
        return 2;
    }
    const MadePalette made = makePalette(counts, request);
    for (std::uint32_t i = 0; i < made.palette.count; ++i) std::printf("%s\n", hexColor(made.palette.colors[i]).c_str());
    return 0;
}
