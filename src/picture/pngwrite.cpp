// SPDX-License-Identifier: MIT
// PNG writing through libpng. As in the reader, everything that can end in
// one of libpng's errors (a longjmp) happens in one C-style function,
// encodeWithLibpng, whose locals are plain data: the rows are made one at
// a time in a buffer encodePng has made for it, and the bytes libpng gives
// are appended to a string through a pointer, never with a C++ object
// alive in a frame that a longjmp would skip.
#include "picture/pngwrite.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#ifdef PELGEN_HAVE_PNG

#include <png.h>

namespace {

// What encodeWithLibpng writes: the picture as pointers into its values,
// and a row's buffer.
struct PngSource {
    std::uint32_t width;
    std::uint32_t height;
    const RGBColor* colors;     // width * height, top row first
    const std::uint8_t* alpha;  // width * height, or nullptr for RGB
    std::uint8_t* row;          // width * 4 bytes
};

// Where the bytes go, and what went wrong. Plain data, zeroed before the call.
struct PngSink {
    std::string* bytes;
    int outOfMemory;
    char message[320];
};

void onError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s",
                  message != nullptr && message[0] != '\0' ? message : "libpng gave no reason");
    png_longjmp(png, 1);
}

// libpng's warnings change nothing in what is written, and this layer prints nothing.
void onWarning(png_structp, png_const_charp) {}

void writeToMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        sink->bytes->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    // The error is raised once the try block, and all it held, is over.
    if (!appended) {
        sink->outOfMemory = 1;
        png_error(png, "out of memory");
    }
}

void flushNothing(png_structp) {}

// 1 when written, 0 with sink->message (or outOfMemory) set.
int encodeWithLibpng(const PngSource* in, PngSink* sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, onError, onWarning);
    if (png == nullptr) {
        sink->outOfMemory = 1;
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        sink->outOfMemory = 1;
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, sink, writeToMemory, flushNothing);
    // A picture may be 16777216 pixels wide in one row; libpng's own limit
    // (a million) is for the files it reads.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    const int channels = in->alpha != nullptr ? 4 : 3;
    png_set_IHDR(png, info, in->width, in->height, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < in->height; ++y) {
        const std::size_t first = static_cast<std::size_t>(y) * in->width;
        std::uint8_t* out = in->row;
        for (png_uint_32 x = 0; x < in->width; ++x) {
            const RGBColor c = in->colors[first + x];
            *out++ = c.red;
            *out++ = c.green;
            *out++ = c.blue;
            if (channels == 4) *out++ = in->alpha[first + x];
        }
        png_write_row(png, in->row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

}  // namespace

bool pngWritable(std::string& why) {
    why.clear();
    return true;
}

bool encodePng(const Picture& picture, std::string& bytes, std::string& why) {
    bytes.clear();
    const std::size_t count = pixelCount(picture);
    if (picture.indexed || count == 0 || count > kMaxPixels || picture.colors.size() != count ||
        (!picture.alpha.empty() && picture.alpha.size() != count)) {
        why = "it is no truecolour picture of 1 to " + std::to_string(kMaxPixels) + " pixels";
        return false;
    }
    std::vector<std::uint8_t> row;
    try {
        row.resize(std::size_t{picture.width} * 4);
    } catch (const std::bad_alloc&) {
        why = "there is not enough memory";
        return false;
    }
    const PngSource in = {picture.width, picture.height, picture.colors.data(),
                          picture.alpha.empty() ? nullptr : picture.alpha.data(), row.data()};
    PngSink sink{};
    sink.bytes = &bytes;
    if (encodeWithLibpng(&in, &sink) == 0) {
        bytes.clear();
        why = sink.outOfMemory != 0 ? std::string("there is not enough memory") : std::string("libpng: ") + sink.message;
        return false;
    }
    return true;
}

#else  // no libpng

bool pngWritable(std::string& why) {
    why = "this build of pelgen-palette writes no PNG (it was built without libpng)";
    return false;
}

bool encodePng(const Picture& picture, std::string& bytes, std::string& why) {
    (void)picture;
    bytes.clear();
    return pngWritable(why);
}

#endif
