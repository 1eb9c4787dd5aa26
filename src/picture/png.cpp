// SPDX-License-Identifier: MIT
// PNG through libpng. Everything that can end in one of libpng's errors
// (a longjmp) happens in one C-style function, decodeWithLibpng, whose
// locals are plain data; it reads from memory and writes the rows into a
// buffer that decodePng has made for it. decodePng calls it twice: once to
// learn the picture's size and once to read the pixels, so that no C++
// object is ever alive between libpng's setjmp and its longjmp.
//
// Colour values come out as stored: no gamma, colour profile or chromaticity
// is applied (libpng applies none unless asked, and the chunks that carry
// them are not even read). A 16-bit sample becomes 8 bits through
// png_set_scale_16, which rounds: (v * 255 + 32767) / 65535.
#include "picture/png.h"

#include <cstdio>
#include <new>
#include <vector>

#ifdef PELGEN_HAVE_PNG

#include <png.h>

#include <cstring>

namespace {

enum PngStatus { kPngDecoded, kPngNeedsBuffer, kPngRefused };

// What decodeWithLibpng reads, and the buffer it may write the rows into.
struct PngInput {
    const std::uint8_t* bytes;
    std::size_t size;
    std::uint8_t* pixels;   // rows of pixelBytes / height bytes, top row first
    std::size_t capacity;   // 0: learn the header only
};

// What decodeWithLibpng found out. All plain data, zeroed before each call.
struct PngOutput {
    std::size_t offset;           // how far libpng has read
    int headerSeen;               // IHDR was read and its size checked
    std::uint32_t width;
    std::uint32_t height;
    int bitDepth;                 // as stored
    int colorType;                // PNG_COLOR_TYPE_*
    int channels;                 // 8-bit samples a pixel as read: 1 (index or grey), 2, 3 or 4
    std::size_t rowBytes;
    std::size_t pixelBytes;       // the buffer the rows need
    int paletteSize;
    std::uint8_t palette[PNG_MAX_PALETTE_LENGTH][3];
    int transparencySize;         // tRNS entries of an indexed picture
    std::uint8_t transparency[PNG_MAX_PALETTE_LENGTH];
    int tooManyPixels;            // IHDR claims more than kMaxPixels
    int inLastRow;                // reading the last row (of the last pass)
    std::size_t lastRowBudget;    // the IDAT bytes that row may take
    std::size_t lastRowInput;     // the IDAT bytes it has taken
    int tooMuchData;              // more of them than its budget
    int cutShort;                 // the bytes ended before libpng was done
    int outOfMemory;              // libpng could not even start
    char warning[160];            // libpng's first warning, kept for "Invalid IHDR data"
    char message[320];            // libpng's error
};

// What libpng's callbacks reach through their pointers; set up before the
// setjmp and never changed after it.
struct PngSession {
    const PngInput* in;
    PngOutput* out;
    png_infop info;
};

// Reading the last row, libpng inflates all the rest of the image data,
// only to drop what the picture does not need: a few bytes of a zlib
// stream's end, or from a hostile file up to a thousand times the rest of
// the file. The last row may take its own bytes (even stored uncompressed,
// or an eighth more as an encoder's poor Huffman codes give) and this many
// more; beyond them the file is refused.
constexpr std::size_t kLastRowSlack = 64 * 1024;
constexpr png_uint_32 kIdat = 0x49444154;  // "IDAT"

void copyText(char* to, std::size_t size, const char* text) {
    std::snprintf(to, size, "%s", text != nullptr && text[0] != '\0' ? text : "libpng gave no reason");
}

void onError(png_structp png, png_const_charp message) {
    PngSession* session = static_cast<PngSession*>(png_get_error_ptr(png));
    PngOutput* out = session->out;
    // IHDR's faults come as warnings that name them, then this error.
    if (message != nullptr && std::strcmp(message, "Invalid IHDR data") == 0 && out->warning[0] != '\0') {
        std::snprintf(out->message, sizeof out->message, "%s (%s)", message, out->warning);
    } else {
        copyText(out->message, sizeof out->message, message);
    }
    png_longjmp(png, 1);
}

// Nothing is printed: this layer prints nothing.
void onWarning(png_structp png, png_const_charp message) {
    PngSession* session = static_cast<PngSession*>(png_get_error_ptr(png));
    if (session->out->warning[0] == '\0') copyText(session->out->warning, sizeof session->out->warning, message);
}

void readFromMemory(png_structp png, png_bytep data, png_size_t length) {
    PngSession* session = static_cast<PngSession*>(png_get_io_ptr(png));
    const PngInput* in = session->in;
    PngOutput* out = session->out;
    // The first read after IHDR: a picture that claims too many pixels is
    // refused here, before libpng reads a byte more. libpng refuses a width
    // or height of 0, so a non-zero one means IHDR has been taken in.
    if (out->headerSeen == 0) {
        const png_uint_32 width = png_get_image_width(png, session->info);
        const png_uint_32 height = png_get_image_height(png, session->info);
        if (width != 0 && height != 0) {
            out->headerSeen = 1;
            out->width = width;
            out->height = height;
            if (height > kMaxPixels / width) {
                out->tooManyPixels = 1;
                png_error(png, "too many pixels");
            }
        }
    }
    if (out->inLastRow != 0 && (png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_DATA &&
        png_get_io_chunk_type(png) == kIdat) {
        out->lastRowInput += length;
        if (out->lastRowInput > out->lastRowBudget) {
            out->tooMuchData = 1;
            png_error(png, "far more image data than the picture needs");
        }
    }
    if (length > in->size - out->offset) {
        out->cutShort = 1;
        png_error(png, "the file ends early");
    }
    std::memcpy(data, in->bytes + out->offset, length);
    out->offset += length;
}

// Reads the picture's header and, when in->capacity is large enough, its
// pixels; when it is not, returns kPngNeedsBuffer with out->pixelBytes.
int decodeWithLibpng(const PngInput* in, PngOutput* out) {
    PngSession session = {in, out, nullptr};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, onError, onWarning);
    if (png == nullptr) {
        out->outOfMemory = 1;
        return kPngRefused;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        out->outOfMemory = 1;
        return kPngRefused;
    }
    session.info = info;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return kPngRefused;
    }

    png_set_read_fn(png, &session, readFromMemory);
    // libpng's own limits well above pelgen's, so that its refusal never
    // comes first: readFromMemory refuses what claims more than kMaxPixels.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    // Chunks other than PLTE and tRNS are skipped, never stored, so this
    // only bounds what one may claim: generous, for big profiles and XMP.
    png_set_chunk_malloc_max(png, 32 * 1024 * 1024);
    // Only IHDR, PLTE, tRNS, IDAT and IEND are read; every other chunk is
    // skipped unread (its CRC still checked), so gAMA, iCCP, sRGB and cHRM
    // change nothing and no text or profile is ever decompressed.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // An index beyond PLTE is kept as it is: the commands name it.
    png_set_check_for_invalid_index(png, 0);
    png_set_benign_errors(png, 1);

    png_read_info(png, info);
    png_get_IHDR(png, info, &out->width, &out->height, &out->bitDepth, &out->colorType, nullptr, nullptr,
                 nullptr);
    if (out->height > kMaxPixels / out->width) {
        out->tooManyPixels = 1;
        png_error(png, "too many pixels");
    }
    const std::size_t storedRowBytes = png_get_rowbytes(png, info);
    out->lastRowBudget = storedRowBytes + 1 + storedRowBytes / 8 + kLastRowSlack;

    if (out->colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) != 0) {
            for (int i = 0; i < count && i < PNG_MAX_PALETTE_LENGTH; ++i) {
                out->palette[i][0] = palette[i].red;
                out->palette[i][1] = palette[i].green;
                out->palette[i][2] = palette[i].blue;
                out->paletteSize = i + 1;
            }
        }
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0 && alpha != nullptr) {
            for (int i = 0; i < alphaCount && i < PNG_MAX_PALETTE_LENGTH; ++i) {
                out->transparency[i] = alpha[i];
                out->transparencySize = i + 1;
            }
        }
        // One byte an index, as stored: the palette is not applied.
        png_set_packing(png);
    } else {
        // Grey of 1, 2 or 4 bits to 0..255; a tRNS colour to an alpha
        // channel, compared at the stored depth, before 16 bits become 8.
        png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
        png_set_scale_16(png);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out->channels = png_get_channels(png, info);
    out->rowBytes = png_get_rowbytes(png, info);
    if (png_get_bit_depth(png, info) != 8 || out->channels < 1 || out->channels > 4 ||
        out->rowBytes != std::size_t{out->width} * static_cast<std::size_t>(out->channels)) {
        png_error(png, "unexpected row layout after the transformations");
    }
    // At most kMaxPixels pixels of 4 bytes: no overflow, even in 32 bits.
    out->pixelBytes = out->rowBytes * out->height;
    if (in->capacity < out->pixelBytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        return kPngNeedsBuffer;
    }

    // Each pass of an interlaced picture fills in more of every row.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < out->height; ++y) {
            out->inLastRow = pass == passes - 1 && y == out->height - 1 ? 1 : 0;
            png_read_row(png, in->pixels + std::size_t{y} * out->rowBytes, nullptr);
        }
    }
    out->inLastRow = 0;
    // The rest of the file too, so that a file cut short after its last
    // pixels is refused like any other.
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return kPngDecoded;
}

// How the file's first bytes differ from PNG's signature: nullptr when
// they are its start (all of it, or as much as there is: a file cut short).
const char* signatureFault(const std::uint8_t* bytes, std::size_t size) {
    const std::size_t n = size < 8 ? size : 8;
    if (n > 0 && png_sig_cmp(bytes, 0, n) != 0) {
        if (n >= 4 && png_sig_cmp(bytes, 0, 4) == 0) {
            return "is a PNG file damaged in a transfer as text (its signature's line ends were changed)";
        }
        return "is not a PNG file (it does not start with the PNG signature)";
    }
    return nullptr;
}

std::string reasonFor(const PngOutput& out) {
    if (out.tooManyPixels != 0) {
        return "claims " + std::to_string(out.width) + " by " + std::to_string(out.height) +
               " pixels; pelgen-palette reads at most 16777216 (4096 by 4096)";
    }
    if (out.cutShort != 0) return "ends early (the file is cut short)";
    if (out.tooMuchData != 0) {
        return "has far more pixel data than its " + std::to_string(out.width) + " by " + std::to_string(out.height) +
               " pixels need";
    }
    if (out.outOfMemory != 0) return "could not be read: there is not enough memory";
    return std::string("is not a PNG pelgen-palette can read: ") + out.message;
}

}  // namespace

bool pngSupported() { return true; }

const char* pngLibraryVersion() { return png_get_libpng_ver(nullptr); }

bool decodePng(const std::uint8_t* bytes, std::size_t size, Picture& picture, std::string& why) {
    picture = Picture{};
    if (const char* fault = signatureFault(bytes, size)) {
        why = fault;
        return false;
    }
    PngInput in = {bytes, size, nullptr, 0};
    PngOutput out{};
    int status = decodeWithLibpng(&in, &out);
    std::vector<std::uint8_t> pixels;
    if (status == kPngNeedsBuffer) {
        try {
            pixels.resize(out.pixelBytes);
        } catch (const std::bad_alloc&) {
            why = "could not be read: there is not enough memory for its " + std::to_string(out.width) + " by " +
                  std::to_string(out.height) + " pixels";
            return false;
        }
        in.pixels = pixels.data();
        in.capacity = pixels.size();
        out = PngOutput{};
        status = decodeWithLibpng(&in, &out);
    }
    if (status != kPngDecoded) {
        why = reasonFor(out);
        return false;
    }

    const std::size_t count = std::size_t{out.width} * out.height;
    picture.width = out.width;
    picture.height = out.height;
    picture.format = "PNG";
    int storedChannels = 1;
    if (out.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) storedChannels = 2;
    if (out.colorType == PNG_COLOR_TYPE_RGB) storedChannels = 3;
    if (out.colorType == PNG_COLOR_TYPE_RGB_ALPHA) storedChannels = 4;
    picture.bitsPerPixel = static_cast<unsigned>(out.bitDepth * storedChannels);

    if (out.colorType == PNG_COLOR_TYPE_PALETTE) {
        picture.indexed = true;
        for (int i = 0; i < out.paletteSize; ++i) {
            picture.table.push_back({out.palette[i][0], out.palette[i][1], out.palette[i][2]});
        }
        picture.indices.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(count));
        if (out.transparencySize > 0) {
            picture.alpha.assign(out.transparency, out.transparency + out.transparencySize);
            if (picture.alpha.size() < picture.table.size()) picture.alpha.resize(picture.table.size(), 255);
        }
        return true;
    }

    const auto channels = static_cast<std::size_t>(out.channels);
    const bool grey = channels <= 2;
    const bool withAlpha = channels == 2 || channels == 4;
    picture.colors.resize(count);
    if (withAlpha) picture.alpha.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = pixels.data() + i * channels;
        picture.colors[i] = grey ? RGBColor{p[0], p[0], p[0]} : RGBColor{p[0], p[1], p[2]};
        if (withAlpha) picture.alpha[i] = p[channels - 1];
    }
    return true;
}

#else  // no libpng

bool pngSupported() { return false; }

const char* pngLibraryVersion() { return ""; }

bool decodePng(const std::uint8_t* bytes, std::size_t size, Picture& picture, std::string& why) {
    (void)bytes;
    (void)size;
    picture = Picture{};
    why = "is a PNG file; this build of pelgen-palette reads no PNG";
    return false;
}

#endif
