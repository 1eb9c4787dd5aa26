// SPDX-License-Identifier: MIT
// The PNG reader, in process: pictures written here through libpng's own
// writer in every colour type, bit depth and interlacing, with every sample
// worked out from what was written; pictures from ImageMagick and netpbm,
// compared pixel for pixel with ImageMagick's own reading; and hostile
// files in tables (cut short, bad checksums, impossible headers, missing and
// misplaced chunks, huge claims), each refused with a reason or read into a
// picture that holds together. The sanitizer and valgrind runs go through
// the same tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture/png.h"
#include "support/run.h"

#ifdef PELGEN_TEST_HAVE_PNG
#include <png.h>
#endif

namespace {

// ---------------------------------------------------------------------------
// PNG files as chunks, with their checksums worked out here.

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0xFFFFFFFFu) {
    // Works bit by bit with no table. The register comes back without the closing inversion, so a
    // caller could pass it in again as crc to go on over more bytes; assemble does that inversion
    // itself.
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 when it is clear, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// Highest byte first, whatever the machine's own byte order: 0x01020304 is pushed as 1, 2, 3, 4.
// The cast keeps the low 8 bits of each shifted value.
void appendBe32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// assemble puts these eight bytes in front of every file, and chunksOf starts reading at offset 8
// to step over them.
const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// With the last two fields left at their defaults, assemble writes a correct length and a correct
// CRC. Each of the two spoils one stored field by itself, so a test can break one thing and keep
// the rest of the chunk valid.
struct Chunk {
    std::string type;
    Bytes data;
    bool badCrc = false;                  // the stored CRC off by one
    // Signed and 64 bits wide so that -1 can stand for "use data.size()" while 0 and every 32-bit
    // length, 0x80000000 included, can still be claimed.
    std::int64_t claimedLength = -1;      // a length field other than data.size()
};

// Writes the chunks in the order given and checks nothing: missing, repeated, misplaced or empty
// chunks come out as asked, which is how the hostile tables are made. Each chunk becomes length,
// type, data, CRC.
Bytes assemble(const std::vector<Chunk>& chunks) {
    Bytes file = kSignature;
    for (const Chunk& c : chunks) {
        // The test is >= 0, not > 0, since 0 is a length that may be claimed. Only the field
        // changes; the bytes that follow are c.data as it is.
        appendBe32(file, c.claimedLength >= 0 ? static_cast<std::uint32_t>(c.claimedLength)
                                              : static_cast<std::uint32_t>(c.data.size()));
        // A chunk's CRC covers its type and data but not its length, so these two are joined
        // first. A false claimedLength therefore still goes with the right checksum for the bytes
        // actually present.
        Bytes typed(c.type.begin(), c.type.end());
        typed.insert(typed.end(), c.data.begin(), c.data.end());
        file.insert(file.end(), typed.begin(), typed.end());
        // The closing inversion that crc32Of leaves out. The CRC plus one differs from the right
        // one in every case, as 0xFFFFFFFF wraps round to 0.
        const std::uint32_t crc = crc32Of(typed.data(), typed.size()) ^ 0xFFFFFFFFu;
        appendBe32(file, c.badCrc ? crc + 1 : crc);
    }
    return file;
}

// Checks no value, so impossible headers can be made. The parameters are not in file order:
// interlace comes before compression and filter here because it is set more often, yet it is
// stored last. ihdrData(5, 3, 2, 3) is 5 by 3 pixels, depth 2, colour type 3.
Bytes ihdrData(std::uint32_t width, std::uint32_t height, int depth, int colorType, int interlace = 0,
               int compression = 0, int filter = 0) {
    Bytes data;
    appendBe32(data, width);
    appendBe32(data, height);
    // This is the order a PNG header needs. After the two 4-byte sizes, depth lands at byte 8,
    // colour type at 9 and interlace at 12, the offsets that EveryPixelAsImageMagickReadsIt looks
    // at; the whole comes to 13 bytes.
    for (int v : {depth, colorType, compression, filter, interlace}) data.push_back(static_cast<std::uint8_t>(v));
    return data;
}

#ifdef PELGEN_TEST_HAVE_PNG

// The caller must make sure that four bytes exist from `at` on. Each byte is widened to 32
// unsigned bits before the shift; as a plain int, a byte of 0x80 or more moved up by 24 would not
// fit.
std::uint32_t be32(const Bytes& in, std::size_t at) {
    return std::uint32_t{in[at]} << 24 | std::uint32_t{in[at + 1]} << 16 | std::uint32_t{in[at + 2]} << 8 |
           std::uint32_t{in[at + 3]};
}

// The chunks of a well-formed file.
std::vector<Chunk> chunksOf(const Bytes& file) {
    std::vector<Chunk> chunks;
    // Starts after the signature. 12 is the size of a chunk with no data (length, type, CRC), so
    // an IEND of exactly 12 bytes at the end is still taken, and a shorter remainder ends the
    // loop.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        // The length is used as it stands to form the data range, which is why only files from a
        // working encoder may come here, not ones with claimed lengths.
        const std::uint32_t length = be32(file, at);
        // The stored CRC is not kept. assemble works out a new one, so a chunk taken from here,
        // changed and put back gets a checksum that fits its new data.
        Chunk c;
        c.type.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        c.data.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        chunks.push_back(c);
        // Steps over length, type, data and CRC. An IHDR at offset 8 with 13 bytes of data puts
        // the next chunk at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return chunks;
}

// Gives the first chunk of that type, or null when there is none. The pointer goes into the
// caller's vector, so the vector must be a named one that outlives the pointer and is not changed
// meanwhile.
const Chunk* findChunk(const std::vector<Chunk>& chunks, const std::string& type) {
    for (const Chunk& c : chunks) {
        if (c.type == type) return &c;
    }
    return nullptr;
}

// Samples per pixel. 0 stands for a number that is not a PNG colour type; the sizes worked out
// from it are then 0 as well.
int channelsOf(int colorType) {
    switch (colorType) {
        case 0: return 1;  // grey
        case 2: return 3;  // RGB
        case 3: return 1;  // indexed
        case 4: return 2;  // grey and alpha
        case 6: return 4;  // RGB and alpha
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// What a picture shows at a pixel, whatever its kind.

struct Rgba {
    std::uint8_t r, g, b, a;
    // Alpha counts in the comparison, so two pixels of the same colour but different transparency
    // are a mismatch.
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// int{...} makes the channels print as numbers; a std::uint8_t would be streamed as a character
// and make the failure message unreadable.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << '(' << int{c.r} << ',' << int{c.g} << ',' << int{c.b} << ',' << int{c.a} << ')';
}

// Opaque unless the picture says otherwise. In an indexed picture alpha belongs to the table
// entries and is looked up through the pixel's index; in the other kind there is one alpha value
// per pixel.
Rgba shownAt(const Picture& p, std::size_t i) {
    const RGBColor c = colorAt(p, i);
    std::uint8_t a = 255;
    if (p.indexed) {
        const std::uint8_t index = p.indices[i];
        // The bound covers two cases at once: a picture with no alpha at all, and a stored index
        // that lies beyond the table. Both show as opaque.
        if (index < p.alpha.size()) a = p.alpha[index];
    } else if (!p.alpha.empty()) {
        a = p.alpha[i];
    }
    return {c.red, c.green, c.blue, a};
}

// A decoded picture must hold together: sizes that match its kind, and
// every pixel can be looked at.
void expectWellFormed(const Picture& p) {
    // One factor is widened first so that the product is worked out in std::size_t and does not
    // wrap at 32 bits for a picture with wrong, very large sizes.
    const std::size_t count = std::size_t{p.width} * p.height;
    EXPECT_GT(p.width, 0u);
    EXPECT_GT(p.height, 0u);
    EXPECT_LE(count, kMaxPixels);
    EXPECT_STREQ(p.format, "PNG");
    // The products of bit depth and channel count that PNG allows: 1 to 16 for grey and 1 to 8 for
    // indexed, 24 and 48 for RGB, 16 and 32 for grey with alpha, 32 and 64 for RGBA.
    const unsigned allowed[] = {1, 2, 4, 8, 16, 24, 32, 48, 64};
    EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), p.bitsPerPixel), std::end(allowed))
        << p.bitsPerPixel;
    EXPECT_FALSE(p.pelgenReadsAsIs);
    if (p.indexed) {
        EXPECT_EQ(p.indices.size(), count);
        // The two kinds exclude each other: an indexed picture has table and indices but no
        // colors, and the other kind the reverse. The matching check is in the else branch.
        EXPECT_TRUE(p.colors.empty());
        EXPECT_LE(p.table.size(), 256u);
        // No entry may be out of the indices' reach: at 2 bits the table has 4 entries at most.
        // The other direction is allowed, since indices may point past the table.
        EXPECT_LE(p.table.size(), std::size_t{1} << p.bitsPerPixel);
        // A tRNS chunk shorter than PLTE must already have been filled up, so alpha is either
        // absent or has one value for each table entry.
        EXPECT_TRUE(p.alpha.empty() || p.alpha.size() == p.table.size()) << p.alpha.size();
    } else {
        EXPECT_EQ(p.colors.size(), count);
        EXPECT_TRUE(p.table.empty() && p.indices.empty());
        EXPECT_TRUE(p.alpha.empty() || p.alpha.size() == count) << p.alpha.size();
    }
    // The loop below reads by pixel number, so it must not run on vectors whose sizes have just
    // failed the checks. HasFailure looks at the whole test so far, so an earlier failure also
    // skips the loop.
    if (testing::Test::HasFailure()) return;
    unsigned transparent = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The calls matter more than the sum: transparentAt and colorAt each go over every pixel,
        // so a read outside a vector shows up in a sanitizer or valgrind run.
        transparent += transparentAt(p, i) ? 1u : 0u;
        (void)colorAt(p, i);
    }
    EXPECT_LE(transparent, count);
}

// Uses EXPECT throughout, so one run reports every field that differs. It serves refusals too:
// decodeSoundly compares a refused picture with a default one.
void expectSamePicture(const Picture& got, const Picture& want) {
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.indexed, want.indexed);
    EXPECT_EQ(got.table, want.table);
    EXPECT_EQ(got.indices, want.indices);
    EXPECT_EQ(got.colors, want.colors);
    EXPECT_EQ(got.alpha, want.alpha);
    // Compares the text, not the pointers, and takes two null pointers as equal.
    EXPECT_STREQ(got.format, want.format);
    EXPECT_EQ(got.bitsPerPixel, want.bitsPerPixel);
}

// One reading with all its results: `picture` is compared in full even when `ok` is false, and
// `why` must be empty on success and filled on a refusal, as decodeSoundly checks.
struct Decoded {
    bool ok = false;
    Picture picture;
    std::string why;
};

Decoded decode(const Bytes& file) {
    Decoded d;
    d.picture.width = 12345;  // what a refusal must clear
    d.ok = decodePng(file.data(), file.size(), d.picture, d.why);
    return d;
}

// 8 bits from a sample of this depth: 1, 2 and 4 bits spread over 0..255,
// 16 bits rounded to the nearest.
std::uint8_t to8(unsigned value, int depth) {
    // Adding 32767, half of 65535 rounded down, turns the division into rounding to the nearest:
    // 128 gives 0 and 129 gives 1, though both have a high byte of 0. The largest sum, 65535 * 255
    // + 32767, fits in 32 bits.
    if (depth == 16) return static_cast<std::uint8_t>((value * 255u + 32767u) / 65535u);
    // The divisor is 1, 3, 15 or 255, and each divides 255, so nothing is rounded: a 2-bit 2
    // becomes 2 * 255 / 3 = 170, a 4-bit 1 becomes 17, and 8-bit values stay as they are.
    return static_cast<std::uint8_t>(value * 255u / ((1u << depth) - 1u));
}

// ---------------------------------------------------------------------------
// Pictures written through libpng's writer, from samples given here.

struct PngPlan {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colorType = 0;
    // Bits per sample, not per pixel: RGBA with a depth of 16 has 64 bits per pixel.
    int depth = 8;
    bool interlaced = false;
    std::vector<RGBColor> palette;        // PLTE, for indexed pictures
    std::vector<std::uint8_t> tRNS;       // tRNS of an indexed picture
    // For colour types 0 and 2 only. The types that carry alpha already have a value per pixel,
    // and expectedTruecolour would push a second one.
    std::vector<std::uint16_t> tRNSColor; // tRNS of grey (one value) or RGB (three)
    // Must hold width * height * channels values, each below 2 to the power of depth. packRows
    // reads by position without a check, and a larger value would run into its neighbour's bits.
    std::vector<std::uint16_t> samples;   // every pixel's samples as stored, top row first
    // The zlib level handed to libpng, from 0 for none to 9 for the smallest output.
    int compression = 6;
    bool unfiltered = false;  // every row filter type 0, which is quicker to write
    std::string comment;      // written compressed, in a zTXt chunk, when not empty
};

// Everything libpng's writer needs, as plain data: the function that holds
// the setjmp keeps no C++ object alive across it.
struct WriteJob {
    // The pointers in here are borrowed from writePngRows's locals and from the plan, which stay
    // alive for the whole of writeWithLibpng. Nothing in this struct frees them.
    std::uint32_t width, height;
    int depth, colorType, interlace, compression, unfiltered;
    const png_color* palette;
    int paletteSize;
    const png_byte* tRNS;
    int tRNSCount;
    int hasTRNSColor;
    png_color_16 tRNSColor;
    // One pointer per row, height of them. Several may point to the same buffer, which
    // writeBlankPng makes use of.
    const png_byte* const* rows;
    const char* comment;
    std::size_t commentLength;
    // The vector belongs to the caller, so it is still there and still freed in the usual way
    // after an error has jumped out of libpng.
    Bytes* out;
    // Filled by writeFailed and read by writePngRows once the writer has returned. The job starts
    // zeroed, so this is an empty string when a failure came without a message.
    char error[200];
};

// libpng calls this many times with pieces of the file, in order, so each one is appended. The job
// is the pointer that png_set_write_fn was given.
void appendOutput(png_structp png, png_bytep data, png_size_t length) {
    Bytes* out = static_cast<WriteJob*>(png_get_io_ptr(png))->out;
    out->insert(out->end(), data, data + length);
}

// The output goes to memory, so there is nothing to flush. It has to be passed all the same: given
// a null flush function, libpng uses its own, which takes the pointer for a FILE.
void flushNothing(png_structp) {}

// libpng needs its error handler not to return, hence the jump, which lands at the setjmp in
// writeWithLibpng. The message is copied first, cut to 199 characters, and goes through "%s" so
// that a percent sign in it has no effect.
void writeFailed(png_structp png, png_const_charp message) {
    WriteJob* job = static_cast<WriteJob*>(png_get_error_ptr(png));
    std::snprintf(job->error, sizeof job->error, "%s", message);
    png_longjmp(png, 1);
}

// Drops libpng's warnings, which its default handler would print to stderr in the middle of the
// test output.
void writeWarned(png_structp, png_const_charp) {}

// Returns false on any failure, with the reason in job->error if libpng gave one; job->out may
// then hold the start of a file. Both libpng structures are released on each way out once they
// exist.
bool writeWithLibpng(WriteJob* job) {
    // The job is passed as the error pointer here, and again as the output pointer below, so
    // writeFailed can reach it from the first call on.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, writeFailed, writeWarned);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Returns 0 when first called, and 1 when writeFailed jumps back. png and info are set before
    // this point and not changed after it until they are destroyed, so both still have their
    // values for the clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Must come before anything is written: png_write_info below already sends bytes to
    // appendOutput.
    png_set_write_fn(png, job, appendOutput, flushNothing);
    // Indices beyond PLTE are written as given.
    png_set_check_for_invalid_index(png, 0);
    png_set_compression_level(png, job->compression);
    // Without this libpng chooses a filter for each row, which costs time on a large picture.
    if (job->unfiltered != 0) png_set_filter(png, 0, PNG_FILTER_NONE);
    // The header goes in before the palette, because libpng checks the number of PLTE entries
    // against the colour type and depth already held in info.
    png_set_IHDR(png, info, job->width, job->height, job->depth, job->colorType, job->interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job->paletteSize > 0) png_set_PLTE(png, info, job->palette, job->paletteSize);
    if (job->tRNSCount > 0 || job->hasTRNSColor != 0) {
        // An indexed picture hands over the array and its count, a grey or RGB one the single
        // colour; the part that does not apply goes in as a count of 0 or a null pointer.
        png_set_tRNS(png, info, job->tRNS, job->tRNSCount, job->hasTRNSColor != 0 ? &job->tRNSColor : nullptr);
    }
    // Set before png_write_info, so the chunk is written ahead of the pixel data. The const_casts
    // are there because png_text has plain char pointers; libpng only reads the text.
    if (job->commentLength > 0) {
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_zTXt;
        text.key = const_cast<png_charp>("Comment");
        text.text = const_cast<png_charp>(job->comment);
        text.text_length = job->commentLength;
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    // 7 for an interlaced picture, else 1. It must be asked before the first row is written, as it
    // also tells libpng to do the interlacing itself.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass gets every row whole, and libpng picks out the pixels that belong to the pass.
        // Seven passes over the same rows are thus right, though it looks like writing the picture
        // seven times.
        for (png_uint_32 y = 0; y < job->height; ++y) png_write_row(png, job->rows[y]);
    }
    // Finishes the compressed data and writes IEND. The file is not complete before this, even
    // when all rows are in.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Rows packed as a PNG stores them: sub-byte samples from the high bits,
// 16-bit samples high byte first.
std::vector<Bytes> packRows(const PngPlan& plan) {
    const auto channels = static_cast<std::size_t>(channelsOf(plan.colorType));
    std::vector<Bytes> rows(plan.height);
    for (std::uint32_t y = 0; y < plan.height; ++y) {
        Bytes& row = rows[y];
        // Counts the bits used in this row and starts again at 0 for the next one, since a PNG row
        // begins on a whole byte.
        unsigned bits = 0;
        for (std::size_t s = 0; s < plan.width * channels; ++s) {
            const std::uint16_t v = plan.samples[(std::size_t{y} * plan.width * channels) + s];
            if (plan.depth == 16) {
                row.push_back(static_cast<std::uint8_t>(v >> 8));
                row.push_back(static_cast<std::uint8_t>(v));
            } else if (plan.depth == 8) {
                row.push_back(static_cast<std::uint8_t>(v));
            } else {
                // A new zero byte when the last one is full, or at the row's start. Bits never
                // filled stay 0: 13 one-bit samples take 2 bytes, the second with 3 unused low
                // bits.
                if (bits % 8 == 0) row.push_back(0);
                // Places the first sample in the highest bits. At depth 2 the shifts run 6, 4, 2,
                // 0, so samples 1, 2, 3 become 0x40 | 0x20 | 0x0C = 0x6C.
                const unsigned shift = 8 - static_cast<unsigned>(plan.depth) - bits % 8;
                row.back() = static_cast<std::uint8_t>(row.back() | (v << shift));
                bits += static_cast<unsigned>(plan.depth);
            }
        }
    }
    return rows;
}

// The plan's picture with these rows (its samples unused).
Bytes writePngRows(const PngPlan& plan, const std::vector<const png_byte*>& rowPointers) {
    // Copied into libpng's own colour type. The vector must outlive writeWithLibpng, because the
    // job holds only its data pointer.
    std::vector<png_color> palette;
    for (const RGBColor& c : plan.palette) palette.push_back({c.red, c.green, c.blue});
    Bytes out;
    // The braces zero every field, so hasTRNSColor is 0 and error is empty unless something sets
    // them.
    WriteJob job{};
    job.width = plan.width;
    job.height = plan.height;
    job.depth = plan.depth;
    job.colorType = plan.colorType;
    job.interlace = plan.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    job.compression = plan.compression;
    job.unfiltered = plan.unfiltered ? 1 : 0;
    job.palette = palette.data();
    job.paletteSize = static_cast<int>(palette.size());
    job.tRNS = plan.tRNS.data();
    job.tRNSCount = static_cast<int>(plan.tRNS.size());
    if (!plan.tRNSColor.empty()) {
        job.hasTRNSColor = 1;
        // The count decides which fields are filled: one value means grey, and any other count is
        // read as three, red, green and blue.
        if (plan.tRNSColor.size() == 1) {
            job.tRNSColor.gray = plan.tRNSColor[0];
        } else {
            job.tRNSColor.red = plan.tRNSColor[0];
            job.tRNSColor.green = plan.tRNSColor[1];
            job.tRNSColor.blue = plan.tRNSColor[2];
        }
    }
    job.rows = rowPointers.data();
    job.comment = plan.comment.c_str();
    job.commentLength = plan.comment.size();
    job.out = &out;
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. The test goes
    // on with whatever was written, and libpng's message stands in the report beside any decoding
    // failure that follows.
    const bool written = writeWithLibpng(&job);
    EXPECT_TRUE(written) << "libpng's writer: " << job.error;
    return out;
}

// `rows` owns the bytes and stays unchanged while rowPointers points into it; both live until
// writePngRows has returned the finished file.
Bytes writePng(const PngPlan& plan) {
    const std::vector<Bytes> rows = packRows(plan);
    std::vector<const png_byte*> rowPointers;
    for (const Bytes& row : rows) rowPointers.push_back(row.data());
    return writePngRows(plan, rowPointers);
}

// The plan's size and kind, every sample 0.
Bytes writeBlankPng(const PngPlan& plan) {
    // Two bytes per sample, which is what 16 bits need and more than enough for the smaller
    // depths. A 4096-pixel RGBA row comes to 4096 * 4 * 2 = 32768 bytes.
    const Bytes row(std::size_t{plan.width} * static_cast<std::size_t>(channelsOf(plan.colorType)) * 2, 0);
    // Every row pointer leads to the same zero buffer, so 4096 rows of RGBA16 cost 32 KiB here and
    // not 128 MiB.
    return writePngRows(plan, std::vector<const png_byte*>(plan.height, row.data()));
}

// Samples that run through every value of the depth, differently in each
// channel.
std::vector<std::uint16_t> sweep(const PngPlan& plan, std::uint32_t seed) {
    const std::uint32_t values = plan.depth == 16 ? 65536u : 1u << plan.depth;
    const auto channels = static_cast<std::uint32_t>(channelsOf(plan.colorType));
    std::vector<std::uint16_t> samples;
    for (std::uint32_t y = 0; y < plan.height; ++y) {
        for (std::uint32_t x = 0; x < plan.width; ++x) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                // All steps are odd and the number of values is a power of two, so a channel comes
                // back to a value only after it has gone through all the others. Different steps
                // keep the channels from moving together.
                const std::uint32_t step = plan.depth == 16 ? 4099u + 1000u * c : 1u + 2u * c;
                // c * 7 also starts the channels apart, so red and blue swapped would show. The
                // sum may wrap at 32 bits without harm, since `values` divides 2^32.
                samples.push_back(static_cast<std::uint16_t>((seed + (y * plan.width + x) * step + c * 7u) % values));
            }
        }
    }
    return samples;
}

// What a truecolour plan must decode to, worked out from its samples.
Picture expectedTruecolour(const PngPlan& plan) {
    Picture p;
    p.width = plan.width;
    p.height = plan.height;
    p.format = "PNG";
    // Depth times channels: 16-bit RGBA gives 64, 1-bit grey gives 1.
    p.bitsPerPixel = static_cast<unsigned>(plan.depth * channelsOf(plan.colorType));
    const auto channels = static_cast<std::size_t>(channelsOf(plan.colorType));
    const bool grey = plan.colorType == 0 || plan.colorType == 4;
    const bool alpha = plan.colorType == 4 || plan.colorType == 6;
    for (std::size_t i = 0; i < std::size_t{plan.width} * plan.height; ++i) {
        // The samples of pixel i start here, with its channels side by side: for RGBA, pixel 2
        // begins at sample 8.
        const std::uint16_t* s = plan.samples.data() + i * channels;
        const std::uint8_t r = to8(s[0], plan.depth);
        // Only the chosen side is evaluated. For grey, s[1] would belong to the next pixel, and
        // for the last pixel it would lie beyond the samples.
        p.colors.push_back(grey ? RGBColor{r, r, r} : RGBColor{r, to8(s[1], plan.depth), to8(s[2], plan.depth)});
        // Alpha is the last channel: s[1] for grey with alpha, s[3] for RGBA.
        if (alpha) p.alpha.push_back(to8(s[channels - 1], plan.depth));
        // The match is made on the samples as stored, before any reduction to 8 bits: 12336 and
        // 12337 both become 48, yet only the one named in tRNS is transparent.
        if (!plan.tRNSColor.empty()) {
            const bool match = grey ? s[0] == plan.tRNSColor[0]
                                    : s[0] == plan.tRNSColor[0] && s[1] == plan.tRNSColor[1] && s[2] == plan.tRNSColor[2];
            p.alpha.push_back(match ? 0 : 255);
        }
    }
    return p;
}

Picture expectedIndexed(const PngPlan& plan) {
    Picture p;
    p.width = plan.width;
    p.height = plan.height;
    p.format = "PNG";
    p.bitsPerPixel = static_cast<unsigned>(plan.depth);
    p.indexed = true;
    p.table = plan.palette;
    // Each 16-bit sample is narrowed to 8 bits, which loses nothing because indices are at most 8
    // bits deep. Indices beyond the palette are copied like the others.
    p.indices.assign(plan.samples.begin(), plan.samples.end());
    if (!plan.tRNS.empty()) {
        p.alpha = plan.tRNS;
        // Entries that tRNS does not reach are opaque: tRNS {0, 128} with four palette entries
        // gives {0, 128, 255, 255}. The max keeps resize from ever cutting tRNS. With no tRNS at
        // all, alpha stays empty.
        p.alpha.resize(std::max(plan.tRNS.size(), plan.palette.size()), 255);
    }
    return p;
}

const char* colorTypeName(int colorType) {
    switch (colorType) {
        case 0: return "grey";
        case 2: return "RGB";
        case 3: return "indexed";
        case 4: return "grey+alpha";
        case 6: return "RGBA";
        default: return "?";
    }
}

// Serves only the failure traces; no check depends on the wording.
std::string describe(const PngPlan& plan) {
    std::string s = std::string(colorTypeName(plan.colorType)) + " " + std::to_string(plan.depth) + "-bit " +
                    std::to_string(plan.width) + "x" + std::to_string(plan.height);
    if (plan.interlaced) s += " interlaced";
    if (!plan.tRNSColor.empty()) s += " with a tRNS colour";
    if (!plan.tRNS.empty()) s += " with tRNS of " + std::to_string(plan.tRNS.size());
    return s;
}

// A palette of distinct colours in a shuffled order.
std::vector<RGBColor> shuffledPalette(std::size_t size, std::mt19937& random) {
    std::vector<RGBColor> palette;
    // For up to 256 entries green, 255 - i, differs in each one, which alone makes the colours
    // distinct. A wrong or reordered entry is then seen as a wrong colour.
    for (std::size_t i = 0; i < size; ++i) {
        palette.push_back({static_cast<std::uint8_t>(i * 7 + 3), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>((i * 97) % 256)});
    }
    // The shuffle breaks the regular order, so a reader that sorted the table would be caught.
    // Expected pictures are built from this same palette, so the order the shuffle gives does not
    // matter.
    std::shuffle(palette.begin(), palette.end(), random);
    return palette;
}

#endif  // PELGEN_TEST_HAVE_PNG

// ---------------------------------------------------------------------------

TEST(PngBuild, SupportIsWhatTheBuildHas) {
    // A file that starts like a PNG: without libpng it is named, not read.
    const Bytes file = assemble({{"IHDR", ihdrData(1, 1, 8, 0)}, {"IEND", {}}});
    Picture picture;
    // A value to be cleared: the check at the end sees whether a refusal really empties the
    // picture, in both kinds of build.
    picture.width = 3;
    std::string why;
#ifdef PELGEN_TEST_HAVE_PNG
    EXPECT_TRUE(pngSupported());
    // png_get_libpng_ver does not look at its argument, so null will do; it reports the library in
    // use at run time.
    EXPECT_STREQ(pngLibraryVersion(), png_get_libpng_ver(nullptr));
    // The header is valid but there is no IDAT, so a build with libpng must refuse the file too,
    // only for another reason.
    EXPECT_FALSE(decodePng(file.data(), file.size(), picture, why));
    EXPECT_NE(why, "is a PNG file; this build of pelgen-palette reads no PNG");
#else
    EXPECT_FALSE(pngSupported());
    EXPECT_STREQ(pngLibraryVersion(), "");
    // The PNG reader and the general entry point must give the same wording, so a user is told the
    // same whichever way the file came in.
    EXPECT_FALSE(decodePng(file.data(), file.size(), picture, why));
    EXPECT_EQ(why, "is a PNG file; this build of pelgen-palette reads no PNG");
    EXPECT_FALSE(decodePicture(file.data(), file.size(), picture, why));
    EXPECT_EQ(why, "is a PNG file; this build of pelgen-palette reads no PNG");
#endif
    EXPECT_EQ(picture.width, 0u) << "a refusal leaves an empty picture";
}

#ifdef PELGEN_TEST_HAVE_PNG

TEST(PngWritten, EveryColourTypeDepthAndInterlacing) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    struct Kind {
        int colorType;
        int depth;
    };
    // Each pair of colour type and depth that PNG allows except the indexed ones, which
    // IndexedTableAndIndicesAsStored covers with their palettes.
    const Kind kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {4, 8}, {4, 16},
                          {2, 8}, {2, 16}, {6, 8}, {6, 16}};
    // Odd sizes, and sizes where some of the seven passes are empty.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{13, 11}, {1, 1}, {1, 9}, {9, 1}, {2, 3}, {64, 3}};
    int files = 0;
    for (const Kind& kind : kinds) {
        for (const auto& [width, height] : sizes) {
            // Both ways of storing must decode to the same picture: expectedTruecolour takes no
            // notice of plan.interlaced.
            for (const bool interlaced : {false, true}) {
                PngPlan plan;
                plan.width = width;
                plan.height = height;
                plan.colorType = kind.colorType;
                plan.depth = kind.depth;
                plan.interlaced = interlaced;
                // colorType, depth and both sizes must be set before this, as sweep reads them.
                // The seed differs with the size: 13 by 11 starts at 50, 1 by 1 at 4.
                plan.samples = sweep(plan, width * 3 + height);
                SCOPED_TRACE(describe(plan));
                const Decoded d = decode(writePng(plan));
                // Stops the test at the first refusal, since comparing an empty picture would only
                // add noise; the trace above names the plan.
                ASSERT_TRUE(d.ok) << d.why;
                expectSamePicture(d.picture, expectedTruecolour(plan));
                ++files;
            }
        }
    }
    // 132 files. Guards against a table or loop being shortened without anyone noticing.
    EXPECT_EQ(files, 11 * 6 * 2);
}

TEST(PngWritten, SixteenBitsRoundToTheNearestEightBitValue) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    // Every 16-bit value once: 256 by 256 grey.
    PngPlan plan;
    plan.width = 256;
    plan.height = 256;
    plan.colorType = 0;
    plan.depth = 16;
    plan.samples.resize(65536);
    // Pixel v holds the value v, from 0 to 65535, so the position in the decoded picture is also
    // the value that was stored there.
    std::iota(plan.samples.begin(), plan.samples.end(), std::uint16_t{0});
    const Decoded d = decode(writePng(plan));
    ASSERT_TRUE(d.ok) << d.why;
    ASSERT_EQ(d.picture.colors.size(), 65536u);
    int notTheHighByte = 0;
    for (unsigned v = 0; v < 65536; ++v) {
        const RGBColor c = d.picture.colors[v];
        // Written out here instead of calling to8, so the formula that the other expectations lean
        // on is checked separately.
        ASSERT_EQ(c.red, (v * 255 + 32767) / 65535) << v;
        ASSERT_TRUE(c.red == c.green && c.green == c.blue) << v;
        // Counts where rounding and v >> 8 part ways, as at 129, which rounds to 1 with a high
        // byte of 0. If the count were small, the test could not tell the two methods apart.
        notTheHighByte += c.red != v >> 8 ? 1 : 0;
    }
    EXPECT_GT(notTheHighByte, 10000) << "these values tell rounding from taking the high byte";
}

TEST(PngWritten, TransparentColourOfGreyAndRgbAtEveryDepth) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    struct Case {
        int colorType;
        int depth;
        bool interlaced;
    };
    // Only grey and RGB: PNG does not allow tRNS beside an alpha channel, and in an indexed
    // picture it means something else.
    const Case cases[] = {{0, 1, false}, {0, 2, false}, {0, 4, true}, {0, 8, false}, {0, 16, false},
                          {0, 16, true}, {2, 8, false}, {2, 8, true}, {2, 16, false}, {2, 16, true}};
    for (const Case& c : cases) {
        PngPlan plan;
        plan.width = 11;
        plan.height = 7;
        plan.colorType = c.colorType;
        plan.depth = c.depth;
        plan.interlaced = c.interlaced;
        plan.samples = sweep(plan, 5);
        const auto channels = static_cast<std::size_t>(channelsOf(c.colorType));
        // The transparent colour is pixel 3's, and pixel 9 has it too. At 16
        // bits pixel 3's samples are exact 8-bit values (v * 257) and pixel
        // 4's one more: the same 8-bit colour, which must stay opaque.
        for (std::size_t k = 0; k < channels; ++k) {
            if (c.depth == 16) {
                // With seed 5, pixel 3's first sample is 5 + 3 * 4099 = 12302, whose high byte is
                // 48; pixel 3 becomes 48 * 257 = 12336 and pixel 4 becomes 12337, both 48 at 8
                // bits. The high byte must stay below 255, or the added one would wrap to 0.
                const auto high = static_cast<std::uint16_t>(plan.samples[3 * channels + k] >> 8);
                plan.samples[3 * channels + k] = static_cast<std::uint16_t>(high * 257);
                plan.samples[4 * channels + k] = static_cast<std::uint16_t>(high * 257 + 1);
            }
            // After the change above, so that pixel 9 gets pixel 3's final samples. The two must
            // match in every channel to be transparent together.
            plan.samples[9 * channels + k] = plan.samples[3 * channels + k];
        }
        // Taken only now, once pixel 3 is settled: one value for grey, three for RGB.
        plan.tRNSColor.assign(plan.samples.begin() + 3 * static_cast<std::ptrdiff_t>(channels),
                              plan.samples.begin() + 4 * static_cast<std::ptrdiff_t>(channels));
        SCOPED_TRACE(describe(plan));
        const Picture want = expectedTruecolour(plan);
        // Checks the test's own data: at 1 bit about half the pixels match, and a picture clear
        // all over would hide a reader that made everything transparent.
        ASSERT_LT(std::count(want.alpha.begin(), want.alpha.end(), 0), static_cast<std::ptrdiff_t>(want.alpha.size()))
            << "some pixels must stay opaque";
        const Decoded d = decode(writePng(plan));
        ASSERT_TRUE(d.ok) << d.why;
        expectSamePicture(d.picture, want);
        // An ASSERT, because the lines below read alpha[3] and alpha[9] directly.
        ASSERT_EQ(d.picture.alpha.size(), std::size_t{plan.width} * plan.height);
        EXPECT_EQ(d.picture.alpha[3], 0);
        EXPECT_EQ(d.picture.alpha[9], 0);
        EXPECT_TRUE(transparentAt(d.picture, 3));
        if (c.depth == 16) {
            EXPECT_EQ(d.picture.colors[4], d.picture.colors[3]);
            EXPECT_EQ(d.picture.alpha[4], 255) << "only the exact 16-bit colour is transparent";
        }
    }
}

TEST(PngWritten, IndexedTableAndIndicesAsStored) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    // A fixed seed, so every run draws the same numbers and a failure can be repeated.
    std::mt19937 random(2024);
    struct Case {
        int depth;
        std::size_t paletteSize;
        std::size_t tRNSSize;  // 0: none
        bool interlaced;
        std::uint32_t width, height;
    };
    // The cases mix full and partly filled palettes, no tRNS, one shorter than the palette and one
    // as long, and widths that do not end on a whole byte, such as 13 pixels of 1 bit.
    const Case cases[] = {
        {1, 2, 0, false, 13, 5},   {1, 2, 1, true, 13, 5},   {2, 4, 0, false, 7, 3},  {2, 3, 2, true, 9, 9},
        {4, 16, 5, false, 17, 3},  {4, 11, 11, true, 5, 8},  {8, 256, 0, false, 16, 16}, {8, 256, 256, true, 17, 16},
        {8, 200, 37, false, 33, 7}, {8, 1, 1, false, 1, 1}, {4, 16, 16, false, 1, 9}, {2, 4, 4, true, 3, 1},
    };
    for (const Case& c : cases) {
        PngPlan plan;
        plan.width = c.width;
        plan.height = c.height;
        plan.colorType = 3;
        plan.depth = c.depth;
        plan.interlaced = c.interlaced;
        plan.palette = shuffledPalette(c.paletteSize, random);
        // Values that change from entry to entry, 1, 54, 107 and so on, so an alpha value given to
        // the wrong entry does not go unseen.
        for (std::size_t i = 0; i < c.tRNSSize; ++i) plan.tRNS.push_back(static_cast<std::uint8_t>((i * 53 + 1) % 256));
        // Every entry used, in a scrambled order.
        for (std::uint32_t i = 0; i < c.width * c.height; ++i) {
            // The remainder keeps every index inside the palette: pixel 4 with four entries gives
            // (28 + 1) % 4 = 1. Indices outside are left to IndicesBeyondThePaletteAreKept.
            plan.samples.push_back(static_cast<std::uint16_t>((i * 7 + i / 3) % c.paletteSize));
        }
        SCOPED_TRACE(describe(plan));
        const Decoded d = decode(writePng(plan));
        ASSERT_TRUE(d.ok) << d.why;
        expectSamePicture(d.picture, expectedIndexed(plan));
        expectWellFormed(d.picture);
    }
}

TEST(PngWritten, IndicesBeyondThePaletteAreKept) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    // libpng can take such an index for an error ("palette index exceeding
    // num_palette"); pelgen reads it as stored, for the commands to name.
    struct Case {
        int depth;
        std::size_t paletteSize;
        std::size_t tRNSSize;
        bool interlaced;
    };
    // Each palette is smaller than 2 to the power of its depth, so there are index values with no
    // entry: at 4 bits with 3 entries, 3 to 15.
    const Case cases[] = {{1, 1, 0, false}, {2, 2, 1, false}, {4, 3, 2, true}, {8, 5, 0, false}, {8, 5, 5, true}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        PngPlan plan;
        plan.width = 16;
        plan.height = 16;
        plan.colorType = 3;
        plan.depth = c.depth;
        plan.interlaced = c.interlaced;
        plan.palette = shuffledPalette(c.paletteSize, random);
        // Every tRNS entry is fully transparent. An index past the palette that wrongly took its
        // alpha from the table would therefore show up as clear in the loop below.
        plan.tRNS.assign(c.tRNSSize, 0);
        const unsigned values = 1u << c.depth;
        // 31 is odd, so the 256 pixels hit each value of the depth equally often: once each at 8
        // bits, where 251 of them lie beyond the 5 entries.
        for (unsigned i = 0; i < 256; ++i) plan.samples.push_back(static_cast<std::uint16_t>((i * 31) % values));
        SCOPED_TRACE(describe(plan));
        const Decoded d = decode(writePng(plan));
        ASSERT_TRUE(d.ok) << d.why;
        expectSamePicture(d.picture, expectedIndexed(plan));
        expectWellFormed(d.picture);
        const auto beyond = std::count_if(d.picture.indices.begin(), d.picture.indices.end(),
                                          [&](std::uint8_t i) { return i >= c.paletteSize; });
        EXPECT_GT(beyond, 0);
        for (std::size_t i = 0; i < d.picture.indices.size(); ++i) {
            if (d.picture.indices[i] < c.paletteSize) continue;
            // An index with no entry shows as opaque black. The parentheses round RGBColor{0, 0,
            // 0} keep the macro from taking its commas for argument separators.
            EXPECT_EQ(colorAt(d.picture, i), (RGBColor{0, 0, 0}));
            EXPECT_FALSE(transparentAt(d.picture, i));
        }
    }
}

TEST(PngWritten, ReadThroughTheFormatSwitch) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    PngPlan plan;
    plan.width = 5;
    plan.height = 4;
    plan.colorType = 6;
    plan.depth = 8;
    plan.samples = sweep(plan, 1);
    // Goes through decodePicture, which has only the bytes to choose a reader by; no file name or
    // format is passed in.
    const Bytes file = writePng(plan);
    Picture picture;
    std::string why;
    ASSERT_TRUE(decodePicture(file.data(), file.size(), picture, why)) << why;
    expectSamePicture(picture, expectedTruecolour(plan));
}

// ---------------------------------------------------------------------------
// Real encoders: ImageMagick and netpbm.

const std::string kImageMagick = PELGEN_IMAGEMAGICK;
// The build supplies the program's path. The encoder test makes sure that it is not empty before
// it tries to run anything.
const std::string kPnmToPng = PELGEN_PNMTOPNG;

std::string sizeText(std::uint32_t w, std::uint32_t h) { return std::to_string(w) + " " + std::to_string(h); }

// Netpbm sources, one sample a channel: 8-bit, or 16-bit high byte first.
Bytes netpbm(const std::string& header, std::uint32_t maxval, const std::vector<std::uint16_t>& samples) {
    Bytes out(header.begin(), header.end());
    for (const std::uint16_t v : samples) {
        // Netpbm's own rule: a maxval above 255 means two bytes per sample, high byte first,
        // otherwise one.
        if (maxval > 255) out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    (void)maxval;
    return out;
}

// Nothing is stored: every sample is a function of its position. The PPM, PAM and PGM files of one
// size therefore agree with each other, and alpha taken from a PGM fits the colours of the
// matching PPM.
struct Source {
    std::uint32_t width, height;
    // Channel c (red, green, blue, alpha) of pixel (x, y), at 16 bits.
    std::uint16_t at(std::uint32_t x, std::uint32_t y, unsigned c) const {
        const std::uint32_t i = y * width + x;
        // Setting the lowest bit of both bytes keeps alpha at 257 or more, which is still 1 at 8
        // bits. Partial alpha thus never becomes fully clear; clear() is what provides that.
        if (c == 3) return static_cast<std::uint16_t>(((i * 40503u) % 65536u) | 0x0101u);
        // Each channel has its own step and start, and x ^ y breaks up the straight runs. Pixel
        // (0, 0) has 0, 777 and 1554.
        return static_cast<std::uint16_t>((i * (4099u + 1500u * c) + c * 777u + (x ^ y) * 31u) % 65536u);
    }
    // Binary transparency: every third pixel clear.
    bool clear(std::uint32_t x, std::uint32_t y) const { return (x + 2 * y) % 3 == 0; }

    // Colour only, three samples a pixel in rows from the top. Uses the same at() and scale() as
    // pam, so both hold the same colours.
    Bytes ppm(std::uint32_t maxval) const {
        std::vector<std::uint16_t> s;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                for (unsigned c = 0; c < 3; ++c) s.push_back(scale(at(x, y, c), maxval));
        return netpbm("P6\n" + sizeText(width, height) + "\n" + std::to_string(maxval) + "\n", maxval, s);
    }
    // Alpha: partial values, or binary (0 or full).
    Bytes alphaPgm(std::uint32_t maxval, bool binary) const {
        // The binary form writes exactly 0 or maxval, so it can be stored as transparent or opaque
        // with nothing in between.
        std::vector<std::uint16_t> s;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                s.push_back(binary ? static_cast<std::uint16_t>(clear(x, y) ? 0 : maxval) : scale(at(x, y, 3), maxval));
        return netpbm("P5\n" + sizeText(width, height) + "\n" + std::to_string(maxval) + "\n", maxval, s);
    }
    // Uses the green channel's values. A maxval of 1, 3 or 15 gives samples that fit in 1, 2 or 4
    // bits.
    Bytes greyPgm(std::uint32_t maxval) const {
        std::vector<std::uint16_t> s;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) s.push_back(scale(at(x, y, 1), maxval));
        return netpbm("P5\n" + sizeText(width, height) + "\n" + std::to_string(maxval) + "\n", maxval, s);
    }
    // Colours as in ppm and alpha as in alphaPgm, four samples side by side for each pixel,
    // because ImageMagick takes both from this single file.
    Bytes pam(std::uint32_t maxval, bool binary) const {
        std::vector<std::uint16_t> s;
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                for (unsigned c = 0; c < 3; ++c) s.push_back(scale(at(x, y, c), maxval));
                s.push_back(binary ? static_cast<std::uint16_t>(clear(x, y) ? 0 : maxval) : scale(at(x, y, 3), maxval));
            }
        }
        return netpbm("P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                          "\nDEPTH 4\nMAXVAL " + std::to_string(maxval) + "\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                      maxval, s);
    }
    static std::uint16_t scale(std::uint16_t v16, std::uint32_t maxval) {
        // Rounds to the nearest: 21845 at maxval 3 gives 1. With maxval 65535 the value comes out
        // unchanged, and even the largest sum, 65535 * 65535 + 32767, still fits in 32 unsigned
        // bits.
        return static_cast<std::uint16_t>((v16 * maxval + 32767u) / 65535u);
    }
};

// An encoder's command line together with what its output has to look like. The expectations are
// checked on the chunks before the reader is judged, so an encoder that chose another form is not
// mistaken for a reading fault.
struct Variant {
    const char* label;
    bool netpbmTool;                 // pnmtopng, else ImageMagick
    std::vector<std::string> args;   // the source's name is put in for "{ppm8}" and the like
    int colorType;                   // what the file must be
    // Bits per sample; 0 leaves the choice to the encoder and skips the check, as for palettes,
    // where the depth depends on the number of colours.
    int depth;
    bool interlaced;
    bool tRNS;                       // whether it must have a tRNS chunk
};

class PngEncoders : public ::testing::Test {
protected:
    // A program that fails is reported with its error output, but the result still goes back to
    // the caller, whose own ASSERTs on the output decide whether to go on.
    RunResult must(const std::string& program, const std::vector<std::string>& args) {
        RunResult r = runProgram(program, args, {dir.path()});
        EXPECT_EQ(r.status, 0) << program << ": " << r.err;
        return r;
    }
    // The names written here are the ones that variants() puts in braces, so a file renamed in one
    // place must be renamed in the other. The second size overwrites the files of the first.
    void writeSources(const Source& s) {
        writeFile(dir.file("rgb8.ppm"), s.ppm(255));
        writeFile(dir.file("rgb16.ppm"), s.ppm(65535));
        writeFile(dir.file("alpha8.pgm"), s.alphaPgm(255, false));
        writeFile(dir.file("alpha16.pgm"), s.alphaPgm(65535, false));
        writeFile(dir.file("clear8.pgm"), s.alphaPgm(255, true));
        writeFile(dir.file("clear16.pgm"), s.alphaPgm(65535, true));
        // The maxval becomes part of the name: grey3.pgm holds samples 0 to 3 and is what the
        // 2-bit grey case of pnmtopng reads.
        for (const std::uint32_t maxval : {1u, 3u, 15u, 255u, 65535u}) {
            writeFile(dir.file("grey" + std::to_string(maxval) + ".pgm"), s.greyPgm(maxval));
        }
        writeFile(dir.file("rgba8.pam"), s.pam(255, false));
        writeFile(dir.file("rgba16.pam"), s.pam(65535, false));
        writeFile(dir.file("clear8.pam"), s.pam(255, true));
        writeFile(dir.file("clear16.pam"), s.pam(65535, true));
    }
    // The colour of pixel (0, 0) of the 8-bit and 16-bit sources, for -transparent.
    static std::string firstColour(const Source& s, bool sixteen) {
        char text[40];
        if (sixteen) {
            // The samples of pixel (0, 0) are 0, 777 and 1554, so this gives rgb:0000/0309/0612.
            std::snprintf(text, sizeof text, "rgb:%04x/%04x/%04x", s.at(0, 0, 0), s.at(0, 0, 1), s.at(0, 0, 2));
        } else {
            // Scaled just as ppm does it, which gives rgb:00/03/06. If the rounding differed, the
            // colour could miss the pixel in the file and nothing would become transparent.
            std::snprintf(text, sizeof text, "rgb:%02x/%02x/%02x", Source::scale(s.at(0, 0, 0), 255),
                          Source::scale(s.at(0, 0, 1), 255), Source::scale(s.at(0, 0, 2), 255));
        }
        return text;
    }

    TempDir dir;
};

// The two colours come from firstColour and are used only in pnmtopng's -transparent cases; the
// rest of the table is the same for every source.
std::vector<Variant> variants(const std::string& clear8, const std::string& clear16) {
    const std::string im = "ImageMagick ";
    // A name in braces stands for a source file and must end its argument. ImageMagick's cases
    // name out.png as their output, with a prefix such as PNG8: that sets the form; pnmtopng's
    // name none, because it writes to its standard output.
    return {
        {"PNG8 opaque", false, {"{rgb8.ppm}", "PNG8:out.png"}, 3, 0, false, false},
        {"PNG8 with transparency", false, {"{clear8.pam}", "PNG8:out.png"}, 3, 0, false, true},
        {"PNG8 interlaced", false, {"{clear8.pam}", "-interlace", "PNG", "PNG8:out.png"}, 3, 0, true, true},
        {"PNG24", false, {"{rgb8.ppm}", "PNG24:out.png"}, 2, 8, false, false},
        {"PNG24 with a transparent colour", false, {"{clear8.pam}", "PNG24:out.png"}, 2, 8, false, true},
        {"PNG24 interlaced", false, {"{rgb8.ppm}", "-interlace", "PNG", "PNG24:out.png"}, 2, 8, true, false},
        {"PNG32", false, {"{rgba8.pam}", "PNG32:out.png"}, 6, 8, false, false},
        {"PNG32 interlaced", false, {"{rgba8.pam}", "-interlace", "PNG", "PNG32:out.png"}, 6, 8, true, false},
        {"PNG48", false, {"{rgb16.ppm}", "PNG48:out.png"}, 2, 16, false, false},
        {"PNG48 with a transparent colour", false, {"{clear16.pam}", "PNG48:out.png"}, 2, 16, false, true},
        {"PNG64", false, {"{rgba16.pam}", "PNG64:out.png"}, 6, 16, false, false},
        {"PNG64 interlaced", false, {"{rgba16.pam}", "-interlace", "PNG", "PNG64:out.png"}, 6, 16, true, false},
        {"grey 1-bit", false, {"{rgb8.ppm}", "-colorspace", "Gray", "-depth", "1", "PNG:out.png"}, 0, 1, false, false},
        {"grey 2-bit", false, {"{rgb8.ppm}", "-colorspace", "Gray", "-depth", "2", "PNG:out.png"}, 0, 2, false, false},
        {"grey 4-bit", false, {"{rgb8.ppm}", "-colorspace", "Gray", "-depth", "4", "PNG:out.png"}, 0, 4, false, false},
        {"grey 8-bit", false, {"{rgb8.ppm}", "-colorspace", "Gray", "-depth", "8", "PNG:out.png"}, 0, 8, false, false},
        {"grey 16-bit", false, {"{rgb16.ppm}", "-colorspace", "Gray", "-depth", "16", "PNG:out.png"}, 0, 16, false, false},
        {"grey 2-bit interlaced", false,
         {"{rgb8.ppm}", "-colorspace", "Gray", "-depth", "2", "-interlace", "PNG", "PNG:out.png"}, 0, 2, true, false},
        {"grey 16-bit interlaced", false,
         {"{rgb16.ppm}", "-colorspace", "Gray", "-depth", "16", "-interlace", "PNG", "PNG:out.png"}, 0, 16, true, false},
        {"grey and alpha 8-bit", false, {"{rgba8.pam}", "-colorspace", "Gray", "PNG:out.png"}, 4, 8, false, false},
        {"grey and alpha 16-bit", false, {"{rgba16.pam}", "-colorspace", "Gray", "-depth", "16", "PNG:out.png"}, 4, 16,
         false, false},
        {"pnmtopng palette", true, {"{rgb8.ppm}"}, 3, 0, false, false},
        {"pnmtopng palette with alpha", true, {"-alpha={clear8.pgm}", "{rgb8.ppm}"}, 3, 0, false, true},
        {"pnmtopng palette interlaced", true, {"-interlace", "-alpha={clear8.pgm}", "{rgb8.ppm}"}, 3, 0, true, true},
        {"pnmtopng RGB", true, {"-force", "{rgb8.ppm}"}, 2, 8, false, false},
        {"pnmtopng RGB with a transparent colour", true, {"-force", "-transparent=" + clear8, "{rgb8.ppm}"}, 2, 8,
         false, true},
        {"pnmtopng RGB 16-bit", true, {"-force", "{rgb16.ppm}"}, 2, 16, false, false},
        {"pnmtopng RGB 16-bit with a transparent colour", true, {"-force", "-transparent=" + clear16, "{rgb16.ppm}"},
         2, 16, false, true},
        {"pnmtopng RGBA", true, {"-force", "-alpha={alpha8.pgm}", "{rgb8.ppm}"}, 6, 8, false, false},
        {"pnmtopng RGBA 16-bit interlaced", true, {"-force", "-interlace", "-alpha={alpha16.pgm}", "{rgb16.ppm}"}, 6,
         16, true, false},
        {"pnmtopng grey 1-bit", true, {"{grey1.pgm}"}, 0, 1, false, false},
        {"pnmtopng grey 2-bit", true, {"{grey3.pgm}"}, 0, 2, false, false},
        {"pnmtopng grey 4-bit", true, {"{grey15.pgm}"}, 0, 4, false, false},
        {"pnmtopng grey 8-bit", true, {"-force", "{grey255.pgm}"}, 0, 8, false, false},
        {"pnmtopng grey 16-bit interlaced", true, {"-interlace", "{grey65535.pgm}"}, 0, 16, true, false},
        {"pnmtopng grey and alpha", true, {"-force", "-alpha={alpha8.pgm}", "{grey255.pgm}"}, 4, 8, false, false},
    };
}

TEST_F(PngEncoders, EveryPixelAsImageMagickReadsIt) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    REQUIRE_TOOL(!kImageMagick.empty(), "ImageMagick (Debian: imagemagick)");
    REQUIRE_TOOL(!kPnmToPng.empty(), "pnmtopng (Debian: netpbm)");
    long files = 0;
    long pixels = 0;
    // Two odd-sized pictures: 7 by 5 has fewer than 8 pixels either way, so an interlaced file's
    // small passes are partly empty, and 15 by 17 goes past 8 and 16.
    for (const auto& [width, height] : {std::pair<std::uint32_t, std::uint32_t>{7, 5}, {15, 17}}) {
        const Source source{width, height};
        writeSources(source);
        for (const Variant& v : variants(firstColour(source, false), firstColour(source, true))) {
            SCOPED_TRACE(std::string(v.label) + " " + std::to_string(width) + "x" + std::to_string(height));
            std::vector<std::string> args;
            for (const std::string& a : v.args) {
                // For "-alpha={clear8.pgm}" the brace is at 7: the part before it is kept, and the
                // 19 - 7 - 2 = 10 characters inside become a path in the test's directory. An
                // argument without a brace goes through unchanged.
                const std::size_t open = a.find('{');
                args.push_back(open == std::string::npos
                                   ? a
                                   : a.substr(0, open) + dir.file(a.substr(open + 1, a.size() - open - 2)));
            }
            Bytes file;
            if (v.netpbmTool) {
                const RunResult r = must(kPnmToPng, args);
                file.assign(r.out.begin(), r.out.end());
            } else {
                must(kImageMagick, args);
                // out.png is written over by each case. After a failed run the previous case's
                // picture would still be there, but must has already reported the failure by then.
                file = readFile(dir.file("out.png"));
            }
            // The same bytes that decode gets below, so ImageMagick and the reader are compared on
            // one file, whichever tool made it.
            writeFile(dir.file("check.png"), file);

            // The encoder wrote what this case is about.
            const std::vector<Chunk> chunks = chunksOf(file);
            ASSERT_FALSE(chunks.empty());
            ASSERT_EQ(chunks[0].type, "IHDR");
            const Bytes& ihdr = chunks[0].data;
            // Header bytes 9, 8 and 12 are colour type, depth and interlacing, as ihdrData lays
            // them out.
            ASSERT_EQ(ihdr[9], v.colorType);
            if (v.depth != 0) {
                ASSERT_EQ(ihdr[8], v.depth);
            }
            ASSERT_EQ(ihdr[12], v.interlaced ? 1 : 0);
            const Chunk* tRNS = findChunk(chunks, "tRNS");
            ASSERT_EQ(tRNS != nullptr, v.tRNS);

            const Decoded d = decode(file);
            ASSERT_TRUE(d.ok) << d.why;
            const Picture& p = d.picture;
            expectWellFormed(p);
            EXPECT_EQ(p.width, width);
            EXPECT_EQ(p.height, height);
            EXPECT_EQ(p.indexed, v.colorType == 3);
            // Worked out from the depth in the file and not from v.depth, which may be 0.
            EXPECT_EQ(p.bitsPerPixel, static_cast<unsigned>(ihdr[8] * channelsOf(v.colorType)));
            if (v.colorType == 3) {
                const Chunk* plte = findChunk(chunks, "PLTE");
                ASSERT_NE(plte, nullptr);
                std::vector<RGBColor> table;
                // Three bytes per entry; the condition leaves out an incomplete entry at the end.
                // The table must match PLTE as stored, in the same order and with no entry
                // dropped.
                for (std::size_t i = 0; i + 2 < plte->data.size(); i += 3) {
                    table.push_back({plte->data[i], plte->data[i + 1], plte->data[i + 2]});
                }
                EXPECT_EQ(p.table, table);
                if (tRNS != nullptr) {
                    Bytes alpha = tRNS->data;
                    // The encoder may write a tRNS shorter than PLTE; the entries it leaves out
                    // are opaque.
                    alpha.resize(table.size(), 255);
                    EXPECT_EQ(p.alpha, alpha);
                } else {
                    EXPECT_TRUE(p.alpha.empty());
                }
            } else {
                // Alpha is absent exactly when the file has no source of it: neither an alpha
                // channel (types 4 and 6) nor a tRNS chunk.
                EXPECT_EQ(p.alpha.empty(), v.colorType != 4 && v.colorType != 6 && tRNS == nullptr);
            }

            // ImageMagick's reading at 16 bits, the stored values of any
            // depth spread over 0..65535; its own 8-bit output truncates
            // (6407 gives 24, not 25), so the rounding is done here.
            const RunResult im =
                must(kImageMagick, {dir.file("check.png"), "-depth", "16", "-endian", "MSB", "rgba:-"});
            // Four channels of two bytes, 8 bytes a pixel. An ASSERT, since the loop below reads
            // the output by position.
            ASSERT_EQ(im.out.size(), std::size_t{width} * height * 8);
            int wrong = 0;
            int transparent = 0;
            for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
                const auto byte = [&](std::size_t k) {
                    // The output is held as characters, which may be signed; without the cast to 8
                    // unsigned bits a byte such as 0xFF could turn negative and spoil the joined
                    // value.
                    const auto high = static_cast<std::uint8_t>(im.out[i * 8 + k * 2]);
                    const auto low = static_cast<std::uint8_t>(im.out[i * 8 + k * 2 + 1]);
                    return to8(unsigned{high} << 8 | low, 16);
                };
                const Rgba want{byte(0), byte(1), byte(2), byte(3)};
                const Rgba got = shownAt(p, i);
                transparent += want.a == 0 ? 1 : 0;
                // wrong goes up for each mismatch, but only the first five are written out, so one
                // broken case does not flood the report. The total is checked after the loop.
                if (!(got == want) && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel " << i % width << "," << i / width << ": " << got << ", ImageMagick "
                                  << want;
                }
                ++pixels;
            }
            EXPECT_EQ(wrong, 0);
            // If the encoder had dropped the transparency, both readings would agree on an opaque
            // picture and the case would prove nothing.
            if (v.tRNS) {
                EXPECT_GT(transparent, 0) << "the transparency was lost on the way";
            }
            ++files;
        }
    }
    // Puts the amount of work done into the test report; nothing is checked against it.
    RecordProperty("files", static_cast<int>(files));
    RecordProperty("pixels", static_cast<int>(pixels));
}

// ---------------------------------------------------------------------------
// Hostile files.

// A small indexed picture (2 bits, 5 by 3, tRNS shorter than PLTE) and a
// 16-bit interlaced RGB one with a transparent colour.
PngPlan smallIndexed() {
    PngPlan plan;
    plan.width = 5;
    plan.height = 3;
    plan.colorType = 3;
    plan.depth = 2;
    plan.palette = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {90, 90, 90}};
    // Entry 0 is clear and entry 1 half transparent; entries 2 and 3 have no value here and so
    // must come out opaque.
    plan.tRNS = {0, 128};
    // The first row is 0, 3, 2, 1, 0, so all four entries are in use, and a palette cut to two
    // entries leaves some indices without a colour.
    for (std::uint16_t i = 0; i < 15; ++i) plan.samples.push_back(static_cast<std::uint16_t>((i * 3 + i / 5) % 4));
    return plan;
}

PngPlan smallRgb16() {
    PngPlan plan;
    plan.width = 6;
    plan.height = 5;
    plan.colorType = 2;
    plan.depth = 16;
    plan.interlaced = true;
    plan.samples = sweep(plan, 99);
    // The first pixel's three samples, which makes sure that at least one pixel is transparent.
    plan.tRNSColor.assign(plan.samples.begin(), plan.samples.begin() + 3);
    return plan;
}

// The reader's exact wording. CutAtEveryByte compares the whole text, so a change to the message
// must be made here as well.
const std::string kCutShort = "ends early (the file is cut short)";
// Only the beginning of the message; libpng's own reason follows it. decodeSoundly checks that
// something really does.
const std::string kUnreadable = "is not a PNG pelgen-palette can read: ";

// Builds the full text of the refusal for too many pixels. The comparison there may be exact, so
// the sizes are printed as unsigned numbers just as claimed in the header.
std::string claims(std::uint32_t w, std::uint32_t h) {
    return "claims " + std::to_string(w) + " by " + std::to_string(h) +
           " pixels; pelgen-palette reads at most 16777216 (4096 by 4096)";
}

// Any outcome must be a refusal with a reason or a picture that holds
// together, and the same both times.
Decoded decodeSoundly(const Bytes& file) {
    // The first of two readings; the second, further down, would show it if anything left over
    // from this one changed the outcome.
    const Decoded d = decode(file);
    if (d.ok) {
        EXPECT_TRUE(d.why.empty()) << d.why;
        expectWellFormed(d.picture);
    } else {
        EXPECT_FALSE(d.why.empty());
        // rfind(text, 0) == 0 means "starts with". This is the full list of accepted refusals, so
        // a new message in the reader has to be added here or every table that meets it fails.
        const bool known = d.why == kCutShort || d.why.rfind(kUnreadable, 0) == 0 || d.why.rfind("claims ", 0) == 0 ||
                           d.why.rfind("is not a PNG file", 0) == 0 || d.why.rfind("is a PNG file damaged", 0) == 0 ||
                           d.why.rfind("has far more pixel data than its ", 0) == 0;
        EXPECT_TRUE(known) << d.why;
        if (d.why.rfind(kUnreadable, 0) == 0) {
            EXPECT_GT(d.why.size(), kUnreadable.size()) << "libpng's reason is missing";
        }
        // A refusal must leave nothing behind, neither decode's planted width nor rows already
        // read before the fault was found.
        expectSamePicture(d.picture, Picture{});
    }
    const Decoded again = decode(file);
    EXPECT_EQ(again.ok, d.ok);
    EXPECT_EQ(again.why, d.why);
    if (again.ok && d.ok) expectSamePicture(again.picture, d.picture);
    return d;
}

// What a hostile file must give: a refusal whose reason contains `why`, or
// (why empty) a picture equal to `same`.
struct HostileCase {
    std::string label;
    Bytes file;
    // Part of the message is enough, so a case can name just libpng's key words, or only a chunk
    // type when the rest does not matter.
    std::string why;
    // Looked at only when `why` is empty; cases that expect a refusal leave it at {}.
    Picture same;
};

void checkCases(const std::vector<HostileCase>& cases) {
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Decoded d = decodeSoundly(c.file);
        if (c.why.empty()) {
            // An ASSERT, so a file that is wrongly refused ends the whole table at this case. A
            // wrong refusal reason is only noted, and the later cases still run.
            ASSERT_TRUE(d.ok) << d.why;
            expectSamePicture(d.picture, c.same);
        } else {
            EXPECT_FALSE(d.ok);
            EXPECT_NE(d.why.find(c.why), std::string::npos) << d.why;
        }
    }
}

TEST(PngHostile, CutAtEveryByte) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    int cuts = 0;
    for (const PngPlan& plan : {smallIndexed(), smallRgb16()}) {
        const Bytes whole = writePng(plan);
        SCOPED_TRACE(describe(plan) + ", " + std::to_string(whole.size()) + " bytes");
        // From no bytes at all up to all but the last one. A file that lacks only the final byte
        // of IEND's checksum has all its pixels, and must still be refused.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            SCOPED_TRACE("cut to " + std::to_string(size));
            const Decoded d = decodeSoundly(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
            EXPECT_FALSE(d.ok);
            EXPECT_EQ(d.why, kCutShort);
            ++cuts;
        }
        // The uncut file must be read correctly, otherwise refusing all the shorter ones would
        // mean little.
        const Decoded d = decode(whole);
        ASSERT_TRUE(d.ok) << d.why;
        expectSamePicture(d.picture, plan.colorType == 3 ? expectedIndexed(plan) : expectedTruecolour(plan));
    }
    EXPECT_GT(cuts, 150);
}

TEST(PngHostile, NotAPngSignature) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    const Bytes whole = writePng(smallIndexed());
    // Swaps the eight signature bytes for `start` and keeps the valid chunks behind it, so the
    // start alone decides the outcome.
    const auto withStart = [&](const std::string& start) {
        Bytes file(start.begin(), start.end());
        file.insert(file.end(), whole.begin() + 8, whole.end());
        return file;
    };
    const std::string notPng = "is not a PNG file (it does not start with the PNG signature)";
    const std::string asText =
        "is a PNG file damaged in a transfer as text (its signature's line ends were changed)";
    // The short files show the order of the tests: 0x89 P N is a true beginning and counts as cut
    // short, 0x89 P N X has already gone wrong, and 0x89 P N G CR CR goes wrong only in the line
    // ends. Starts with special bytes are given with a length of 8, so that a zero byte in them is
    // kept.
    const std::pair<Bytes, std::string> cases[] = {
        {withStart("GIF89a\x01\x02"), notPng},
        {withStart(std::string("\x89PNH\r\n\x1A\n", 8)), notPng},
        {withStart(std::string("\x89PNG\n\x1A\n\0", 8)), asText},     // CR LF made LF
        {withStart(std::string("\x89PNG\r\n\x1A\r", 8)), asText},     // LF made CR LF, cut to 8
        {Bytes{'B', 'M'}, notPng},
        {Bytes{0x89, 'P', 'N', 'X'}, notPng},
        {Bytes{0x89, 'P', 'N', 'G', '\r', '\r'}, asText},
        {Bytes{0x89, 'P', 'N'}, kCutShort},
        {Bytes{}, kCutShort},
    };
    for (const auto& [file, why] : cases) {
        // The file's first bytes name the case; min keeps the range inside files shorter than 8
        // bytes.
        SCOPED_TRACE(std::string(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(file.size(), 8))));
        const Decoded d = decodeSoundly(file);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.why, why);
    }
}

TEST(PngHostile, EveryChunkCutInsideItself) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    // A chunk's data cut at every length while its length field, and the
    // chunks after it, stay: what follows is read as the rest of the chunk.
    const std::vector<Chunk> chunks = chunksOf(writePng(smallIndexed()));
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        // Runs from no data to one byte short. A chunk without data, such as IEND, has nothing to
        // cut and is passed over.
        for (std::size_t keep = 0; keep < chunks[k].data.size(); ++keep) {
            std::vector<Chunk> cut = chunks;
            // The length field keeps the old size, and assemble works out the CRC for the
            // shortened data. The reader therefore runs on into the following bytes and takes its
            // checksum from the wrong place.
            cut[k].claimedLength = static_cast<std::int64_t>(chunks[k].data.size());
            cut[k].data.resize(keep);
            SCOPED_TRACE(chunks[k].type + " cut to " + std::to_string(keep));
            // Which reason comes back depends on the bytes it runs into, so only the refusal is
            // required here; decodeSoundly still wants a known reason.
            const Decoded d = decodeSoundly(assemble(cut));
            EXPECT_FALSE(d.ok) << "a chunk whose checksum is read from the wrong place";
        }
    }
}

TEST(PngHostile, EveryByteChanged) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    const PngPlan plan = smallIndexed();
    const Bytes whole = writePng(plan);
    Picture opaque = expectedIndexed(plan);
    opaque.alpha.clear();
    // Every byte is under a checksum but tRNS's length. A change anywhere
    // else ends the reading; a change to tRNS's name, data or CRC makes it a
    // chunk that libpng drops (an ancillary chunk with a bad CRC), and the
    // picture is read without its transparency.
    const std::vector<Chunk> chunks = chunksOf(whole);
    ASSERT_EQ(chunks[2].type, "tRNS");
    // Signature 8, IHDR 12 + 13, PLTE 12 + 12 and tRNS's 4 length bytes: its name starts at byte
    // 61. With 4 bytes of name, 2 of data and 4 of CRC, the range ends before byte 71.
    const std::size_t tRNSFrom = 8 + (12 + chunks[0].data.size()) + (12 + chunks[1].data.size()) + 4;
    const std::size_t tRNSTo = tRNSFrom + 4 + chunks[2].data.size() + 4;
    int decoded = 0;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        // One low bit, the bit that changes a letter's case, the top bit, and all bits. Case has a
        // meaning in chunk names: a capital first letter marks a critical chunk, so tRNS turned
        // into TRNS may not be skipped.
        for (const unsigned mask : {0x01u, 0x20u, 0x80u, 0xFFu}) {
            Bytes file = whole;
            file[at] = static_cast<std::uint8_t>(file[at] ^ mask);
            SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(mask));
            const Decoded d = decodeSoundly(file);
            // The length bytes of tRNS count as outside the range, since a wrong length shifts
            // everything that follows.
            if (at < tRNSFrom || at >= tRNSTo) {
                EXPECT_FALSE(d.ok);
            } else if (d.ok) {
                // Inside the range both outcomes are allowed, depending on what the name became;
                // but a picture that is read must be the opaque one, with its colours and indices
                // untouched.
                expectSamePicture(d.picture, opaque);
                ++decoded;
            }
        }
    }
    // Four masks on each of the 2 data and 4 CRC bytes give 24 files that must be read; changed
    // names may add more.
    EXPECT_GE(decoded, 4 * 6) << "tRNS's data and CRC changed in every way";
}

TEST(PngHostile, BadChecksums) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    const PngPlan plan = smallIndexed();
    const std::vector<Chunk> chunks = chunksOf(writePng(plan));
    Picture withoutAlpha = expectedIndexed(plan);
    withoutAlpha.alpha.clear();
    std::vector<HostileCase> cases;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        std::vector<Chunk> bad = chunks;
        // Only the stored checksum is wrong, by one; length, type and data stay as libpng wrote
        // them.
        bad[k].badCrc = true;
        // A critical chunk's fault ends the reading; an ancillary one's is
        // dropped, as libpng does.
        if (chunks[k].type == "tRNS") {
            cases.push_back({"bad CRC in tRNS", assemble(bad), "", withoutAlpha});
        } else {
            // libpng puts the chunk's name in front of its message, so the check also shows that
            // the fault was found in the right chunk.
            cases.push_back({"bad CRC in " + chunks[k].type, assemble(bad), chunks[k].type + ": CRC error", {}});
        }
    }
    // One case each for IHDR, PLTE, tRNS, IDAT and IEND; another number would mean that the writer
    // had laid the file out differently.
    ASSERT_EQ(cases.size(), 5u);
    checkCases(cases);
}

TEST(PngHostile, HeaderFields) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    const std::vector<Chunk> chunks = chunksOf(writePng(smallIndexed()));
    // Replaces the header's data alone. assemble gives it a fitting checksum, so a refusal comes
    // from the fields and not from the CRC, while the rest still describes a 5 by 3 picture of 2
    // bits.
    const auto withHeader = [&](const Bytes& ihdr) {
        std::vector<Chunk> c = chunks;
        c[0].data = ihdr;
        return assemble(c);
    };
    // 2^31, one more than the largest size PNG allows. big - 1 is therefore a legal size, and must
    // be refused by the reader's own pixel limit instead.
    const std::uint32_t big = 0x80000000u;
    // The limit applies to the product and not to each side: 65536 by 257 is 16842752 pixels and
    // is refused, while 16777216 by 1 is exactly at the limit and passes, to fail later for lack
    // of pixel data.
    const std::vector<HostileCase> cases = {
        {"width 0", withHeader(ihdrData(0, 3, 2, 3)), "Image width is zero in IHDR", {}},
        {"height 0", withHeader(ihdrData(5, 0, 2, 3)), "Image height is zero in IHDR", {}},
        {"both 0", withHeader(ihdrData(0, 0, 2, 3)), "Invalid IHDR data", {}},
        {"width 2^31", withHeader(ihdrData(big, 3, 2, 3)), "out of range", {}},
        {"height 2^31", withHeader(ihdrData(5, big, 2, 3)), "out of range", {}},
        {"width 2^32 - 1", withHeader(ihdrData(0xFFFFFFFFu, 1, 2, 3)), "out of range", {}},
        {"width 2^31 - 1", withHeader(ihdrData(big - 1, 1, 2, 3)), claims(big - 1, 1), {}},
        {"height 2^31 - 1", withHeader(ihdrData(1, big - 1, 2, 3)), claims(1, big - 1), {}},
        {"both 2^31 - 1", withHeader(ihdrData(big - 1, big - 1, 8, 6)), claims(big - 1, big - 1), {}},
        {"100000 by 100000", withHeader(ihdrData(100000, 100000, 2, 3)), claims(100000, 100000), {}},
        {"4097 by 4096", withHeader(ihdrData(4097, 4096, 2, 3)), claims(4097, 4096), {}},
        {"65536 by 257", withHeader(ihdrData(65536, 257, 2, 3)), claims(65536, 257), {}},
        {"16777217 by 1", withHeader(ihdrData(16777217, 1, 2, 3)), claims(16777217, 1), {}},
        {"1 by 16777217", withHeader(ihdrData(1, 16777217, 2, 3)), claims(1, 16777217), {}},
        // At the limit: allowed, and then the pixels are missing.
        {"4096 by 4096", withHeader(ihdrData(4096, 4096, 2, 3)), kUnreadable, {}},
        {"16777216 by 1", withHeader(ihdrData(16777216, 1, 2, 3)), kUnreadable, {}},
        {"1 by 16777216", withHeader(ihdrData(1, 16777216, 2, 3)), kUnreadable, {}},
        {"bit depth 0", withHeader(ihdrData(5, 3, 0, 3)), "Invalid bit depth in IHDR", {}},
        {"bit depth 3", withHeader(ihdrData(5, 3, 3, 3)), "Invalid bit depth in IHDR", {}},
        {"bit depth 32", withHeader(ihdrData(5, 3, 32, 0)), "Invalid bit depth in IHDR", {}},
        {"indexed 16-bit", withHeader(ihdrData(5, 3, 16, 3)), "Invalid color type/bit depth combination", {}},
        {"RGB 4-bit", withHeader(ihdrData(5, 3, 4, 2)), "Invalid color type/bit depth combination", {}},
        {"grey+alpha 1-bit", withHeader(ihdrData(5, 3, 1, 4)), "Invalid color type/bit depth combination", {}},
        {"RGBA 2-bit", withHeader(ihdrData(5, 3, 2, 6)), "Invalid color type/bit depth combination", {}},
        {"colour type 1", withHeader(ihdrData(5, 3, 8, 1)), "Invalid color type in IHDR", {}},
        {"colour type 5", withHeader(ihdrData(5, 3, 8, 5)), "Invalid color type in IHDR", {}},
        {"colour type 7", withHeader(ihdrData(5, 3, 8, 7)), "Invalid color type in IHDR", {}},
        {"colour type 255", withHeader(ihdrData(5, 3, 8, 255)), "Invalid color type in IHDR", {}},
        {"interlace 2", withHeader(ihdrData(5, 3, 2, 3, 2)), "Unknown interlace method in IHDR", {}},
        {"interlace 255", withHeader(ihdrData(5, 3, 2, 3, 255)), "Unknown interlace method in IHDR", {}},
        {"compression 1", withHeader(ihdrData(5, 3, 2, 3, 0, 1)), "Unknown compression method in IHDR", {}},
        {"filter 1", withHeader(ihdrData(5, 3, 2, 3, 0, 0, 1)), "filter method in IHDR", {}},
        {"filter 64", withHeader(ihdrData(5, 3, 2, 3, 0, 0, 64)), "filter method in IHDR", {}},
        {"IHDR of 12 bytes", withHeader([] { Bytes b = ihdrData(5, 3, 2, 3); b.pop_back(); return b; }()), "IHDR",
         {}},
        {"IHDR of 14 bytes", withHeader([] { Bytes b = ihdrData(5, 3, 2, 3); b.push_back(0); return b; }()), "IHDR",
         {}},
        {"IHDR of 0 bytes", withHeader({}), "IHDR", {}},
        // Another layout for the same pixel bytes: too few of them now.
        {"2 bits become 8", withHeader(ihdrData(5, 3, 8, 3)), kUnreadable, {}},
    };
    checkCases(cases);
}

TEST(PngHostile, MissingMisplacedAndOddChunks) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    const PngPlan plan = smallIndexed();
    const Picture want = expectedIndexed(plan);
    const std::vector<Chunk> chunks = chunksOf(writePng(plan));
    // The cases below pick chunks by position, so the number and the order of the chunks are both
    // pinned down here first.
    ASSERT_EQ(chunks.size(), 5u);  // IHDR PLTE tRNS IDAT IEND
    const Chunk ihdr = chunks[0], plte = chunks[1], tRNS = chunks[2], idat = chunks[3], iend = chunks[4];
    ASSERT_EQ(plte.type + tRNS.type + idat.type + iend.type, "PLTEtRNSIDATIEND");
    // Makes n palette entries, starting 0, 7, 255 and then 40, 7, 254. They differ from the plan's
    // own colours, so a table that came from anywhere else would be noticed.
    const auto entries = [](std::size_t n) {
        Bytes b;
        for (std::size_t i = 0; i < n; ++i) b.insert(b.end(), {static_cast<std::uint8_t>(i * 40), 7, static_cast<std::uint8_t>(255 - i)});
        return b;
    };
    // Turns the same bytes into the table expected of the reader, three to an entry.
    const auto tableOf = [](const Bytes& b) {
        std::vector<RGBColor> t;
        for (std::size_t i = 0; i + 2 < b.size(); i += 3) t.push_back({b[i], b[i + 1], b[i + 2]});
        return t;
    };
    // Only the table and its alpha shrink. The indices stay as in `want`, including those of 2 and
    // 3 that now have no entry.
    Picture twoEntries = want;
    twoEntries.table = tableOf(entries(2));
    twoEntries.alpha = {0, 128};
    // Four of the six entries given, as 2 bits can index no more. It still has the alpha of
    // `want`, which the case clears because it has no tRNS.
    Picture fourOfSix = want;
    fourOfSix.table = tableOf(entries(4));
    Picture opaque = want;
    opaque.alpha.clear();
    Picture moreAlpha = want;
    moreAlpha.alpha = {9, 8, 7, 255};

    // The pixels split over many IDAT chunks, one to three bytes each.
    std::vector<Chunk> split = {ihdr, plte, tRNS};
    for (std::size_t at = 0; at < idat.data.size();) {
        // min stops the last piece at the end of the data. However the stream is divided, the
        // inflated rows must be the same.
        const std::size_t n = std::min<std::size_t>(1 + at % 3, idat.data.size() - at);
        split.push_back({"IDAT", Bytes(idat.data.begin() + static_cast<std::ptrdiff_t>(at),
                                       idat.data.begin() + static_cast<std::ptrdiff_t>(at + n))});
        at += n;
    }
    split.push_back(iend);
    Chunk badZlib = idat;
    badZlib.data[0] = 0x79;  // a compression method zlib does not know
    Chunk garbage = idat;
    // Starts at 2 to leave the two-byte zlib header intact, so the fault shows only when the data
    // itself is inflated.
    for (std::size_t i = 2; i < garbage.data.size(); ++i) garbage.data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // Three bytes of data behind a length of 2^31 - 1, the largest PNG allows. The length itself
    // is legal, so the refusal must come from the file ending first.
    Chunk huge{"teXt", {1, 2, 3}, false, 0x7FFFFFFF};
    Chunk large{"teXt", {1, 2, 3}, false, 20 << 20};
    // One above the legal limit, so this one is refused for its length and not as a file cut
    // short.
    Chunk tooLong{"teXt", {1, 2, 3}, false, 0x80000000LL};
    Chunk hugeIdat = idat;
    hugeIdat.claimedLength = 0x7FFFFFFF;
    Chunk largeIdat = idat;
    largeIdat.claimedLength = 1 << 20;
    const Bytes junk = {'j', 'u', 'n', 'k', 0, 1, 2, 3};
    // A complete file with extra bytes after IEND; reading has to stop at IEND and leave them
    // alone.
    Bytes afterEnd = assemble(chunks);
    afterEnd.insert(afterEnd.end(), junk.begin(), junk.end());

    // All of these go through assemble, so their checksums are right and only the oddity in the
    // label is tested; the last case, which spoils one on purpose, is the exception.
    const std::vector<HostileCase> cases = {
        {"as written", assemble(chunks), "", want},
        {"data after IEND", afterEnd, "", want},
        {"IDAT split into 1 to 3 bytes", assemble(split), "", want},
        {"an empty IDAT first", assemble({ihdr, plte, tRNS, {"IDAT", {}}, idat, iend}), "", want},
        // PLTE shorter than the indices used: the indices are kept.
        {"PLTE of 2 entries", assemble({ihdr, {"PLTE", entries(2)}, tRNS, idat, iend}), "", twoEntries},
        // More entries than 2 bits can index: libpng keeps the first 4.
        {"PLTE of 6 entries", assemble({ihdr, {"PLTE", entries(6)}, idat, iend}), "", [&] {
             Picture p = fourOfSix;
             p.alpha.clear();
             return p;
         }()},
        {"PLTE of 1 byte too many", assemble({ihdr, {"PLTE", [&] { Bytes b = entries(4); b.push_back(1); return b; }()}, idat, iend}),
         "PLTE", {}},
        {"PLTE empty", assemble({ihdr, {"PLTE", {}}, idat, iend}), "Invalid palette", {}},
        {"PLTE of 257 entries", assemble({ihdr, {"PLTE", entries(257)}, idat, iend}), "PLTE", {}},
        {"no PLTE", assemble({ihdr, idat, iend}), "Missing PLTE before IDAT", {}},
        {"no PLTE, tRNS only", assemble({ihdr, tRNS, idat, iend}), "Missing PLTE before IDAT", {}},
        {"two PLTE", assemble({ihdr, plte, plte, tRNS, idat, iend}), "PLTE", {}},
        {"PLTE after IDAT", assemble({ihdr, idat, plte, iend}), "Missing PLTE before IDAT", {}},
        // tRNS longer than PLTE: libpng drops it, and the picture is opaque.
        {"tRNS longer than PLTE", assemble({ihdr, plte, {"tRNS", {1, 2, 3, 4, 5}}, idat, iend}), "", opaque},
        {"tRNS as long as PLTE", assemble({ihdr, plte, {"tRNS", {9, 8, 7, 255}}, idat, iend}), "", moreAlpha},
        {"tRNS empty", assemble({ihdr, plte, {"tRNS", {}}, idat, iend}), "", opaque},
        {"tRNS before PLTE", assemble({ihdr, tRNS, plte, idat, iend}), "", opaque},
        {"tRNS after IDAT", assemble({ihdr, plte, idat, tRNS, iend}), "", opaque},
        {"two tRNS", assemble({ihdr, plte, tRNS, {"tRNS", {9}}, idat, iend}), "", want},
        {"no IDAT", assemble({ihdr, plte, tRNS, iend}), kUnreadable, {}},
        {"only an empty IDAT", assemble({ihdr, plte, tRNS, {"IDAT", {}}, iend}), kUnreadable, {}},
        {"IDAT not zlib", assemble({ihdr, plte, tRNS, badZlib, iend}), kUnreadable, {}},
        {"IDAT garbage after the zlib header", assemble({ihdr, plte, tRNS, garbage, iend}), kUnreadable, {}},
        {"IDAT twice over", assemble({ihdr, plte, tRNS, idat, idat, iend}), "", want},
        {"no IEND", assemble({ihdr, plte, tRNS, idat}), kCutShort, {}},
        {"no IHDR", assemble({plte, tRNS, idat, iend}), "IHDR", {}},
        {"IHDR twice", assemble({ihdr, ihdr, plte, tRNS, idat, iend}), "IHDR", {}},
        {"IHDR after PLTE", assemble({plte, ihdr, tRNS, idat, iend}), "IHDR", {}},
        {"nothing but the signature", kSignature, kCutShort, {}},
        {"an unknown critical chunk", assemble({ihdr, plte, {"ABCD", {1, 2}}, tRNS, idat, iend}), kUnreadable, {}},
        {"an unknown ancillary chunk", assemble({ihdr, plte, {"abCd", {1, 2}}, tRNS, idat, iend}), "", want},
        {"a chunk name with a space", assemble({ihdr, plte, {"a Cd", {1, 2}}, tRNS, idat, iend}), kUnreadable, {}},
        // Lengths beyond the file's end.
        {"an ancillary chunk claiming 2^31 - 1 bytes", assemble({ihdr, plte, huge, tRNS, idat, iend}), kCutShort, {}},
        {"an ancillary chunk claiming 20 MiB", assemble({ihdr, plte, large, tRNS, idat, iend}), kCutShort, {}},
        {"a chunk claiming 2^31 bytes", assemble({ihdr, plte, tooLong, tRNS, idat, iend}), "out of range", {}},
        {"IDAT claiming 2^31 - 1 bytes", assemble({ihdr, plte, tRNS, hugeIdat, iend}), kCutShort, {}},
        {"IDAT claiming 1 MiB", assemble({ihdr, plte, tRNS, largeIdat, iend}), kCutShort, {}},
        // Chunks that would change colours, or cost, are not even read.
        {"gAMA, sRGB, cHRM, iCCP, sBIT",
         assemble({ihdr, {"gAMA", {0, 0, 0, 1}}, {"sRGB", {3}}, {"cHRM", Bytes(32, 0xFF)}, {"iCCP", {'x', 0, 0, 1, 2, 3}},
                   {"sBIT", {1, 1, 1}}, plte, tRNS, idat, iend}),
         "", want},
        {"broken text chunks", assemble({ihdr, plte, tRNS, {"zTXt", {'k', 0, 0, 9, 9, 9}}, {"iTXt", {0}}, {"tEXt", {}}, idat, iend}),
         "", want},
        {"a bad CRC in a skipped chunk", assemble({ihdr, {"gAMA", {0, 0, 0, 1}, true}, plte, tRNS, idat, iend}), "", want},
    };
    // Cases that are read and cases that are refused share this one table, told apart by whether
    // `why` is empty.
    checkCases(cases);
}

TEST(PngHostile, HugeClaimsCostNothing) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    // 100000 by 100000 pixels of RGBA16: 80 GB, in 57 bytes.
    const Chunk header{"IHDR", ihdrData(100000, 100000, 16, 6)};
    const Bytes tinyZlib = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    const std::pair<std::string, Bytes> cases[] = {
        {"with IDAT and IEND", assemble({header, {"IDAT", tinyZlib}, {"IEND", {}}})},
        {"with IEND alone", assemble({header, {"IEND", {}}})},
        {"ending after IHDR", assemble({header})},
        {"ending in the next chunk's length", [&] { Bytes b = assemble({header}); b.push_back(0); return b; }()},
        {"indexed, with a PLTE", assemble({{"IHDR", ihdrData(100000, 100000, 8, 3)}, {"PLTE", Bytes(48, 1)}, {"IEND", {}}})},
    };
    // Every file must give the same answer, even the one that ends right after IHDR: the size is
    // refused as soon as the header is known, before a missing chunk can be noticed.
    for (const auto& [label, file] : cases) {
        SCOPED_TRACE(label + " (" + std::to_string(file.size()) + " bytes)");
        // The longest is the indexed one, with 8 + 25 + 60 + 12 = 105 bytes.
        EXPECT_LT(file.size(), 120u);
        const Decoded d = decodeSoundly(file);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.why, claims(100000, 100000));
    }
    // 8 for the signature, 25 for IHDR, 20 for the IDAT with its 8 bytes and 12 for IEND.
    EXPECT_EQ(assemble({header, {"IDAT", tinyZlib}, {"IEND", {}}}).size(), 65u);
}

TEST(PngHostile, TextBombsAreNotRead) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    // 200 zTXt chunks of 16 MiB of text each, in 3 MB: over 3 GiB to
    // inflate for a reader that takes in text. pelgen skips them unread.
    PngPlan plan = smallIndexed();
    // 16 MiB of one letter, which deflate packs very tightly. The plan's pixels stay those of
    // smallIndexed, so the expected picture can be built without the comment.
    plan.comment.assign(16u << 20, 'a');
    const std::vector<Chunk> written = chunksOf(writePng(plan));
    const Chunk* text = findChunk(written, "zTXt");
    ASSERT_NE(text, nullptr);
    // Keeps the 200 copies below 4 MB in all; if the text packed badly, the file would be merely
    // large and no bomb.
    ASSERT_LT(text->data.size(), 20u * 1024);
    std::vector<Chunk> chunks;
    for (const Chunk& c : written) {
        // The 200 copies go in just ahead of the pixel data, so a reader has to get past all of
        // them to reach it. The one that libpng wrote is left out by the next line.
        if (c.type == "IDAT") chunks.insert(chunks.end(), 200, *text);
        if (c.type != "zTXt") chunks.push_back(c);
    }
    const Bytes file = assemble(chunks);
    // Plain decode, so the file is read once; decodeSoundly would read it twice.
    const Decoded d = decode(file);
    ASSERT_TRUE(d.ok) << d.why;
    expectSamePicture(d.picture, expectedIndexed(smallIndexed()));
}

TEST(PngHostile, DecompressionBombs) {
    REQUIRE_TOOL(pngSupported(), "libpng");
    // 4096 by 4096 pixels of RGBA16, all zero: 128 MiB of rows from about
    // 130 KB. At the limit, so it is read, and every pixel is clear black.
    PngPlan plan;
    plan.width = 4096;
    plan.height = 4096;
    plan.colorType = 6;
    plan.depth = 16;
    // The highest level, for the smallest file.
    plan.compression = 9;
    plan.unfiltered = true;
    // The plan's samples stay empty: 4096 * 4096 * 4 of them would take 128 MiB, while
    // writeBlankPng needs only one row.
    const Bytes bomb = writeBlankPng(plan);
    ASSERT_LT(bomb.size(), 200u * 1024);
    {
        // The inner block frees this picture of 16777216 pixels before the next files are made and
        // read.
        const Decoded d = decode(bomb);
        ASSERT_TRUE(d.ok) << d.why;
        EXPECT_EQ(d.picture.bitsPerPixel, 64u);
        EXPECT_EQ(std::count(d.picture.colors.begin(), d.picture.colors.end(), RGBColor{0, 0, 0}), 4096 * 4096);
        EXPECT_EQ(std::count(d.picture.alpha.begin(), d.picture.alpha.end(), 0), 4096 * 4096);
    }
    // One row more, the same bytes: refused before any of them is inflated.
    std::vector<Chunk> chunks = chunksOf(bomb);
    // Replaces the header only. 4096 * 4097 is 16781312 pixels, one row over the limit, so the
    // claim alone must settle it.
    chunks[0].data = ihdrData(4096, 4097, 16, 6);
    EXPECT_EQ(decodeSoundly(assemble(chunks)).why, claims(4096, 4097));

    // The same rows behind a 1 by 1 header: libpng would inflate all of
    // them after the one it needs, only to drop them.
    chunks[0].data = ihdrData(1, 1, 16, 6);
    // Every chunk is valid by itself; only the amount of pixel data is out of proportion to the
    // single pixel claimed.
    const Decoded one = decodeSoundly(assemble(chunks));
    EXPECT_FALSE(one.ok);
    EXPECT_EQ(one.why, "has far more pixel data than its 1 by 1 pixels need");

    // Less of them: a surplus of under 64 KiB is dropped, as libpng does.
    plan.height = 1500;
    // The same plan with 1500 rows: about 49 MB of zeros once inflated, yet small enough when
    // packed to stay under the limit for a surplus.
    std::vector<Chunk> fewer = chunksOf(writeBlankPng(plan));
    std::size_t idatBytes = 0;
    // Summed over all IDAT chunks, because libpng's writer divides the pixel data among several.
    for (const Chunk& c : fewer) idatBytes += c.type == "IDAT" ? c.data.size() : 0;
    // Both bounds check the test's own file: enough surplus to mean something, and still below the
    // 64 KiB at which the reader refuses. Another zlib could pack differently, and these lines
    // would then say so.
    ASSERT_GT(idatBytes, 40u * 1024);
    ASSERT_LT(idatBytes, 60u * 1024);
    fewer[0].data = ihdrData(1, 1, 16, 6);
    const Decoded kept = decodeSoundly(assemble(fewer));
    ASSERT_TRUE(kept.ok) << kept.why;
    // Only the first pixel is kept, a black one with alpha 0. The parentheses keep the commas of
    // RGBColor{0, 0, 0} from splitting the macro's arguments.
    EXPECT_EQ(kept.picture.colors, std::vector<RGBColor>{(RGBColor{0, 0, 0})});
    EXPECT_EQ(kept.picture.alpha, Bytes{0});
}

#endif  // PELGEN_TEST_HAVE_PNG

}  // namespace
