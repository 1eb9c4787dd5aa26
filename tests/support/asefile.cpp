// SPDX-License-Identifier: MIT
#include "support/asefile.h"

#include <algorithm>

#ifdef PELGEN_TEST_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// Turns a sprite description into file bytes in one growing buffer. The append helpers write
// little-endian fields, the chunk builders use them to make one chunk's data each, and encode adds
// the chunk headers and lays the chunks out frame by frame. Sizes and counts are known only once
// the content is written, so the file and frame headers start as zeros and are patched afterwards.
// The spans handed back are offsets into that buffer, and withChunkCut needs them to match the
// bytes it is given.
void add8(Bytes& out, std::uint32_t value) { out.push_back(static_cast<std::uint8_t>(value)); }

// Low byte first: 0xF1FA goes out as FA F1. Bits above the sixteenth are dropped, which add32
// relies on when it passes its whole value for the low half.
void add16(Bytes& out, std::uint32_t value) {
    add8(out, value);
    add8(out, value >> 8);
}

void add32(Bytes& out, std::uint32_t value) {
    add16(out, value);
    add16(out, value >> 16);
}

void addZeros(Bytes& out, std::size_t count) { out.insert(out.end(), count, 0); }

// The length counts bytes, not characters, and no terminator follows: "Ink" becomes 03 00 49 6E
// 6B.
void addString(Bytes& out, const std::string& text) {
    add16(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

Bytes layerChunk(const AseLayer& layer) {
    Bytes data;
    add16(data, layer.flags);
    add16(data, layer.type);
    add16(data, layer.childLevel);
    add16(data, 0);  // default width and height, which readers ignore
    add16(data, 0);
    add16(data, layer.blendMode);
    add8(data, layer.opacity);
    addZeros(data, 3);
    addString(data, layer.name);
    // Only tilemap layers carry this field; for the other types the data ends with the name.
    if (layer.type == kAseTilemapLayer) add32(data, 0);  // tileset index
    return data;
}

// The first 16 bytes are the same for every kind; the kind field among them tells a reader how to
// take what follows.
Bytes celChunk(const AseCel& cel) {
    Bytes data;
    add16(data, cel.layer);
    // The cast keeps the two's complement bits, so an x of -1 is stored as FF FF.
    add16(data, static_cast<std::uint16_t>(cel.x));
    add16(data, static_cast<std::uint16_t>(cel.y));
    add8(data, cel.opacity);
    add16(data, static_cast<std::uint16_t>(cel.kind));
    add16(data, static_cast<std::uint16_t>(cel.zIndex));
    addZeros(data, 5);
    switch (cel.kind) {
    case AseCelKind::Raw:
        add16(data, cel.width);
        add16(data, cel.height);
        data.insert(data.end(), cel.pixels.begin(), cel.pixels.end());
        break;
    case AseCelKind::Linked:
        add16(data, cel.linkedFrame);
        break;
    case AseCelKind::Compressed: {
        add16(data, cel.width);
        add16(data, cel.height);
        // The test is whether a stream was set, not whether it has bytes, so an empty one is still
        // written as given. Width and height come from the cel either way, which lets a test pair
        // them with a stream that disagrees.
        const Bytes stream = cel.stream ? *cel.stream : zlibStream(cel.pixels);
        data.insert(data.end(), stream.begin(), stream.end());
        break;
    }
    case AseCelKind::Tilemap: {
        add16(data, cel.width);
        add16(data, cel.height);
        add16(data, 32);  // bits a tile
        add32(data, 0x1FFFFFFF);  // the tile's number, then its flips and rotation
        add32(data, 0x20000000);
        add32(data, 0x40000000);
        add32(data, 0x80000000);
        addZeros(data, 10);
        const Bytes stream = cel.stream ? *cel.stream : zlibStream(cel.pixels);
        data.insert(data.end(), stream.begin(), stream.end());
        break;
    }
    }
    return data;
}

Bytes paletteChunk(const AseFile& file) {
    Bytes data;
    const auto count = static_cast<std::uint32_t>(file.palette.size());
    add32(data, count);
    add32(data, 0);
    // First and last index, both inclusive: four entries give 4, 0, 3. The palette must not be
    // empty or this would wrap; encode checks that before calling.
    add32(data, count - 1);
    addZeros(data, 8);
    for (const auto& entry : file.palette) {
        add16(data, 0);  // no name
        for (std::uint8_t channel : entry) add8(data, channel);
    }
    return data;
}

// The chunk Aseprite 1.1 and older wrote: one packet of every entry.
Bytes oldPaletteChunk(const AseFile& file) {
    Bytes data;
    add16(data, 1);
    add8(data, 0);
    add8(data, static_cast<std::uint32_t>(file.palette.size() & 0xFF));  // 0 stands for 256
    // Three bytes an entry: this chunk has no room for alpha, so it is left out.
    for (const auto& entry : file.palette) data.insert(data.end(), entry.begin(), entry.begin() + 3);
    return data;
}

Bytes tagsChunk(const AseFile& file) {
    Bytes data;
    add16(data, static_cast<std::uint32_t>(file.tags.size()));
    addZeros(data, 8);
    for (const AseTag& tag : file.tags) {
        add16(data, tag.from);
        add16(data, tag.to);
        add8(data, tag.direction);
        add16(data, 0);  // repeat: as often as the program says
        addZeros(data, 6);
        data.insert(data.end(), {0x40, 0x80, 0xC0, 0});  // the tag's colour in the timeline
        addString(data, tag.name);
    }
    return data;
}

// The size field counts its own 6-byte header, so 10 bytes of data are stored as 16. The span is
// added to whatever the caller's vector already holds.
void addChunk(Bytes& out, std::uint16_t type, const Bytes& data, std::size_t frame, std::size_t frameStart,
              std::vector<AseSpan>* spans) {
    const std::size_t start = out.size();
    add32(out, static_cast<std::uint32_t>(6 + data.size()));
    add16(out, type);
    out.insert(out.end(), data.begin(), data.end());
    if (spans != nullptr) spans->push_back(AseSpan{frame, frameStart, start, out.size() - start, type});
}

std::uint32_t adler32Of(const Bytes& raw) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : raw) {
        // Reducing at each step keeps both sums below 65521, so each fits its 16-bit half of the
        // result. The single byte 0x61 gives a = b = 98, hence 0x00620062; no bytes at all give 1.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

}  // namespace

Bytes encode(const AseFile& file, std::vector<AseSpan>* spans) {
    Bytes out(128, 0);
    putU16(out, 4, 0xA5E0);
    putU16(out, 6, static_cast<std::uint16_t>(file.frames.size()));
    putU16(out, 8, file.width);
    putU16(out, 10, file.height);
    putU16(out, 12, file.depth);
    putU32(out, 14, file.flags);
    putU16(out, 18, file.speed);
    out[28] = file.transparentIndex;
    // The colour count is filled in for indexed sprites only; at other depths it stays 0 even if a
    // palette chunk is written.
    putU16(out, 32, static_cast<std::uint16_t>(file.depth == kAseIndexed ? file.palette.size() : 0));
    out[34] = 1;  // square pixels
    out[35] = 1;
    for (std::size_t f = 0; f < file.frames.size(); ++f) {
        const AseFrame& frame = file.frames[f];
        const std::size_t frameStart = out.size();
        addZeros(out, 16);
        std::uint32_t chunks = 0;
        // Every chunk goes through here, so the count in the frame header matches what was
        // written.
        auto chunk = [&](std::uint16_t type, const Bytes& data) {
            addChunk(out, type, data, f, frameStart, spans);
            ++chunks;
        };
        for (const AseChunk& extra : frame.before) chunk(extra.type, extra.data);
        // Palette, layers and tags belong to the whole sprite and go into the first frame, ahead
        // of its cels. A file without frames therefore contains none of them.
        if (f == 0) {
            if (!file.palette.empty()) {
                if (file.oldPalette) {
                    chunk(kAseOldPalette, oldPaletteChunk(file));
                } else {
                    chunk(kAsePaletteChunk, paletteChunk(file));
                }
            }
            for (const AseLayer& layer : file.layers) chunk(kAseLayerChunk, layerChunk(layer));
            if (!file.tags.empty()) chunk(kAseTagsChunk, tagsChunk(file));
        }
        for (const AseCel& cel : frame.cels) chunk(kAseCelChunk, celChunk(cel));
        for (const AseChunk& extra : frame.after) chunk(extra.type, extra.data);
        putU32(out, frameStart, static_cast<std::uint32_t>(out.size() - frameStart));
        putU16(out, frameStart + 4, 0xF1FA);
        // The older 16-bit count saturates rather than wraps: 70000 chunks give 0xFFFF here and
        // the true number in the 32-bit field at offset 12.
        putU16(out, frameStart + 6, static_cast<std::uint16_t>(std::min<std::uint32_t>(chunks, 0xFFFF)));
        putU16(out, frameStart + 8, frame.duration);
        putU32(out, frameStart + 12, chunks);
    }
    putU32(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
}

// `keep` must not exceed span.size - 6, or the unsigned subtraction wraps. With a size of 26 and a
// `keep` of 4, 16 bytes go: the chunk's size becomes 10, and the frame and file shrink by 16.
// Spans of later chunks no longer fit the result.
Bytes withChunkCut(const Bytes& file, const AseSpan& span, std::size_t keep) {
    const std::size_t removed = span.size - 6 - keep;
    Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(span.start + 6 + keep));
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(span.start + span.size), file.end());
    putU32(out, span.start, static_cast<std::uint32_t>(6 + keep));
    // The frame header lies before the cut, so its offset still holds in the copy and the old size
    // can be read from there.
    putU32(out, span.frameStart, static_cast<std::uint32_t>(getU32(out, span.frameStart) - removed));
    putU32(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
}

Bytes storedZlibStream(const Bytes& raw) {
    Bytes out{0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so empty input still yields a final block of length 0. Since a
    // block's length is 16 bits, 70000 bytes split into 65535 and 4465.
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
        add8(out, at + length == raw.size() ? 1 : 0);  // the last block, stored
        add16(out, static_cast<std::uint32_t>(length));
        // A stored block repeats its length as a one's complement for checking: 5 is followed by
        // 0xFFFA.
        add16(out, static_cast<std::uint32_t>(~length & 0xFFFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    const std::uint32_t check = adler32Of(raw);
    // The checksum goes high byte first, unlike the other multi-byte fields, so add32 can't be
    // used.
    for (int shift = 24; shift >= 0; shift -= 8) add8(out, check >> shift);
    return out;
}

Bytes zlibStream(const Bytes& raw) {
#ifdef PELGEN_TEST_HAVE_ZLIB
    // The worst-case size for this input; compress2 takes it as the room available and replaces it
    // with the length used, hence the resize.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) == Z_OK) {
        out.resize(size);
        return out;
    }
#endif
    // Reached without zlib, or when compress2 fails.
    return storedZlibStream(raw);
}

Bytes aseRgba(const std::vector<std::uint32_t>& pixels) {
    Bytes out;
    for (std::uint32_t p : pixels) {
        // High byte first, so 0x11223344 is stored as 11 22 33 44, red to alpha; add32 would
        // reverse the channels.
        for (int shift = 24; shift >= 0; shift -= 8) add8(out, p >> shift);
    }
    return out;
}

Bytes aseGrey(const std::vector<std::uint16_t>& pixels) {
    Bytes out;
    for (std::uint16_t p : pixels) {
        // Value before alpha: 0x80FF becomes 80 FF, where add16 would swap them.
        add8(out, static_cast<std::uint32_t>(p >> 8));
        add8(out, p);
    }
    return out;
}
