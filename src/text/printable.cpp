// SPDX-License-Identifier: MIT
#include "text/printable.h"

namespace {

// Continuation bytes have 10 as their top two bits, 0x80 to 0xBF.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there
// does not start one (overlong forms and surrogates are not valid).
std::size_t sequenceAt(std::string_view s, std::size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the second byte
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms, so they fall through to 0, as does a stray
    // continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // 0xE0 0x80 to 0x9F would be overlong; 0xED 0xA0 and up would be a surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        // Anything above 0xF4 0x8F lies past U+10FFFF.
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must precede the reads below: a sequence cut off by the end counts as invalid.
    if (at + length > s.size()) return 0;
    const auto second = static_cast<unsigned char>(s[at + 1]);
    if (second < low || second > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!continuation(static_cast<unsigned char>(s[at + i]))) return 0;
    }
    return length;
}

}  // namespace

std::string printable(std::string_view bytes) {
    std::string shown;
    // Enough for the whole result, since no step writes more bytes than it consumes.
    shown.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceAt(bytes, at);
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (length == 0) {
            shown += '?';
            // Skipping one byte keeps what follows: 0xC3 then 'A' gives "?A".
            ++at;
            continue;
        }
        // Newline and tab count too; 0xC2 0x80 to 0x9F encodes U+0080 to U+009F, and becomes a
        // single '?'.
        const bool control = lead < 0x20 || lead == 0x7F ||
                             (length == 2 && lead == 0xC2 && static_cast<unsigned char>(bytes[at + 1]) < 0xA0);
        if (control) {
            shown += '?';
        } else {
            shown.append(bytes.substr(at, length));
        }
        at += length;
    }
    return shown;
}
