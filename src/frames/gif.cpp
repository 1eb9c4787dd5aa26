// SPDX-License-Identifier: MIT
// GIF through giflib. A file is read twice. First a walk of our own over
// its blocks, which decodes nothing: it counts the frames, takes each one's
// graphic control (delay, disposal, transparent index) and checks every
// bound, so that a small file that claims a huge animation costs nothing
// and a file cut short is named as such rather than as an LZW fault. Then
// giflib reads it again from memory and decodes each image's LZW data row
// by row. Putting the images together on the canvas, as a viewer shows
// them, is ours: giflib hands over each image as stored.
#include "frames/gif.h"

#ifdef PELGEN_HAVE_GIF

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// What is left where a frame was once it has been shown.
enum class Disposal {
    Keep,        // 0 (not said), 1 (leave it), and 4 to 7, which no viewer gives a meaning
    Background,  // 2: its rectangle cleared, transparent as browsers show it
    Previous,    // 3: the canvas as it was before the frame
};

struct FrameLayout {
    std::uint32_t delay = 0;  // milliseconds
    Disposal disposal = Disposal::Keep;
    int transparent = -1;     // the index not drawn, or -1
};

// What the walk over the blocks finds.
struct Layout {
    std::uint32_t width = 0;   // the canvas (logical screen)
    std::uint32_t height = 0;
    std::uint64_t frameCount = 0;
    std::uint64_t imagePixels = 0;       // every image's own width times height, together
    std::vector<FrameLayout> frames;     // the first kMaxFrames
};

constexpr std::uint8_t kImageBlock = 0x2C;
constexpr std::uint8_t kExtensionBlock = 0x21;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControl = 0xF9;
// LZW codes start one bit wider than this and grow to 12 bits: 8 is the
// most the format allows, and giflib refuses more.
constexpr unsigned kMaxLzwCodeSize = 8;

std::uint32_t le16(const std::uint8_t* at) { return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8; }

std::string frameText(std::uint64_t frame) { return "frame " + std::to_string(frame); }

std::string sizeText(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + " by " + std::to_string(height);
}

std::string cutShort(const std::string& where) { return "is cut short: it ends " + where; }

// Where a walk that found the end of the bytes was, for cutShort.
std::string withinExtension(std::uint64_t frames) {
    return frames == 0 ? "within an extension block before its first frame"
                       : "within an extension block after " + frameText(frames - 1);
}

class Walk {
public:
    Walk(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    bool atEnd() const { return at_ == size_; }
    std::size_t offset() const { return at_; }
    const std::uint8_t* take(std::size_t n) {
        if (n > size_ - at_) return nullptr;
        const std::uint8_t* from = bytes_ + at_;
        at_ += n;
        return from;
    }
    // Data sub-blocks up to their terminator; `first` sees the first one.
    // False when the bytes end before the terminator.
    template <typename First>
    bool subBlocks(First first) {
        for (bool isFirst = true;; isFirst = false) {
            const std::uint8_t* length = take(1);
            if (length == nullptr) return false;
            if (*length == 0) return true;
            const std::uint8_t* data = take(*length);
            if (data == nullptr) return false;
            if (isFirst) first(data, *length);
        }
    }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The walk: the screen, the tables and every block up to the trailer, the
// compressed data skipped block by block.
bool walkBlocks(const std::uint8_t* bytes, std::size_t size, Layout& layout, std::string& why) {
    Walk walk(bytes, size);
    const std::uint8_t* screen = walk.take(13);  // signature and logical screen descriptor
    if (screen == nullptr) {
        why = cutShort("within its header");
        return false;
    }
    layout.width = le16(screen + 6);
    layout.height = le16(screen + 8);
    const bool globalTable = (screen[10] & 0x80) != 0;
    if (globalTable && walk.take(std::size_t{3} << ((screen[10] & 7) + 1)) == nullptr) {
        why = cutShort("within its colour table");
        return false;
    }
    FrameLayout control;
    for (;;) {
        const std::uint64_t frame = layout.frameCount;
        if (walk.atEnd()) {
            why = frame == 0 ? cutShort("before its first frame")
                             : cutShort("after " + frameText(frame - 1) + ", with no trailer");
            return false;
        }
        const std::size_t blockAt = walk.offset();
        const std::uint8_t kind = *walk.take(1);
        if (kind == kTrailer) return true;
        if (kind == kExtensionBlock) {
            const std::uint8_t* label = walk.take(1);
            const bool whole = label != nullptr && walk.subBlocks([&](const std::uint8_t* data, std::uint8_t length) {
                // A graphic control extension is 4 bytes; a longer or
                // shorter one says nothing a viewer would trust.
                if (*label != kGraphicControl || length != 4) return;
                const unsigned disposal = (data[0] >> 2) & 7u;
                control.disposal = disposal == 2 ? Disposal::Background
                                   : disposal == 3 ? Disposal::Previous
                                                   : Disposal::Keep;
                control.delay = le16(data + 1) * 10;
                control.transparent = (data[0] & 1) != 0 ? data[3] : -1;
            });
            if (!whole) {
                why = cutShort(withinExtension(frame));
                return false;
            }
            continue;
        }
        if (kind != kImageBlock) {
            char text[8];
            std::snprintf(text, sizeof text, "0x%02X", kind);
            why = "is not a GIF pelgen-palette can read: the byte at " + std::to_string(blockAt) + " (" + text +
                  ")" + (frame == 0 ? std::string(", before its first frame,") : ", after " + frameText(frame - 1) + ",") +
                  " starts no block";
            return false;
        }
        const std::uint8_t* image = walk.take(9);
        const bool localTable = image != nullptr && (image[8] & 0x80) != 0;
        const std::uint8_t* codeSize = nullptr;
        if (image != nullptr && (!localTable || walk.take(std::size_t{3} << ((image[8] & 7) + 1)) != nullptr)) {
            codeSize = walk.take(1);
        }
        if (codeSize == nullptr) {
            why = cutShort("within " + frameText(frame));
            return false;
        }
        if (!globalTable && !localTable) {
            why = "is a GIF whose " + frameText(frame) + " has no colour table, and the file has no global one";
            return false;
        }
        if (*codeSize > kMaxLzwCodeSize) {
            why = "is a GIF whose " + frameText(frame) + " has an LZW code size of " + std::to_string(*codeSize) +
                  "; GIF allows at most " + std::to_string(kMaxLzwCodeSize);
            return false;
        }
        if (!walk.subBlocks([](const std::uint8_t*, std::uint8_t) {})) {
            why = cutShort("within " + frameText(frame));
            return false;
        }
        layout.imagePixels += std::uint64_t{le16(image + 4)} * le16(image + 6);
        // Counted on past the limit, so that the refusal gives the number.
        if (layout.frames.size() < kMaxFrames) layout.frames.push_back(control);
        ++layout.frameCount;
        control = FrameLayout{};
    }
}

// The bounds, before anything is decoded.
bool withinBounds(const Layout& layout, std::string& why) {
    const std::uint64_t canvas = std::uint64_t{layout.width} * layout.height;
    if (canvas == 0) {
        why = "is a GIF whose canvas is " + sizeText(layout.width, layout.height) + " pixels, which holds no picture";
        return false;
    }
    if (layout.frameCount == 0) {
        why = "is a GIF that holds no image";
        return false;
    }
    if (layout.frameCount > kMaxFrames) {
        why = "is a GIF of " + std::to_string(layout.frameCount) + " frames; pelgen-palette takes at most " +
              std::to_string(kMaxFrames);
        return false;
    }
    if (canvas > kMaxFramePixels / layout.frameCount) {
        why = "is a GIF of " + std::to_string(layout.frameCount) + " frames of " + sizeText(layout.width, layout.height) +
              " pixels (" + std::to_string(canvas * layout.frameCount) + " in all); pelgen-palette takes at most " +
              std::to_string(kMaxFramePixels) + " pixels of all frames together";
        return false;
    }
    // Images beyond the canvas are clipped, but giflib decodes every pixel.
    if (layout.imagePixels > kMaxFramePixels) {
        why = "is a GIF whose images hold " + std::to_string(layout.imagePixels) +
              " pixels together, far beyond its canvas; pelgen-palette takes at most " + std::to_string(kMaxFramePixels);
        return false;
    }
    for (std::size_t f = 0; f < layout.frames.size(); ++f) {
        if (layout.frames[f].delay > kMaxFrameDuration) {
            why = "is a GIF whose " + frameText(f) + " is shown for " + std::to_string(layout.frames[f].delay) +
                  " ms; pelgen-palette takes at most " + std::to_string(kMaxFrameDuration);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Decoding, through giflib.

struct MemoryInput {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t at;
};

// A short read is giflib's sign that the file has ended; the walk has made
// sure that it never comes.
int readFromMemory(GifFileType* gif, GifByteType* to, int length) {
    MemoryInput* in = static_cast<MemoryInput*>(gif->UserData);
    std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
    n = std::min(n, in->size - in->at);
    std::memcpy(to, in->bytes + in->at, n);
    in->at += n;
    return static_cast<int>(n);
}

struct CloseGif {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, CloseGif>;

std::string giflibSays(int error) {
    const char* text = GifErrorString(error);
    return text != nullptr ? text : "giflib gave no reason";
}

// One pixel of the canvas: a colour index and the table it indexes, table
// 0 for a pixel nothing covers (transparent), 1 for the global table.
struct Cell {
    std::uint8_t index = 0;
    std::uint16_t table = 0;
};
constexpr std::uint16_t kClear = 0;
constexpr std::uint16_t kGlobal = 1;

std::vector<RGBColor> tableOf(const ColorMapObject* map) {
    std::vector<RGBColor> table;
    if (map == nullptr) return table;
    for (int i = 0; i < map->ColorCount; ++i) {
        table.push_back(RGBColor{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    }
    return table;
}

// The canvas row each stored row of an image goes to: in order, or, for
// an interlaced image, in four passes (every eighth row from 0, every
// eighth from 4, every fourth from 2, every second from 1).
std::vector<std::uint32_t> rowOrder(std::uint32_t height, bool interlaced) {
    std::vector<std::uint32_t> rows;
    rows.reserve(height);
    if (!interlaced) {
        for (std::uint32_t y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    const std::uint32_t starts[] = {0, 4, 2, 1};
    const std::uint32_t steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (std::uint32_t y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
    }
    return rows;
}

// Every frame's canvas, as the cells above, and the tables they index.
struct Composited {
    std::vector<std::vector<RGBColor>> tables;  // [0] empty, [1] the global table, then local ones
    std::vector<std::vector<Cell>> frames;
    unsigned globalBits = 0;                     // the global table's bits, else the first local one's
};

// Draws the current image, its LZW data decoded row by row, onto the canvas
// (clipped to it): every pixel but those of the transparent index.
bool drawImage(GifFileType* gif, const Layout& layout, const FrameLayout& control, std::uint16_t table,
               std::vector<Cell>& canvas, std::string& why, std::uint64_t frame) {
    const GifImageDesc& image = gif->Image;
    const auto width = static_cast<std::uint32_t>(image.Width);
    const auto height = static_cast<std::uint32_t>(image.Height);
    const auto left = static_cast<std::uint32_t>(image.Left);
    const auto top = static_cast<std::uint32_t>(image.Top);
    if (width == 0 || height == 0) {
        // No row to ask for: the data blocks are passed over unread.
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
        while (block != nullptr) {
            if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
        }
        return true;
    }
    std::vector<GifPixelType> line(width);
    for (const std::uint32_t y : rowOrder(height, image.Interlace)) {
        if (DGifGetLine(gif, line.data(), static_cast<int>(width)) == GIF_ERROR) {
            why = "is a GIF whose " + frameText(frame) + " giflib could not decode (" + giflibSays(gif->Error) + ")";
            return false;
        }
        const std::uint32_t row = top + y;
        if (row >= layout.height) continue;
        for (std::uint32_t x = 0; x < width && left + x < layout.width; ++x) {
            const GifPixelType index = line[x];
            if (control.transparent == static_cast<int>(index)) continue;
            canvas[std::size_t{row} * layout.width + left + x] = Cell{index, table};
        }
    }
    return true;
}

// Clears what a frame covered, the rectangle clipped to the canvas.
void clearRectangle(const GifImageDesc& image, const Layout& layout, std::vector<Cell>& canvas) {
    const auto left = static_cast<std::uint32_t>(image.Left);
    const auto top = static_cast<std::uint32_t>(image.Top);
    const std::uint32_t right = std::min(layout.width, left + static_cast<std::uint32_t>(image.Width));
    const std::uint32_t bottom = std::min(layout.height, top + static_cast<std::uint32_t>(image.Height));
    for (std::uint32_t y = top; y < bottom; ++y) {
        for (std::uint32_t x = left; x < right; ++x) canvas[std::size_t{y} * layout.width + x] = Cell{};
    }
}

bool composite(const std::uint8_t* bytes, std::size_t size, const Layout& layout, Composited& out, std::string& why) {
    MemoryInput in = {bytes, size, 0};
    int error = 0;
    GifHandle gif(DGifOpen(&in, readFromMemory, &error));
    if (!gif) {
        why = "is a GIF giflib does not read (" + giflibSays(error) + ")";
        return false;
    }
    out.tables.push_back({});
    out.tables.push_back(tableOf(gif->SColorMap));
    if (gif->SColorMap != nullptr) out.globalBits = static_cast<unsigned>(gif->SColorMap->BitsPerPixel);
    std::vector<Cell> canvas(std::size_t{layout.width} * layout.height);
    std::uint64_t frame = 0;
    const auto fault = [&](const std::string& where) {
        why = "is a GIF giflib could not read " + where + " (" + giflibSays(gif->Error) + ")";
        return false;
    };
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return fault("after " + frameText(frame));
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return fault("before " + frameText(frame));
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return fault("before " + frameText(frame));
            }
            continue;
        }
        // The walk has seen the same blocks, so this is an image, and one
        // of the frames it counted.
        if (type != IMAGE_DESC_RECORD_TYPE || frame >= layout.frames.size()) return fault("after " + frameText(frame));
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return fault(frameText(frame));
        std::uint16_t table = kGlobal;
        if (gif->Image.ColorMap != nullptr) {
            std::vector<RGBColor> local = tableOf(gif->Image.ColorMap);
            if (out.globalBits == 0) out.globalBits = static_cast<unsigned>(gif->Image.ColorMap->BitsPerPixel);
            // A local table that repeats the global one draws with it.
            if (local != out.tables[kGlobal]) {
                table = static_cast<std::uint16_t>(out.tables.size());
                out.tables.push_back(std::move(local));
            }
        }
        const FrameLayout& control = layout.frames[frame];
        std::vector<Cell> before;
        if (control.disposal == Disposal::Previous) before = canvas;
        if (!drawImage(gif.get(), layout, control, table, canvas, why, frame)) {
            if (why.empty()) return fault(frameText(frame));
            return false;
        }
        out.frames.push_back(canvas);
        if (control.disposal == Disposal::Background) clearRectangle(gif->Image, layout, canvas);
        if (control.disposal == Disposal::Previous) canvas = std::move(before);
        ++frame;
    }
    if (frame != layout.frameCount) return fault("to its end");
    return true;
}

// The frames as pictures. Indexed, with the global table, when every drawn
// pixel of every frame indexes that table and transparency needs no more
// than one index: one the frames give as their transparent index that no
// drawn pixel has, or none when no pixel is left transparent. Otherwise
// truecolour, alpha 0 or 255 a pixel.
void toPictures(Composited& done, const Layout& layout, Frames& frames) {
    const std::vector<RGBColor>& global = done.tables[kGlobal];
    int transparent = -1;
    bool oneTransparent = true;
    for (const FrameLayout& control : layout.frames) {
        if (control.transparent < 0) continue;
        if (transparent >= 0 && control.transparent != transparent) oneTransparent = false;
        transparent = control.transparent;
    }
    bool allGlobal = true;
    bool anyClear = false;
    bool drawnAtTransparent = false;
    unsigned highest = 0;
    for (const std::vector<Cell>& cells : done.frames) {
        for (const Cell& cell : cells) {
            if (cell.table == kClear) {
                anyClear = true;
                continue;
            }
            allGlobal = allGlobal && cell.table == kGlobal;
            drawnAtTransparent = drawnAtTransparent || static_cast<int>(cell.index) == transparent;
            highest = std::max(highest, unsigned{cell.index});
        }
    }
    const bool alphaByIndex = oneTransparent && transparent >= 0 &&
                              static_cast<std::size_t>(transparent) < global.size() && !drawnAtTransparent;
    const bool indexed = allGlobal && (alphaByIndex || !anyClear);
    // An index from 2^bits up (an LZW code size above the table's) breaks
    // the promise of bitsPerPixel: such a picture says 8.
    const unsigned bits = done.globalBits != 0 && highest >> done.globalBits != 0 ? 8 : done.globalBits;

    frames.format = "GIF";
    frames.table = global.empty() && done.tables.size() > 2 ? done.tables[2] : global;
    for (std::size_t f = 0; f < done.frames.size(); ++f) {
        std::vector<Cell> cells;
        cells.swap(done.frames[f]);  // each frame's cells go as its picture comes
        Picture picture;
        picture.width = layout.width;
        picture.height = layout.height;
        picture.format = "GIF";
        picture.bitsPerPixel = bits;
        if (indexed) {
            picture.indexed = true;
            picture.table = global;
            if (alphaByIndex) {
                picture.alpha.assign(global.size(), 255);
                picture.alpha[static_cast<std::size_t>(transparent)] = 0;
            }
            picture.indices.reserve(cells.size());
            for (const Cell& cell : cells) {
                picture.indices.push_back(cell.table == kClear ? static_cast<std::uint8_t>(transparent) : cell.index);
            }
        } else {
            picture.colors.reserve(cells.size());
            picture.alpha.reserve(cells.size());
            for (const Cell& cell : cells) {
                const std::vector<RGBColor>& table = done.tables[cell.table];
                const bool clear = cell.table == kClear;
                // An index beyond its table shows black, as in the picture layer.
                picture.colors.push_back(!clear && cell.index < table.size() ? table[cell.index] : RGBColor{0, 0, 0});
                picture.alpha.push_back(clear ? 0 : 255);
            }
        }
        frames.pictures.push_back(std::move(picture));
        frames.durations.push_back(static_cast<std::uint16_t>(layout.frames[f].delay));
    }
}

}  // namespace

bool gifSupported() { return true; }

#define PELGEN_GIF_TEXT(x) PELGEN_GIF_TEXT_OF(x)
#define PELGEN_GIF_TEXT_OF(x) #x

const char* gifLibraryVersion() {
    return PELGEN_GIF_TEXT(GIFLIB_MAJOR) "." PELGEN_GIF_TEXT(GIFLIB_MINOR) "." PELGEN_GIF_TEXT(GIFLIB_RELEASE);
}

bool decodeGif(const std::uint8_t* bytes, std::size_t size, Frames& frames, std::string& why) {
    frames = Frames{};
    why.clear();
    Layout layout;
    if (!walkBlocks(bytes, size, layout, why) || !withinBounds(layout, why)) return false;
    try {
        Composited done;
        if (!composite(bytes, size, layout, done, why)) return false;
        toPictures(done, layout, frames);
    } catch (const std::bad_alloc&) {
        frames = Frames{};
        why = "could not be read: there is not enough memory for its " + std::to_string(layout.frameCount) +
              " frames of " + sizeText(layout.width, layout.height) + " pixels";
        return false;
    }
    return true;
}

#else  // no giflib

bool gifSupported() { return false; }

const char* gifLibraryVersion() { return ""; }

bool decodeGif(const std::uint8_t*, std::size_t, Frames&, std::string& why) {
    why = "is a GIF file; this build of pelgen-palette reads no GIF (it was built without giflib)";
    return false;
}

#endif
