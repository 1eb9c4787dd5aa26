// SPDX-License-Identifier: MIT
// Frames: the pictures of an animation or of a sprite sheet, each with how
// long it is shown, and the named runs of them that a paint program keeps
// (tags). Like the picture layer below it, this layer takes bytes already
// in memory and returns values: it opens no files and prints nothing.
//
// A PNG or a BMP is one frame. A GIF (through giflib) and an Aseprite file
// (its cels through zlib) give every frame as a viewer or the paint program
// shows it. A sheet is any one picture cut into cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"

// The most frames a source may have, sheets too.
inline constexpr std::size_t kMaxFrames = 4096;

// The most pixels of all frames together: the canvas times the number of
// frames, checked before anything is decoded (the picture layer's bound).
inline constexpr std::uint64_t kMaxFramePixels = kMaxPixels;

// The longest a frame may be shown, in milliseconds: what the tables'
// unsigned short holds.
inline constexpr std::uint32_t kMaxFrameDuration = 65535;

// How a tag plays its frames, as Aseprite stores it (0 to 3).
enum class TagDirection { Forward = 0, Reverse = 1, PingPong = 2, PingPongReverse = 3 };

typedef struct tagFrameTag {
    std::string name;         // as the file has it (UTF-8; may be anything)
    std::uint32_t from = 0;   // first frame, from 0
    std::uint32_t to = 0;     // last frame, inclusive; from <= to < frame count
    TagDirection direction = TagDirection::Forward;
} FrameTag;

typedef struct tagFrames {
    // Every frame, each of the source's canvas size (a sheet's cell size).
    std::vector<Picture> pictures;
    // One a frame, in milliseconds (0 stays 0); empty when the source says
    // none (a sheet, a PNG, a BMP).
    std::vector<std::uint16_t> durations;
    std::vector<FrameTag> tags;
    // What the source was, for messages: "PNG", "BMP", "GIF", "Aseprite".
    const char* format = "";
    // The source's own colour table, for a source read as a palette: a
    // GIF's global table (else its first frame's local one), an indexed
    // Aseprite sprite's palette, an indexed PNG's or BMP's table; empty for
    // a truecolour source.
    std::vector<RGBColor> table;
} Frames;

// The frames of a tag in the order one pass plays them: forward from
// `from` to `to`; reverse the other way; ping-pong forward then back
// without playing either end twice (1 2 3 2); ping-pong reverse back then
// forward (3 2 1 2).
std::vector<std::uint32_t> tagPlayOrder(const FrameTag& tag);

// Reads any source, told by its content: PNG, BMP, GIF or Aseprite. False
// with the reason, a phrase that follows the file's name ("is a JPEG file;
// pelgen-palette reads PNG, BMP, GIF and Aseprite").
bool decodeFrames(const std::uint8_t* bytes, std::size_t size, Frames& frames, std::string& why);

// How a sheet is cut: cells of `width` by `height`, left to right, then top
// to bottom, `spacing` pixels between cells, `margin` around them all;
// `count` cells when not 0.
typedef struct tagSheetCut {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t spacing = 0;
    std::uint32_t margin = 0;
    std::uint32_t count = 0;
} SheetCut;

// Cuts a sheet into frames (no durations, no tags). A sheet whose size does
// not hold whole cells is refused naming both sizes; so are a count of
// more cells than it holds and more than kMaxFrames cells. Without a count,
// the cells at the end that are entirely transparent are no frames; a
// sheet of none but those is refused.
bool cutSheet(const Picture& sheet, const SheetCut& cut, Frames& frames, std::string& why);
