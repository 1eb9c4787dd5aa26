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
