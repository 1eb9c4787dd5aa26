// SPDX-License-Identifier: MIT
// libFuzzer target for the reader of pelgen's C files behind `view`, both
// ways round:
//   - the input as a C file: read, it must hold a picture pelgen can have
//     written (an even width from 0, a height from 1, an index below 16 for
//     every pixel), and pelgen's own writer must give it back unchanged,
//     the same text but for blank space;
//     refused, the reason names the file and says what was expected, and
//     shows the file's text without control characters or bytes outside
//     UTF-8;
//   - the input as a picture and a root, written by pelgen's writer: every
//     such file must read back as the same picture.
// The second needs these bytes:
//   byte 0        the width, 0 to 128 (2 n), or 255 for the widest, 16376
//   byte 1        the height, 1 to 16 (1 for the widest)
//   then          the root: bytes up to the first '.', as pelgen takes it
//                 from the output's name (at most 40), and the rest the
//                 stored pixel bytes, taken round again when too few.
// A root with a '[' or a line break ends there: the reader takes the root
// up to the first '[' of its line, and such a name makes no C a compiler
// reads anyway.
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/ctext.h"
#include "convert/limits.h"
#include "palette/cfile.h"
#include "text/printable.h"

namespace {

CTextOut writer;  // 64 KiB: not on the stack

// The C text pelgen writes for these stored bytes (two pixels a byte, left
// one high, before the shift), through the writer pelgen itself uses.
std::string writtenByPelgen(const std::string& root, std::uint32_t width, std::uint32_t height,
                            const std::vector<unsigned char>& stored) {
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    if (memory == nullptr) abort();
    ctextStart(writer, memory);
    writeOpeningLines(writer, root);
    writeArrayBody(writer, stored.data(), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    writeClosingLines(writer, root, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    if (!ctextClose(writer)) abort();
    std::string text(buffer, size);
    free(buffer);
    return text;
}

// Indices (one a pixel) back to stored bytes, as the BMP held them.
std::vector<unsigned char> storedOf(const std::vector<std::uint8_t>& indices) {
    std::vector<unsigned char> stored;
    for (std::size_t i = 0; i + 1 < indices.size(); i += 2) {
        stored.push_back(static_cast<unsigned char>(indices[i] << 4 | indices[i + 1]));
    }
    return stored;
}

std::vector<std::uint8_t> indicesOf(const std::vector<unsigned char>& stored) {
    std::vector<std::uint8_t> indices;
    for (const unsigned char byte : stored) {
        indices.push_back(static_cast<std::uint8_t>(byte >> 4));
        indices.push_back(static_cast<std::uint8_t>(byte & 0x0F));
    }
    return indices;
}

void checkRead(const PelgenC& read) {
    if (read.width > kMaxWidth || read.width % 2 != 0) __builtin_trap();
    if (read.height < 1 || read.height > kMaxHeight) __builtin_trap();
    if (read.indices.size() != std::size_t{read.width} * read.height) __builtin_trap();
    for (const std::uint8_t index : read.indices) {
        if (index >= 16) __builtin_trap();
    }
}

void checkRefusal(const std::string& name, const std::string& why) {
    if (why.compare(0, name.size() + 1, name + ":") != 0) __builtin_trap();
    if (why.find(": not a C file as pelgen writes it: ") == std::string::npos) __builtin_trap();
    // The file's text in it (the root, what stood where) as messages show it.
    if (printable(why) != why) __builtin_trap();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string withoutBlanks(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (!isBlank(c) && c != '\n') out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    PelgenC read;
    std::string why;
    if (readPelgenC("in.c", bytes, read, why)) {
        checkRead(read);
        const std::string again = writtenByPelgen(read.root, read.width, read.height, storedOf(read.indices));
        PelgenC reread;
        if (!readPelgenC("in.c", again, reread, why)) __builtin_trap();
        if (reread.root != read.root || reread.width != read.width || reread.height != read.height ||
            reread.indices != read.indices) {
            __builtin_trap();
        }
        // Only blank space may differ from what pelgen writes.
        if (withoutBlanks(bytes) != withoutBlanks(again)) __builtin_trap();
    } else {
        checkRefusal("in.c", why);
    }

    if (size < 2) return 0;
    // The widest picture is one row: its rows' lines are what it adds.
    const bool widest = data[0] == 0xFF;
    const std::uint32_t width = widest ? kMaxWidth : 2u * (data[0] % 65u);
    const std::uint32_t pairs = width / 2;
    const std::uint32_t height = widest ? 1u : 1u + data[1] % 16u;
    std::size_t at = 2;
    std::string root;
    while (at < size && root.size() < 40 && data[at] != '.' && data[at] != 0 && data[at] != '[' && data[at] != '\n') {
        root += static_cast<char>(data[at++]);
    }
    std::vector<unsigned char> stored(std::size_t{pairs} * height);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        stored[i] = at < size ? data[at + i % (size - at)] : static_cast<unsigned char>(i);
    }
    const std::string text = writtenByPelgen(root, width, height, stored);
    if (!isCSource("out", text)) __builtin_trap();
    PelgenC back;
    if (!readPelgenC("out.c", text, back, why)) __builtin_trap();
    // The reader takes the root without the blank space that ends it.
    std::string wanted = root;
    while (!wanted.empty() && isBlank(wanted.back())) wanted.pop_back();
    if (back.root != wanted || back.width != width || back.height != height || back.indices != indicesOf(stored)) {
        __builtin_trap();
    }
    return 0;
}
