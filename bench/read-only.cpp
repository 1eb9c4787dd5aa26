// SPDX-License-Identifier: MIT
// The floor: a program that only reads the named file, as every converter
// must, and writes nothing. Built statically, it costs no dynamic linking.
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) return 1;
    static char bytes[1 << 20];
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, in);
    std::fclose(in);
    return got == 0 ? 1 : 0;
}
