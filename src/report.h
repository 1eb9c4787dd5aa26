// SPDX-License-Identifier: MIT
// The header report printed for every inspected file.
#pragma once

#include <cstdint>

// The word the report uses for a bit count.
const char* bmpTypeName(std::uint16_t biBitCount);

// Prints the summary of BMPHeader and BMPInfo for the file BMPFileName.
void printReport(const char* BMPFileName);
