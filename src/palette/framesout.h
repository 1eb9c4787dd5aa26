// SPDX-License-Identifier: MIT
// The frames of a sheet, a GIF or an Aseprite file in pelgen-palette: how
// the texts name them, show and check over every frame, and the frames
// command's work (every frame onto one palette, repeats told apart, the
// tables of frames in C), which returns the files to write and leaves the
// writing to the program's main.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frames/frames.h"
#include "palette/commands.h"
#include "palette/palettefile.h"

// How the texts name one frame of a source of several: "walk.gif frame 3".
std::string frameName(const std::string& sourceName, std::size_t frame);

// show over every frame: a source of one frame as showPicture shows a
// picture; otherwise, for each frame, a heading ("walk.gif frame 0:", with
// its duration when the source has them: "walk.gif frame 0 (100 ms):")
// and its lines, then a line for each tag ("tag idle: frames 0 to 3,
// forward"), the names made printable.
std::string showFrames(const std::string& sourceName, const Frames& frames, bool swatches);

// check over every frame: as checkPicture, each line naming the frame
// (frameName) when there are several.
std::string checkFrames(const std::string& sourceName, const Frames& frames, const std::string& paletteName,
                        const Palette& palette);

// The refusal of a source of several frames where one picture is read:
// "walk.gif has 8 frames; pelgen-palette frames writes each of them as a
// BMP", or in the build step's words, naming FRAMES.
std::string severalFrames(const std::string& sourceName, std::size_t count, bool buildStep);

// The C identifier pelgen_add_bitmap makes of a name: up to its first '.',
// every byte that is not a letter, digit or '_' made '_'; one that starts
// with a digit keeps it (a '_' before it would make the "__" of a root
// that C++ reserves). "" when nothing is left.
std::string identifierOf(const std::string& name);

// The root of a source's frames: identifierOf its file name (the path's
// last part).
std::string rootOfSource(const std::string& path);

// What the frames command and the build step's prepare --frames ask for.
typedef struct tagFramesRequest {
    // mode, transparent, pad; buildStep: the texts name CMake's words.
    RemapRequest remap;
    // With a palette and no mode, an indexed source keeps its indices,
    // which must have the palette's colours; `byColour` (prepare's
    // --remap) maps by colour instead.
    bool byColour = false;
    std::string folder;  // where the files go, for the lines that name them
} FramesRequest;

typedef struct tagFramesOutput {
    // The files to write into the folder: <root>_<n>.bmp for every frame
    // unlike every earlier one, then <root>_frames.h and <root>_frames.c.
    std::vector<std::string> names;
    std::vector<std::string> bytes;
    std::vector<bool> text;
    // For every frame, the file it is (a repeat: the earlier frame's).
    std::vector<std::size_t> fileOf;
    // The number of the frame each file holds.
    std::vector<std::size_t> frameOfFile;
    // A line for every frame, with what --nearest changed on it:
    //   "out/walk_0.bmp: frame 0 of walk.png; 12 pixels changed colour ..."
    //   "frame 2 of walk.png is frame 0 again (out/walk_0.bmp)"
    std::vector<std::string> frameLines;
    // "walk.png: warning: frame 3: ..." lines, a frame's colours moved far.
    std::vector<std::string> warnings;
} FramesOutput;

// Every frame onto one palette (`palette`, or with `palette` null the
// frames' own: one palette across all of them, made across them with a
// mode when they have more colours than its entries), as remap maps one
// picture, and the files of them. False with the reason, which names the
// frame and CMake's words for the build step: a colour missing, too many
// colours for own without a mode, a frame pelgen would not convert (its
// width, height or size, after padding), a tag that makes no identifier
// or the same as another.
bool framesFiles(const std::string& sourceName, const Frames& frames, const std::string& paletteName,
                 const Palette* palette, const std::string& root, const FramesRequest& request, FramesOutput& out,
                 std::string& why);

// The tables' two files, for frames numbered by `fileOf`'s earlier frames
// (`frameOfFile[fileOf[n]]` is the frame whose descriptor frame n takes):
// <root>_frames.h declares every descriptor, the frames' table with its
// count, the durations when the source has them, and each tag's table;
// <root>_frames.c defines the tables.
std::string framesHeader(const std::string& sourceName, const std::string& root, const Frames& frames,
                         const std::vector<std::size_t>& frameOfFile, const std::vector<std::string>& tagNames);
std::string framesSource(const std::string& sourceName, const std::string& root, const Frames& frames,
                         const std::vector<std::size_t>& fileOf, const std::vector<std::size_t>& frameOfFile,
                         const std::vector<std::string>& tagNames);
