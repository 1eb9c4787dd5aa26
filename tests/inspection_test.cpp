// SPDX-License-Identifier: MIT
// Reading and classifying the two BMP headers.
#include <gtest/gtest.h>

#include <cerrno>

#include "bmp/bmpheaders.h"
#include "support/bmpfile.h"
#include "support/run.h"

namespace {

// Every header byte different, so a field read from the wrong offset or in
// the wrong byte order cannot pass.
TEST(DecodeHeaders, ReadsEveryFieldLittleEndianAtItsOffset) {
    HeaderBytes raw{};
    // Byte n holds n + 1, so an expected value spells out its own offset: bfSize starts at offset
    // 2, holds 03 04 05 06, and reads little-endian as 0x06050403.
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(i + 1);
    decodeHeaders(raw);

    EXPECT_EQ(BMPHeader.bfType, 0x0201u);
    EXPECT_EQ(BMPHeader.bfSize, 0x06050403u);
    EXPECT_EQ(BMPHeader.bfReserved1, 0x0807u);
    EXPECT_EQ(BMPHeader.bfReserved2, 0x0A09u);
    EXPECT_EQ(BMPHeader.bfOffBits, 0x0E0D0C0Bu);
    EXPECT_EQ(BMPInfo.biSize, 0x1211100Fu);
    EXPECT_EQ(BMPInfo.biWidth, 0x16151413u);
    EXPECT_EQ(BMPInfo.biHeight, 0x1A191817u);
    EXPECT_EQ(BMPInfo.biPlanes, 0x1C1Bu);
    EXPECT_EQ(BMPInfo.biBitCount, 0x1E1Du);
    EXPECT_EQ(BMPInfo.biCompression, 0x2221201Fu);
    EXPECT_EQ(BMPInfo.biSizeImage, 0x26252423u);
    EXPECT_EQ(BMPInfo.biXPelsPerMeter, 0x2A292827u);
    EXPECT_EQ(BMPInfo.biYPelsPerMeter, 0x2E2D2C2Bu);
    EXPECT_EQ(BMPInfo.biClrUsed, 0x3231302Fu);
    // The last four of the 54 header bytes, offsets 50 to 53, hold 0x33 to 0x36.
    EXPECT_EQ(BMPInfo.biClrImportant, 0x36353433u);
}

// One row of the table below: a label for failure messages, the exact file contents, and the
// result accessBMP must return for them.
struct InspectCase {
    const char* name;
    Bytes file;
    int code;
};

TEST(AccessBMP, ClassifiesByBitCountAndCompression) {
    // Differs from the first row's convertible image in bfType alone, so its result shows that the
    // signature plays no part in the classification.
    BmpFile noSignature = withFormat(4, 0);
    noSignature.bfType = 0x5858;  // "XX"
    // The RLE8 row fails on both counts, which pins the order: compression is reported ahead of
    // bit count. In the 20-byte and empty rows the bit count reads as 0, hence not four-bit rather
    // than unreadable.
    const InspectCase cases[] = {
        {"4-bit uncompressed", encode(withFormat(4, 0)), kInspectConvertible},
        {"8-bit uncompressed", encode(withFormat(8, 0)), kInspectNotFourBit},
        {"24-bit uncompressed", encode(withFormat(24, 0)), kInspectNotFourBit},
        {"1-bit uncompressed", encode(withFormat(1, 0)), kInspectNotFourBit},
        {"4-bit RLE4", encode(withFormat(4, 2)), kInspectCompressed},
        {"8-bit RLE8: compression wins", encode(withFormat(8, 1)), kInspectCompressed},
        {"no BM signature", encode(noSignature), kInspectConvertible},
        {"20-byte file: bit count missing", truncated(encode(withFormat(4, 0)), 20), kInspectNotFourBit},
        {"empty file", Bytes{}, kInspectNotFourBit},
        {"headers only, no pixels", truncated(encode(withFormat(4, 0)), 54), kInspectConvertible},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row reuses one path, so the write has to replace the previous contents entirely;
        // leftover bytes would spoil the shorter rows.
        writeFile(dir.file("in.bmp"), c.file);
        EXPECT_EQ(accessBMP(dir.file("in.bmp").c_str()), c.code);
    }
}

TEST(AccessBMP, ShortFileLeavesTheMissingFieldsZero) {
    TempDir dir;
    // Fill the records with a complete file first: a short file must not
    // leave anything of it behind.
    writeFile(dir.file("full.bmp"), encode(sampleImage(320, 240)));
    // An ASSERT, because the zeros expected further down prove nothing unless this load has filled
    // the records.
    ASSERT_EQ(accessBMP(dir.file("full.bmp").c_str()), kInspectConvertible);

    Bytes bytes = encode(sampleImage(320, 240));
    bytes.resize(20);  // the file header, biSize and half of biWidth
    writeFile(dir.file("short.bmp"), bytes);
    EXPECT_EQ(accessBMP(dir.file("short.bmp").c_str()), kInspectNotFourBit);
    // 14 + 40 header bytes plus 16 palette entries of 4 bytes give 118; the field ends at offset
    // 13, inside the 20 bytes kept.
    EXPECT_EQ(BMPHeader.bfOffBits, 118u);
    EXPECT_EQ(BMPInfo.biSize, 40u);
    EXPECT_EQ(BMPInfo.biWidth, 320u);  // 0x0140: its two low bytes are present
    // Starts at offset 22, past the cut, and held 240 after the full file, so a zero here shows
    // the records were cleared.
    EXPECT_EQ(BMPInfo.biHeight, 0u);
    EXPECT_EQ(BMPInfo.biBitCount, 0u);
    EXPECT_EQ(BMPInfo.biSizeImage, 0u);
    EXPECT_EQ(BMPInfo.biClrImportant, 0u);
}

TEST(AccessBMP, ReportsFilesItCannotReadWithErrno) {
    TempDir dir;
    // Successful calls need not reset errno, so it is cleared first; otherwise a stale value could
    // satisfy the check.
    errno = 0;
    EXPECT_EQ(accessBMP(dir.file("missing.bmp").c_str()), kInspectUnreadable);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // On Linux a directory can be opened read-only and fails only when read, so this covers a read
    // error where the missing file covers an open error.
    EXPECT_EQ(accessBMP(dir.path().c_str()), kInspectUnreadable);
    EXPECT_EQ(errno, EISDIR);
}

}  // namespace
