// SPDX-License-Identifier: MIT
// Whether the build step can hand the user's picture to pelgen as it is.
// pelgen-palette prepare copies a picture byte for byte when pelgen
// converts it as it stands and nothing is to change: a 4-bit BMP, without
// a palette to check it against. Told from the picture's headers, the step
// skips starting prepare (and libpng with it), which takes longer than the
// conversion; every other picture is prepared, and the decision is made
// each time the step runs, so a picture saved again as a PNG is prepared.
#pragma once

#include <string>

// Whether `picture` is a BMP that prepare would copy as it is: a file that
// pelgen-palette reads (not too large, not a pipe) and whose headers say it
// is a picture that pelgen converts as it stands, of an even width (prepare
// refuses an odd one naming PAD). False when it cannot be read: prepare
// then says why.
bool pelgenConvertsAsItStands(const std::string& picture);
