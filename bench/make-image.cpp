// SPDX-License-Identifier: MIT
// Writes the largest image pelgen handles, 320 by 240 at 4 bits per pixel
// (38400 bytes of pixels), with varied pixel values, to the named file.
#include <cstdio>

namespace {

void put(std::FILE* f, unsigned long value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) return 1;
    const unsigned width = 320, height = 240, pixels = width / 2 * height;
    std::fputs("BM", f);
    put(f, 14 + 40 + 64 + pixels, 4);
    put(f, 0, 4);
    put(f, 14 + 40 + 64, 4);
    put(f, 40, 4);
    put(f, width, 4);
    put(f, height, 4);
    put(f, 1, 2);
    put(f, 4, 2);
    put(f, 0, 4);
    put(f, pixels, 4);
    put(f, 2835, 4);
    put(f, 2835, 4);
    put(f, 16, 4);
    put(f, 0, 4);
    for (unsigned i = 0; i < 16; ++i) put(f, i * 0x111111u, 4);
    unsigned seed = 12345;
    for (unsigned i = 0; i < pixels; ++i) {
        seed = seed * 1103515245u + 12345u;  // every byte value turns up
        std::fputc(static_cast<int>(seed >> 16 & 0xFF), f);
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
