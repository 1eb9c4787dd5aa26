// SPDX-License-Identifier: MIT
// Writing a PNG through libpng, into memory: the file's bytes are returned
// and the caller writes them wherever it writes its outputs.
#pragma once

#include <string>

#include "picture/picture.h"

// Whether this build writes PNG (it was built with libpng); false with the
// reason, as encodePng gives it, when it does not.
bool pngWritable(std::string& why);

// A truecolour picture (1 to kMaxPixels pixels) as a PNG of 8 bits a
// sample, not interlaced: RGB, or RGBA with the picture's alpha when it has
// one a pixel. False with the reason, which follows "can not write
// out.png: ": an indexed or empty picture, too many pixels, not enough
// memory, libpng's own error ("libpng: ..."); without libpng "this build of
// pelgen-palette writes no PNG (it was built without libpng)".
bool encodePng(const Picture& picture, std::string& bytes, std::string& why);
