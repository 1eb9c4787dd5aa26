// SPDX-License-Identifier: MIT
// Names and file contents as every program shows them in a message: a
// crafted name or file must not reach the terminal with control bytes in
// it (an escape sequence can retitle the window, move the cursor, or set
// the clipboard through OSC 52).
#pragma once

#include <string>
#include <string_view>

// `bytes` with each control character (C0, DEL, and C1 both as a raw byte
// and UTF-8 encoded) and each byte that is not part of valid UTF-8 shown as
// '?'; everything else, ordinary UTF-8 included, as it is.
std::string printable(std::string_view bytes);
