// SPDX-License-Identifier: MIT
// Aseprite files, read from the format's public description. The file is
// walked twice. The first walk takes in the structure (the header, every
// frame's header, the layers, the palette, the tags, and where each cel's
// bytes lie) and decodes nothing; everything that bounds the work (frames,
// canvas, each cel's size, all the cels' pixels together) is checked then,
// before a single cel is inflated. The second walk composites each frame
// as the paint program shows it, inflating each cel as it is drawn, so that
// no more than one cel's pixels are held at a time.
//
// A compressed cel is inflated into exactly the bytes its size needs, and
// never more: a stream that would give more is refused at the first byte
// past them, so a small file that inflates to gigabytes costs no more than
// the pixels it claims.
#include "frames/aseprite.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "text/printable.h"

#ifdef PELGEN_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kFrameHeaderBytes = 16;
constexpr std::size_t kChunkHeaderBytes = 6;
constexpr std::uint16_t kFrameMagic = 0xF1FA;

// Every cel drawn, each as often as it is drawn, at most this many pixels
// in all: a canvas at pelgen-palette's largest with eight full layers. A
// file of many cels, each small on the disk and huge inflated, would
// otherwise cost minutes of inflating.
constexpr std::uint64_t kMaxCelPixelsDrawn = 8 * kMaxPixels;

constexpr std::uint16_t kLayerVisible = 1;
constexpr std::uint16_t kLayerBackground = 8;
constexpr std::uint16_t kLayerReference = 64;

constexpr std::uint16_t kGroupLayer = 1;
constexpr std::uint16_t kTilemapLayer = 2;

constexpr std::uint16_t kRawCel = 0;
constexpr std::uint16_t kLinkedCel = 1;
constexpr std::uint16_t kCompressedCel = 2;
constexpr std::uint16_t kTilemapCel = 3;

constexpr std::uint16_t kOldPalette64Chunk = 0x0004;
constexpr std::uint16_t kOldPaletteChunk = 0x0011;
constexpr std::uint16_t kLayerChunk = 0x2004;
constexpr std::uint16_t kCelChunk = 0x2005;
constexpr std::uint16_t kTagsChunk = 0x2018;
constexpr std::uint16_t kPaletteChunk = 0x2019;

// The blend modes as the paint program names them, by their number.
const char* const kBlendModes[] = {"Normal",     "Multiply",   "Screen",     "Overlay",    "Darken",
                                   "Lighten",    "Color Dodge", "Color Burn", "Hard Light", "Soft Light",
                                   "Difference", "Exclusion",  "Hue",        "Saturation", "Color",
                                   "Luminosity", "Addition",   "Subtract",   "Divide"};

// The bytes of one container (the header, a chunk's data), read in order;
// a read past its end fails and reads nothing.
class Cursor {
public:
    Cursor(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    bool u8(std::uint8_t& value) {
        if (left() < 1) return false;
        value = bytes_[at_++];
        return true;
    }
    bool u16(std::uint16_t& value) {
        if (left() < 2) return false;
        value = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    bool i16(std::int16_t& value) {
        std::uint16_t raw = 0;
        if (!u16(raw)) return false;
        value = static_cast<std::int16_t>(raw >= 0x8000 ? static_cast<int>(raw) - 0x10000 : static_cast<int>(raw));
        return true;
    }
    bool u32(std::uint32_t& value) {
        std::uint16_t low = 0;
        std::uint16_t high = 0;
        if (left() < 4 || !u16(low) || !u16(high)) return false;
        value = static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16);
        return true;
    }
    bool skip(std::size_t count) {
        if (left() < count) return false;
        at_ += count;
        return true;
    }
    bool text(std::string& value) {
        std::uint16_t length = 0;
        if (!u16(length) || left() < length) return false;
        value.assign(reinterpret_cast<const char*>(bytes_ + at_), length);
        at_ += length;
        return true;
    }
    std::size_t left() const { return size_ - at_; }
    const std::uint8_t* here() const { return bytes_ + at_; }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

typedef struct tagLayer {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t type = 0;
    std::uint16_t level = 0;
    std::uint16_t blend = 0;
    std::uint8_t opacity = 255;
    bool background = false;
    bool shown = false;  // drawn: visible, under visible groups only, no reference layer
} Layer;

// A cel as the file has it; its pixels stay where they are in the file.
typedef struct tagCel {
    std::uint16_t layer = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t opacity = 255;
    std::uint16_t type = 0;
    std::int16_t z = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t link = 0;  // a linked cel's frame
    const std::uint8_t* data = nullptr;  // raw pixels or the zlib stream
    std::size_t dataSize = 0;
} Cel;

typedef struct tagRgba {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
} Rgba;

typedef struct tagSprite {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t depth = 0;
    std::size_t pixelBytes = 0;  // a cel's bytes a pixel: 4, 2 or 1
    bool opacityValid = false;
    std::uint8_t transparent = 0;
    std::vector<Layer> layers;
    // Each frame's cels by layer index.
    std::vector<std::map<std::uint16_t, Cel>> cels;
    std::vector<std::uint16_t> durations;
    std::vector<FrameTag> tags;
    std::vector<Rgba> palette;  // at most 256 entries: what an index reaches
    bool newPalette = false;
    std::vector<Rgba> oldPalette;
} Sprite;

std::string quoted(const std::string& name) { return "\"" + printable(name) + "\""; }

std::string frameText(std::size_t frame) { return "frame " + std::to_string(frame); }

std::string sizeText(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " by " + std::to_string(height);
}

// a * b / 255, rounded to the nearest.
std::uint8_t mul255(unsigned a, unsigned b) {
    const unsigned t = a * b + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

bool readHeader(const std::uint8_t* bytes, std::size_t size, Sprite& sprite, std::uint16_t& frameCount,
                std::uint16_t& speed, std::size_t& fileSize, std::string& why) {
    if (size < kHeaderBytes) {
        why = "is cut short: an Aseprite file's header is 128 bytes, and it has " + std::to_string(size);
        return false;
    }
    Cursor header(bytes, kHeaderBytes);
    std::uint32_t declared = 0;
    std::uint16_t magic = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t flags = 0;
    header.u32(declared);
    header.u16(magic);
    header.u16(frameCount);
    header.u16(width);
    header.u16(height);
    header.u16(sprite.depth);
    header.u32(flags);
    header.u16(speed);
    header.skip(8);
    header.u8(sprite.transparent);
    if (declared < kHeaderBytes) {
        why = "says it has " + std::to_string(declared) + " bytes, fewer than its 128-byte header";
        return false;
    }
    if (declared > size) {
        why = "is cut short: its header says it has " + std::to_string(declared) + " bytes, and it has " +
              std::to_string(size);
        return false;
    }
    fileSize = declared;
    if (frameCount == 0) {
        why = "has no frames";
        return false;
    }
    if (frameCount > kMaxFrames) {
        why = "has " + std::to_string(frameCount) + " frames, more than the " + std::to_string(kMaxFrames) +
              " pelgen-palette takes";
        return false;
    }
    sprite.width = width;
    sprite.height = height;
    const std::uint64_t pixels = std::uint64_t{width} * height * frameCount;
    if (pixels == 0) {
        why = "is " + sizeText(width, height) + " pixels: a frame has one pixel at least";
        return false;
    }
    if (pixels > kMaxFramePixels) {
        why = "claims " + sizeText(width, height) + " pixels in " + std::to_string(frameCount) + " frames (" +
              std::to_string(pixels) + " pixels); pelgen-palette reads at most " + std::to_string(kMaxFramePixels) +
              " in all";
        return false;
    }
    switch (sprite.depth) {
    case 32: sprite.pixelBytes = 4; break;
    case 16: sprite.pixelBytes = 2; break;
    case 8: sprite.pixelBytes = 1; break;
    default:
        why = "has a colour depth of " + std::to_string(sprite.depth) +
              " bits per pixel; an Aseprite file has 8 (indexed), 16 (greyscale) or 32 (RGBA)";
        return false;
    }
    sprite.opacityValid = (flags & 1) != 0;
    return true;
}

std::string chunkEndsEarly(const char* kind, std::size_t frame) {
    return std::string("has ") + kind + " chunk in " + frameText(frame) + " that ends early";
}

bool readLayer(Cursor& data, std::size_t frame, Sprite& sprite, std::string& why) {
    Layer layer;
    if (!data.u16(layer.flags) || !data.u16(layer.type) || !data.u16(layer.level) || !data.skip(4) ||
        !data.u16(layer.blend) || !data.u8(layer.opacity) || !data.skip(3) || !data.text(layer.name)) {
        why = chunkEndsEarly("a layer", frame);
        return false;
    }
    // A tilemap layer's tileset: nothing here draws it, but it is the chunk's.
    if (layer.type == kTilemapLayer && !data.skip(4)) {
        why = chunkEndsEarly("a layer", frame);
        return false;
    }
    layer.background = (layer.flags & kLayerBackground) != 0;
    sprite.layers.push_back(std::move(layer));
    return true;
}

bool readCel(Cursor& data, std::size_t frame, Sprite& sprite, std::string& why) {
    Cel cel;
    bool whole = data.u16(cel.layer) && data.i16(cel.x) && data.i16(cel.y) && data.u8(cel.opacity) &&
                 data.u16(cel.type) && data.i16(cel.z) && data.skip(5);
    if (whole) {
        switch (cel.type) {
        case kLinkedCel:
            whole = data.u16(cel.link);
            break;
        case kRawCel:
        case kCompressedCel:
        case kTilemapCel:
            whole = data.u16(cel.width) && data.u16(cel.height);
            break;
        default:
            break;  // refused by name once the layers are known
        }
    }
    if (!whole) {
        why = chunkEndsEarly("a cel", frame);
        return false;
    }
    cel.data = data.here();
    cel.dataSize = data.left();
    std::map<std::uint16_t, Cel>& cels = sprite.cels[frame];
    if (!cels.emplace(cel.layer, cel).second) {
        why = "has two cels in " + frameText(frame) + " on " +
              (cel.layer < sprite.layers.size() ? "the layer " + quoted(sprite.layers[cel.layer].name)
                                                : "layer " + std::to_string(cel.layer));
        return false;
    }
    return true;
}

bool readPalette(Cursor& data, std::size_t frame, Sprite& sprite, std::string& why) {
    std::uint32_t size = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    if (!data.u32(size) || !data.u32(first) || !data.u32(last) || !data.skip(8)) {
        why = chunkEndsEarly("a palette", frame);
        return false;
    }
    if (first > last || last >= size) {
        why = "has a palette chunk in " + frameText(frame) + " that sets entries " + std::to_string(first) + " to " +
              std::to_string(last) + " of a palette of " + std::to_string(size);
        return false;
    }
    sprite.newPalette = true;
    sprite.palette.resize(std::min<std::uint32_t>(size, 256), Rgba{0, 0, 0, 255});
    for (std::uint64_t i = first; i <= last; ++i) {
        std::uint16_t flags = 0;
        Rgba entry{};
        std::string name;
        if (!data.u16(flags) || !data.u8(entry.red) || !data.u8(entry.green) || !data.u8(entry.blue) ||
            !data.u8(entry.alpha) || ((flags & 1) != 0 && !data.text(name))) {
            why = chunkEndsEarly("a palette", frame);
            return false;
        }
        if (i < sprite.palette.size()) sprite.palette[i] = entry;
    }
    return true;
}

// The chunks older versions wrote, read only when there is no new one:
// packets of entries, each after a number of entries left as they are.
bool readOldPalette(Cursor& data, std::size_t frame, bool sixBits, Sprite& sprite, std::string& why) {
    std::uint16_t packets = 0;
    if (!data.u16(packets)) {
        why = chunkEndsEarly("an old palette", frame);
        return false;
    }
    std::size_t index = 0;
    for (std::uint32_t p = 0; p < packets; ++p) {
        std::uint8_t skip = 0;
        std::uint8_t count = 0;
        if (!data.u8(skip) || !data.u8(count)) {
            why = chunkEndsEarly("an old palette", frame);
            return false;
        }
        index += skip;
        const std::size_t colours = count == 0 ? 256 : count;
        if (index + colours > 256) {
            why = "has an old palette chunk in " + frameText(frame) + " that sets entries past 255";
            return false;
        }
        if (sprite.oldPalette.size() < index + colours) sprite.oldPalette.resize(index + colours, Rgba{0, 0, 0, 255});
        for (std::size_t c = 0; c < colours; ++c, ++index) {
            std::uint8_t rgb[3] = {};
            if (!data.u8(rgb[0]) || !data.u8(rgb[1]) || !data.u8(rgb[2])) {
                why = chunkEndsEarly("an old palette", frame);
                return false;
            }
            if (sixBits) {
                for (std::uint8_t& v : rgb) v = static_cast<std::uint8_t>(std::min(63, int{v}) * 255 / 63);
            }
            sprite.oldPalette[index] = Rgba{rgb[0], rgb[1], rgb[2], 255};
        }
    }
    return true;
}

bool readTags(Cursor& data, std::size_t frame, Sprite& sprite, std::string& why) {
    std::uint16_t count = 0;
    if (!data.u16(count) || !data.skip(8)) {
        why = chunkEndsEarly("a tags", frame);
        return false;
    }
    for (std::uint32_t t = 0; t < count; ++t) {
        std::uint16_t from = 0;
        std::uint16_t to = 0;
        std::uint8_t direction = 0;
        FrameTag tag;
        // The repeat count and the tag's colour say nothing about the frames.
        if (!data.u16(from) || !data.u16(to) || !data.u8(direction) || !data.skip(12) || !data.text(tag.name)) {
            why = chunkEndsEarly("a tags", frame);
            return false;
        }
        if (direction > 3) {
            why = "has the tag " + quoted(tag.name) + " of an unknown direction (" + std::to_string(direction) + ")";
            return false;
        }
        tag.from = from;
        tag.to = to;
        tag.direction = static_cast<TagDirection>(direction);
        sprite.tags.push_back(std::move(tag));
    }
    return true;
}

bool readChunk(std::uint16_t type, Cursor data, std::size_t frame, Sprite& sprite, std::string& why) {
    switch (type) {
    case kLayerChunk: return readLayer(data, frame, sprite, why);
    case kCelChunk: return readCel(data, frame, sprite, why);
    case kPaletteChunk: return readPalette(data, frame, sprite, why);
    case kOldPalette64Chunk: return readOldPalette(data, frame, false, sprite, why);
    case kOldPaletteChunk: return readOldPalette(data, frame, true, sprite, why);
    case kTagsChunk: return readTags(data, frame, sprite, why);
    default: return true;  // cel extras, profiles, user data, slices, tilesets, masks: nothing drawn
    }
}

bool readFrames(const std::uint8_t* bytes, std::size_t fileSize, std::uint16_t frameCount, std::uint16_t speed,
                Sprite& sprite, std::string& why) {
    sprite.cels.resize(frameCount);
    std::size_t at = kHeaderBytes;
    for (std::size_t f = 0; f < frameCount; ++f) {
        if (fileSize - at < kFrameHeaderBytes) {
            why = "ends inside the header of " + frameText(f);
            return false;
        }
        Cursor header(bytes + at, kFrameHeaderBytes);
        std::uint32_t frameBytes = 0;
        std::uint16_t magic = 0;
        std::uint16_t oldChunks = 0;
        std::uint16_t duration = 0;
        std::uint32_t newChunks = 0;
        header.u32(frameBytes);
        header.u16(magic);
        header.u16(oldChunks);
        header.u16(duration);
        header.skip(2);
        header.u32(newChunks);
        if (magic != kFrameMagic) {
            why = "has no frame's magic number (0xF1FA) at the start of " + frameText(f);
            return false;
        }
        if (frameBytes < kFrameHeaderBytes) {
            why = "has " + frameText(f) + " of " + std::to_string(frameBytes) + " bytes, fewer than its 16-byte header";
            return false;
        }
        if (frameBytes > fileSize - at) {
            why = "is cut short: " + frameText(f) + " says it has " + std::to_string(frameBytes) + " bytes, and " +
                  std::to_string(fileSize - at) + " are left";
            return false;
        }
        // The old count says 0xFFFF when there may be more; the new one, 0 when it was not written.
        const std::uint32_t chunks = newChunks != 0 ? newChunks : oldChunks;
        // Files of the first version of the format kept one speed for all.
        const std::uint32_t shown = duration != 0 ? duration : speed;
        if (shown > kMaxFrameDuration) {
            why = "shows " + frameText(f) + " for " + std::to_string(shown) + " ms; pelgen-palette takes at most " +
                  std::to_string(kMaxFrameDuration) + " ms a frame";
            return false;
        }
        sprite.durations.push_back(static_cast<std::uint16_t>(shown));
        const std::uint8_t* frame = bytes + at;
        std::size_t inFrame = kFrameHeaderBytes;
        for (std::uint32_t c = 0; c < chunks; ++c) {
            if (frameBytes - inFrame < kChunkHeaderBytes) {
                why = "says " + frameText(f) + " has " + std::to_string(chunks) + " chunks, and its bytes end after " +
                      std::to_string(c);
                return false;
            }
            Cursor chunkHeader(frame + inFrame, kChunkHeaderBytes);
            std::uint32_t chunkBytes = 0;
            std::uint16_t type = 0;
            chunkHeader.u32(chunkBytes);
            chunkHeader.u16(type);
            if (chunkBytes < kChunkHeaderBytes) {
                why = "has a chunk in " + frameText(f) + " of " + std::to_string(chunkBytes) +
                      " bytes, fewer than a chunk's 6-byte header";
                return false;
            }
            if (chunkBytes > frameBytes - inFrame) {
                why = "has a chunk in " + frameText(f) + " of " + std::to_string(chunkBytes) +
                      " bytes that runs past the end of the frame (" + std::to_string(frameBytes - inFrame) + " are left)";
                return false;
            }
            if (!readChunk(type, Cursor(frame + inFrame + kChunkHeaderBytes, chunkBytes - kChunkHeaderBytes), f, sprite,
                           why)) {
                return false;
            }
            inFrame += chunkBytes;
        }
        at += frameBytes;
    }
    return true;
}

// Which layers are drawn, and what no drawing here can show: a layer is
// drawn when it and every group above it are visible. What is not drawn is
// never refused.
bool arrangeLayers(Sprite& sprite, std::string& why) {
    std::vector<bool> groupShown;  // for each child level, whether the group open there is seen
    for (Layer& layer : sprite.layers) {
        if (layer.level > groupShown.size()) {
            why = "has the layer " + quoted(layer.name) + " at child level " + std::to_string(layer.level) +
                  " under no group of level " + std::to_string(layer.level - 1);
            return false;
        }
        groupShown.resize(layer.level);
        const bool above = std::all_of(groupShown.begin(), groupShown.end(), [](bool shown) { return shown; });
        const bool visible = above && (layer.flags & kLayerVisible) != 0;
        if (layer.type == kGroupLayer) groupShown.push_back(visible);
        if (layer.type > kTilemapLayer) {
            why = "has the layer " + quoted(layer.name) + " of an unknown type (" + std::to_string(layer.type) + ")";
            return false;
        }
        layer.shown = visible && layer.type != kGroupLayer && (layer.flags & kLayerReference) == 0;
        if (!visible || (layer.flags & kLayerReference) != 0) continue;
        if (layer.type == kTilemapLayer) {
            why = "has the tilemap layer " + quoted(layer.name) + "; pelgen-palette reads no tilemaps";
            return false;
        }
        if (layer.blend != 0) {
            if (layer.blend >= sizeof kBlendModes / sizeof kBlendModes[0]) {
                why = "uses an unknown blend mode (" + std::to_string(layer.blend) + ") on the layer " + quoted(layer.name);
            } else {
                why = std::string("uses the blend mode ") + kBlendModes[layer.blend] + " on the " +
                      (layer.type == kGroupLayer ? "group " : "layer ") + quoted(layer.name) +
                      "; pelgen-palette composites the Normal mode only";
            }
            return false;
        }
        // A group seen through is its layers drawn together, then the whole
        // at its opacity; drawing each of them at it would not be the same.
        if (layer.type == kGroupLayer && sprite.opacityValid && layer.opacity != 255) {
            why = "has the group " + quoted(layer.name) + " at an opacity of " + std::to_string(layer.opacity) +
                  " of 255; pelgen-palette composites groups fully opaque only";
            return false;
        }
    }
    return true;
}

// The cel whose pixels the cel of `layer` in `frame` shows: itself, or the
// one a linked cel links to (always an earlier frame's, so links end).
bool sourceCel(const Sprite& sprite, std::size_t frame, std::uint16_t layer, const Cel*& source, std::string& why) {
    const Cel* cel = &sprite.cels[frame].at(layer);
    while (cel->type == kLinkedCel) {
        const std::string name = quoted(sprite.layers[layer].name);
        if (cel->link >= frame) {
            why = "has a linked cel in " + frameText(frame) + " on the layer " + name + " that links to " +
                  frameText(cel->link) + ", not an earlier frame";
            return false;
        }
        const auto found = sprite.cels[cel->link].find(layer);
        if (found == sprite.cels[cel->link].end()) {
            why = "has a linked cel in " + frameText(frame) + " on the layer " + name + " that links to " +
                  frameText(cel->link) + ", which has no cel on that layer";
            return false;
        }
        frame = cel->link;
        cel = &found->second;
    }
    source = cel;
    return true;
}

// Every cel checked before any is decoded: its layer, its kind, its size,
// and all the pixels that drawing them would inflate.
bool checkCels(const Sprite& sprite, std::string& why) {
    std::uint64_t drawn = 0;
    for (std::size_t f = 0; f < sprite.cels.size(); ++f) {
        for (const auto& [index, cel] : sprite.cels[f]) {
            if (index >= sprite.layers.size()) {
                why = "has a cel in " + frameText(f) + " on layer " + std::to_string(index) + ", and it has " +
                      std::to_string(sprite.layers.size()) + " layers";
                return false;
            }
            const Layer& layer = sprite.layers[index];
            if (layer.type == kGroupLayer) {
                why = "has a cel in " + frameText(f) + " on the group " + quoted(layer.name) + ", which holds layers, not pixels";
                return false;
            }
            if (!layer.shown) continue;
            if (cel.type == kTilemapCel) {
                why = "has a tilemap cel in " + frameText(f) + " on the layer " + quoted(layer.name) +
                      "; pelgen-palette reads no tilemaps";
                return false;
            }
            if (cel.type > kTilemapCel) {
                why = "has a cel of an unknown type (" + std::to_string(cel.type) + ") in " + frameText(f) +
                      " on the layer " + quoted(layer.name);
                return false;
            }
            const Cel* source = nullptr;
            if (!sourceCel(sprite, f, index, source, why)) return false;
            const std::uint64_t pixels = std::uint64_t{source->width} * source->height;
            if (pixels > kMaxPixels) {
                why = "has a cel of " + sizeText(source->width, source->height) + " pixels on the layer " +
                      quoted(layer.name) + "; pelgen-palette reads at most " + std::to_string(kMaxPixels) + " a cel";
                return false;
            }
            if (source->type == kRawCel && source->dataSize < pixels * sprite.pixelBytes) {
                why = "has a cel in " + frameText(f) + " on the layer " + quoted(layer.name) + " whose pixels end early";
                return false;
            }
            if (source->type == kCompressedCel && !asepriteCompressedSupported()) {
                why = "has compressed cels, which this build of pelgen-palette does not read (it was built without zlib)";
                return false;
            }
            drawn += pixels;
        }
    }
    if (drawn > kMaxCelPixelsDrawn) {
        why = "has cels of " + std::to_string(drawn) + " pixels in all to draw; pelgen-palette draws at most " +
              std::to_string(kMaxCelPixelsDrawn);
        return false;
    }
    return true;
}

bool checkTags(const Sprite& sprite, std::string& why) {
    const std::size_t frames = sprite.cels.size();
    for (const FrameTag& tag : sprite.tags) {
        if (tag.from > tag.to) {
            why = "has the tag " + quoted(tag.name) + " from " + frameText(tag.from) + " back to " + frameText(tag.to);
            return false;
        }
        if (tag.to >= frames) {
            why = "has the tag " + quoted(tag.name) + " up to " + frameText(tag.to) + ", and it has " +
                  std::to_string(frames) + " frames (0 to " + std::to_string(frames - 1) + ")";
            return false;
        }
    }
    return true;
}

#ifdef PELGEN_HAVE_ZLIB
enum class Inflated { Whole, Less, More, Damaged };

// Inflates into exactly `size` bytes. Past them one byte more is asked
// for, which tells the stream's end from more data; nothing further is
// inflated either way.
Inflated inflateExactly(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t size) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK) return Inflated::Damaged;
    // A chunk holds at most 4 GB less its header, which uInt holds.
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(inSize);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(size);
    std::uint8_t spare = 0;
    bool full = false;
    Inflated result = Inflated::Damaged;
    for (;;) {
        if (stream.avail_out == 0) {
            if (full) {
                result = Inflated::More;
                break;
            }
            full = true;
            stream.next_out = &spare;
            stream.avail_out = 1;
        }
        const uInt inBefore = stream.avail_in;
        const uInt outBefore = stream.avail_out;
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            if (!full) {
                result = stream.avail_out == 0 ? Inflated::Whole : Inflated::Less;
            } else {
                result = stream.avail_out == 1 ? Inflated::Whole : Inflated::More;
            }
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) break;
        if (stream.avail_in == inBefore && stream.avail_out == outBefore) {
            // The chunk ends before the stream does.
            result = full ? Inflated::Damaged : Inflated::Less;
            break;
        }
    }
    inflateEnd(&stream);
    return result;
}
#endif

// A cel's stored pixels, `width * height * pixelBytes` bytes.
bool celBytes(const Sprite& sprite, const Cel& cel, std::size_t frame, const Layer& layer, std::vector<std::uint8_t>& pixels,
              std::string& why) {
    const std::size_t size = std::size_t{cel.width} * cel.height * sprite.pixelBytes;
    if (cel.type == kRawCel) {
        pixels.assign(cel.data, cel.data + size);
        return true;
    }
    pixels.resize(size);
#ifdef PELGEN_HAVE_ZLIB
    const std::string where = "in " + frameText(frame) + " on the layer " + quoted(layer.name);
    switch (inflateExactly(cel.data, cel.dataSize, pixels.data(), size)) {
    case Inflated::Whole: return true;
    case Inflated::Less:
        why = "has a cel " + where + " whose compressed pixels hold less than its " + sizeText(cel.width, cel.height) +
              " pixels";
        return false;
    case Inflated::More:
        why = "has a cel " + where + " whose compressed pixels hold more than its " + sizeText(cel.width, cel.height) +
              " pixels";
        return false;
    case Inflated::Damaged: break;
    }
    why = "has a cel " + where + " whose compressed pixels are damaged";
#else
    (void)frame;
    (void)layer;
    why = "has compressed cels, which this build of pelgen-palette does not read (it was built without zlib)";
#endif
    return false;
}

// One cel pixel as a colour; an index that is the transparent one is
// transparent except on the background layer, which has no transparency.
Rgba colourOf(const Sprite& sprite, const std::uint8_t* p, bool background) {
    switch (sprite.pixelBytes) {
    case 4: return Rgba{p[0], p[1], p[2], p[3]};
    case 2: return Rgba{p[0], p[0], p[0], p[1]};
    default:
        if (p[0] == sprite.transparent && !background) return Rgba{0, 0, 0, 0};
        if (p[0] < sprite.palette.size()) return sprite.palette[p[0]];
        return Rgba{0, 0, 0, 255};
    }
}

// Normal blending: `source` at `opacity` over what is there.
void blendOver(Rgba& under, Rgba source, std::uint8_t opacity) {
    const unsigned sa = mul255(source.alpha, opacity);
    if (sa == 0) return;
    const unsigned ba = under.alpha;
    const unsigned ra = sa + ba - mul255(ba, sa);
    const unsigned below = ra - sa;  // what shows of the colour under it
    auto channel = [&](std::uint8_t s, std::uint8_t b) {
        return static_cast<std::uint8_t>((s * sa + b * below + ra / 2) / ra);
    };
    under = Rgba{channel(source.red, under.red), channel(source.green, under.green), channel(source.blue, under.blue),
                 static_cast<std::uint8_t>(ra)};
}

typedef struct tagDraw {
    std::uint16_t layer;
    std::int16_t z;
    const Cel* source;
} Draw;

// The cels of a frame in the order they are drawn, bottom first: by layer,
// each moved by its z-index (the layer's index plus the z-index, and the
// z-index between equals).
std::vector<Draw> drawOrder(const Sprite& sprite, std::size_t frame) {
    std::vector<Draw> order;
    for (const auto& [index, cel] : sprite.cels[frame]) {
        if (!sprite.layers[index].shown) continue;
        const Cel* source = nullptr;
        std::string unused;
        sourceCel(sprite, frame, index, source, unused);  // checked already
        order.push_back(Draw{index, cel.z, source});
    }
    std::stable_sort(order.begin(), order.end(), [](const Draw& a, const Draw& b) {
        const int ka = a.layer + a.z;
        const int kb = b.layer + b.z;
        return ka < kb || (ka == kb && a.z < b.z);
    });
    return order;
}

// The canvas rows and columns a cel covers: [from, to) of each, clipped.
struct Span {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
};
Span clip(std::int32_t at, std::uint32_t length, std::uint32_t canvas) {
    const std::int64_t from = std::max<std::int64_t>(at, 0);
    const std::int64_t to = std::min<std::int64_t>(std::int64_t{at} + length, canvas);
    if (from >= to) return Span{};
    return Span{static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)};
}

// Calls visit(layer, opacity, canvasAt, celAt) for every pixel of every
// cel that `frame` shows, bottom to top, clipped to the canvas: the pixel's
// place on the canvas and in the cel's bytes (in pixels), at the layer's
// opacity times the cel's. visit returns false to stop there. False with
// the reason when a cel's pixels cannot be had.
template <typename Visit>
bool eachCelPixel(const Sprite& sprite, std::size_t frame, std::vector<std::uint8_t>& pixels, std::string& why,
                  Visit visit) {
    for (const Draw& draw : drawOrder(sprite, frame)) {
        const Layer& layer = sprite.layers[draw.layer];
        const Cel& cel = *draw.source;
        const std::uint8_t opacity = mul255(sprite.opacityValid ? layer.opacity : 255, cel.opacity);
        if (!celBytes(sprite, cel, frame, layer, pixels, why)) return false;
        const Span rows = clip(cel.y, cel.height, sprite.height);
        const Span columns = clip(cel.x, cel.width, sprite.width);
        for (std::uint32_t y = rows.from; y < rows.to; ++y) {
            for (std::uint32_t x = columns.from; x < columns.to; ++x) {
                const std::size_t at =
                    std::size_t(std::int64_t{y} - cel.y) * cel.width + std::size_t(std::int64_t{x} - cel.x);
                if (!visit(layer, opacity, std::size_t{y} * sprite.width + x, at)) return true;
            }
        }
    }
    return true;
}

// A frame of an indexed sprite as indices, when it can be one: every cel
// drawn is fully opaque and every pixel either a fully opaque entry or
// transparent. False (and `blended`) when a pixel would need blending.
bool drawIndexed(const Sprite& sprite, std::size_t frame, std::vector<std::uint8_t>& indices, bool& blended,
                 std::string& why) {
    indices.assign(std::size_t{sprite.width} * sprite.height, sprite.transparent);
    std::vector<std::uint8_t> pixels;
    return eachCelPixel(sprite, frame, pixels, why,
                        [&](const Layer& layer, std::uint8_t opacity, std::size_t canvasAt, std::size_t celAt) {
                            const std::uint8_t index = pixels[celAt];
                            if (index == sprite.transparent) {
                                if (!layer.background) return true;
                                blended = true;  // drawn opaque, where the index stands for transparent pixels
                                return false;
                            }
                            const std::uint8_t alpha = index < sprite.palette.size() ? sprite.palette[index].alpha : 255;
                            if (alpha == 0) return true;
                            if (alpha != 255 || opacity != 255) {
                                blended = true;
                                return false;
                            }
                            indices[canvasAt] = index;
                            return true;
                        });
}

bool drawTruecolour(const Sprite& sprite, std::size_t frame, std::vector<Rgba>& canvas, std::string& why) {
    canvas.assign(std::size_t{sprite.width} * sprite.height, Rgba{0, 0, 0, 0});
    std::vector<std::uint8_t> pixels;
    return eachCelPixel(sprite, frame, pixels, why,
                        [&](const Layer& layer, std::uint8_t opacity, std::size_t canvasAt, std::size_t celAt) {
                            blendOver(canvas[canvasAt],
                                      colourOf(sprite, &pixels[celAt * sprite.pixelBytes], layer.background), opacity);
                            return true;
                        });
}

Picture framePicture(const Sprite& sprite) {
    Picture picture;
    picture.width = sprite.width;
    picture.height = sprite.height;
    picture.format = "Aseprite";
    picture.bitsPerPixel = sprite.depth;
    return picture;
}

bool composite(const Sprite& sprite, Frames& frames, std::string& why) {
    const std::size_t count = sprite.cels.size();
    // An indexed sprite's frames keep its indices when no pixel is blended.
    bool blended = sprite.pixelBytes != 1 || sprite.transparent >= sprite.palette.size();
    if (!blended) {
        std::vector<RGBColor> table;
        std::vector<std::uint8_t> alpha;
        for (const Rgba& entry : sprite.palette) {
            table.push_back(RGBColor{entry.red, entry.green, entry.blue});
            alpha.push_back(entry.alpha);
        }
        alpha[sprite.transparent] = 0;
        for (std::size_t f = 0; f < count && !blended; ++f) {
            Picture picture = framePicture(sprite);
            picture.indexed = true;
            picture.table = table;
            picture.alpha = alpha;
            if (!drawIndexed(sprite, f, picture.indices, blended, why)) return false;
            frames.pictures.push_back(std::move(picture));
        }
        if (!blended) return true;
        frames.pictures.clear();
    }
    std::vector<Rgba> canvas;
    for (std::size_t f = 0; f < count; ++f) {
        if (!drawTruecolour(sprite, f, canvas, why)) return false;
        Picture picture = framePicture(sprite);
        picture.colors.reserve(canvas.size());
        picture.alpha.reserve(canvas.size());
        for (const Rgba& pixel : canvas) {
            picture.colors.push_back(RGBColor{pixel.red, pixel.green, pixel.blue});
            picture.alpha.push_back(pixel.alpha);
        }
        frames.pictures.push_back(std::move(picture));
    }
    return true;
}

bool decodeSprite(const std::uint8_t* bytes, std::size_t size, Frames& frames, std::string& why) {
    Sprite sprite;
    std::uint16_t frameCount = 0;
    std::uint16_t speed = 0;
    std::size_t fileSize = 0;
    if (!readHeader(bytes, size, sprite, frameCount, speed, fileSize, why)) return false;
    if (!readFrames(bytes, fileSize, frameCount, speed, sprite, why)) return false;
    if (!sprite.newPalette) sprite.palette = sprite.oldPalette;
    if (sprite.pixelBytes == 1 && sprite.palette.empty()) {
        why = "is an indexed sprite without a palette";
        return false;
    }
    if (!arrangeLayers(sprite, why) || !checkCels(sprite, why) || !checkTags(sprite, why)) return false;
    if (!composite(sprite, frames, why)) return false;
    frames.durations = sprite.durations;
    frames.tags = sprite.tags;
    frames.format = "Aseprite";
    if (sprite.pixelBytes == 1) {
        for (const Rgba& entry : sprite.palette) frames.table.push_back(RGBColor{entry.red, entry.green, entry.blue});
    }
    return true;
}

}  // namespace

bool looksLikeAseprite(const std::uint8_t* bytes, std::size_t size) {
    return size >= 6 && bytes[4] == 0xE0 && bytes[5] == 0xA5;
}

bool asepriteCompressedSupported() {
#ifdef PELGEN_HAVE_ZLIB
    return true;
#else
    return false;
#endif
}

const char* zlibLibraryVersion() {
#ifdef PELGEN_HAVE_ZLIB
    return zlibVersion();
#else
    return "";
#endif
}

bool decodeAseprite(const std::uint8_t* bytes, std::size_t size, Frames& frames, std::string& why) {
    frames = Frames{};
    try {
        if (decodeSprite(bytes, size, frames, why)) return true;
    } catch (const std::bad_alloc&) {
        why = "could not be read: there is not enough memory";
    }
    frames = Frames{};
    return false;
}
