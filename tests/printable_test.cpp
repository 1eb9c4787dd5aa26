// SPDX-License-Identifier: MIT
// What a message shows of a name or of a file's contents: ordinary text
// and UTF-8 as they are, every control character and every byte that is
// not valid UTF-8 as '?'.
#include <gtest/gtest.h>

#include <string>

#include "text/printable.h"

namespace {

TEST(Printable, ControlBytesAndBrokenUtf8BecomeQuestionMarks) {
    const struct {
        const char* what;
        std::string in;
        std::string shown;
    } cases[] = {
        {"plain", "pic.bmp", "pic.bmp"},
        {"spaces and punctuation", "my art (v2).bmp", "my art (v2).bmp"},
        {"accents and capitals", "caf\xC3\xA9 CAF\xC3\x89.bmp", "caf\xC3\xA9 CAF\xC3\x89.bmp"},
        {"three and four byte forms", "\xE6\x97\xA5\xF0\x9F\x8E\xA8.png", "\xE6\x97\xA5\xF0\x9F\x8E\xA8.png"},
        {"an escape sequence", "a\x1B]0;owned\x07.bmp", "a?]0;owned?.bmp"},
        {"OSC 52 to the clipboard", "\x1B]52;c;ZWNobw==\x1B\\", "?]52;c;ZWNobw==?\\"},
        {"line breaks and tabs", "a\nb\rc\td", "a?b?c?d"},
        {"DEL", "a\x7F" "b", "a?b"},
        {"C1 as a raw byte", "a\x9B" "31m", "a?31m"},
        {"C1 encoded in UTF-8 (CSI, NEL)", "a\xC2\x9B" "31m\xC2\x85", "a?31m?"},
        {"the first character after C1 stays", "\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9"},
        {"a Latin-1 byte on its own", "caf\xE9.bmp", "caf?.bmp"},
        {"a sequence cut short", "ab\xE6\x97", "ab??"},
        {"an overlong slash", "\xC0\xAF" "etc", "??etc"},
        {"an overlong three-byte form", "\xE0\x80\xAF", "???"},
        {"a surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"a lone continuation byte", "\x80x", "?x"},
        {"a NUL inside", std::string("a\0b", 3), "a?b"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(printable(c.in), c.shown);
    }
}

}  // namespace
