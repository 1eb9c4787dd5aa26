// SPDX-License-Identifier: MIT
// BMP files of every kind in use: 1, 2, 4 and 8 bits per pixel with a
// colour table, 16 (5-5-5 or bit fields), 24 and 32 bits (with or without
// bit fields and alpha), RLE8 and RLE4; info headers of 12 (OS/2 1.x), 16
// and 64 (OS/2 2.x), 40, 52, 56, 108 and 124 bytes; bottom-up and top-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/picture.h"

// Reads a BMP. Every field is checked as it is read; false with the reason
// (a phrase that follows the file's name) for anything else.
bool decodeBmp(const std::uint8_t* bytes, std::size_t size, Picture& picture, std::string& why);

// The most bytes of a BMP's start that its headers take: the file header
// and the largest info header.
inline constexpr std::size_t kBmpHeadersBytes = 14 + 124;

// Whether decodeBmp reads a file of `size` bytes as a picture that pelgen
// converts as it stands (Picture::pelgenReadsAsIs), told from its headers
// alone: `head` holds its first kBmpHeadersBytes bytes, or all of them when
// it is shorter. The build step hands such a file to pelgen without
// reading its pixels.
bool bmpPelgenReadsAsIs(const std::uint8_t* head, std::size_t size);
