// SPDX-License-Identifier: MIT
#include "palette/cfile.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "convert/limits.h"
#include "palette/palettefile.h"
#include "picture/picture.h"
#include "text/printable.h"

namespace {

constexpr char kOpening[] = "#include \"bitmaps.h\"";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The file's tokens in pelgen's order; each step skips the blank space
// before its token and, when the token is not there, says what was.
class Scanner {
public:
    Scanner(const std::string& name, const std::string& text, std::string& why) : name_(name), text_(text), why_(why) {}

    // The exact text, as a whole word when it ends in a letter or digit
    // (unless it is the start of a longer word, `wordStart`).
    bool expect(const std::string& token, const std::string& what, bool wordStart = false) {
        skipSpace();
        const bool here = text_.compare(pos_, token.size(), token) == 0 &&
                          !(!wordStart && isWordChar(token.back()) && pos_ + token.size() < text_.size() &&
                            isWordChar(text_[pos_ + token.size()]));
        if (!here) return fail(what);
        pos_ += token.size();
        return true;
    }
    bool expect(const std::string& token) { return expect(token, token); }

    // Several tokens that make one thing, such as "const BitmapData PX_x":
    // what is wrong is told from the first of them.
    bool expectAll(std::initializer_list<std::string> tokens, const std::string& what, bool lastIsWordStart = false) {
        skipSpace();
        const std::size_t start = pos_;
        std::size_t left = tokens.size();
        for (const std::string& token : tokens) {
            if (!expect(token, what, --left == 0 && lastIsWordStart)) {
                pos_ = start;
                return fail(what);
            }
        }
        return true;
    }

    // A decimal number from `lowest` to `largest`, even where `even` is set.
    bool number(std::uint32_t lowest, std::uint32_t largest, bool even, std::uint32_t& value, const std::string& what) {
        skipSpace();
        std::size_t end = pos_;
        std::uint64_t n = 0;
        while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9' && n <= largest) {
            n = n * 10 + static_cast<std::uint64_t>(text_[end] - '0');
            ++end;
        }
        // A leading zero makes the rest octal to a compiler (064 is 52), and
        // pelgen writes none: such a file was edited, and is not read as
        // something other than what the program holds.
        const bool octal = end - pos_ > 1 && text_[pos_] == '0';
        if (octal) return fail(what + " without a leading zero");
        if (end == pos_ || n < lowest || n > largest || (even && n % 2 != 0) ||
            (end < text_.size() && isWordChar(text_[end]))) {
            return fail(what);
        }
        pos_ = end;
        value = static_cast<std::uint32_t>(n);
        return true;
    }

    // Whether the next token is this character; it is taken when it is.
    bool take(char c) {
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // The root after PLX_raw_: everything up to the '[' that follows it
    // on its line, as pelgen takes it from the output's name; none for a
    // name that starts with '.', such as ./art.c.
    void root(std::string& root) {
        std::size_t end = pos_;
        while (end < text_.size() && text_[end] != '[' && text_[end] != '\n') ++end;
        while (end > pos_ && isSpace(text_[end - 1])) --end;
        root = text_.substr(pos_, end - pos_);
        pos_ = end;
    }

    bool atEnd() {
        skipSpace();
        return pos_ == text_.size() || fail("the end of the file after PX_'s closing };");
    }

    // A line that says what was expected at the current token, and what
    // stands there instead.
    bool fail(const std::string& what) {
        const std::size_t line = 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(pos_), '\n'));
        std::string found = "the end of the file";
        if (pos_ < text_.size()) {
            std::size_t end = text_.find('\n', pos_);
            if (end == std::string::npos) end = text_.size();
            while (end > pos_ && isSpace(text_[end - 1])) --end;
            constexpr std::size_t kShown = 24;
            // No control character of the file reaches the console.
            const std::string shown = printable(std::string_view(text_).substr(pos_, std::min(end - pos_, kShown)));
            found = "\"" + shown + (end - pos_ > kShown ? "...\"" : "\"");
        }
        why_ = name_ + ":" + std::to_string(line) + ": not a C file as pelgen writes it: expected " + what + ", not " +
               found;
        return false;
    }

private:
    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    }

    const std::string& name_;
    const std::string& text_;
    std::string& why_;
    std::size_t pos_ = 0;
};

}  // namespace

bool isCSource(const std::string& name, const std::string& bytes) {
    if (bytes.compare(0, std::strlen(kOpening), kOpening) == 0) return true;
    // A picture is one whatever its name.
    const char* format = formatOf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const bool picture = format != nullptr && (std::strcmp(format, "PNG") == 0 || std::strcmp(format, "BMP") == 0);
    return !picture && hasExtension(name, ".c");
}

bool readPelgenC(const std::string& name, const std::string& bytes, PelgenC& out, std::string& why) {
    out = PelgenC{};
    Scanner in(name, bytes, why);
    if (!in.expectAll({"#include", "\"bitmaps.h\""}, kOpening) ||
        !in.expectAll({"const", "static", "unsigned", "char", "PLX_raw_"},
                      "const static unsigned char PLX_raw_<root>[] = {", true)) {
        return false;
    }
    in.root(out.root);
    if (!in.expect("[") || !in.expect("]") || !in.expect("=") || !in.expect("{")) return false;
    // The root as the messages show it: it is the file's text.
    const std::string shownRoot = printable(out.root);
    std::vector<std::uint8_t> values;
    // A picture of width 0 has no values at all.
    if (!in.take('}')) {
        do {
            std::uint32_t value = 0;
            if (!in.number(0, 255, false, value, "a value from 0 to 255")) return false;
            values.push_back(static_cast<std::uint8_t>(value));
        } while (in.take(','));
        if (!in.expect("}", ", or the }; that ends PLX_raw_" + shownRoot)) return false;
    }
    const std::string descriptor = "const BitmapData PX_" + shownRoot + " = {";
    if (!in.expect(";") || !in.expectAll({"const", "BitmapData", "PX_" + out.root, "=", "{"}, descriptor)) {
        return false;
    }
    const std::string widthWanted = "the width, an even number from 0 to " + std::to_string(kMaxWidth);
    const std::string heightWanted = "the height, from 1 to " + std::to_string(kMaxHeight);
    if (!in.number(0, kMaxWidth, true, out.width, widthWanted) || !in.expect(",") ||
        !in.number(1, kMaxHeight, false, out.height, heightWanted) || !in.expect(",") ||
        !in.expect("PLX_raw_" + out.root, "PLX_raw_" + shownRoot) || !in.expect("}") || !in.expect(";") || !in.atEnd()) {
        return false;
    }
    const std::uint64_t wanted = std::uint64_t{out.width / 2} * out.height;
    if (values.size() != wanted) {
        why = name + ": not a C file as pelgen writes it: PX_" + shownRoot + " is " + std::to_string(out.width) +
              " by " + std::to_string(out.height) + ", which takes " + std::to_string(wanted) + " values, but PLX_raw_" +
              shownRoot + " holds " + std::to_string(values.size());
        return false;
    }
    // Undo the shift: value v of a nibble stands for index (v + 15) mod 16.
    out.indices.reserve(values.size() * 2);
    for (const std::uint8_t value : values) {
        out.indices.push_back(static_cast<std::uint8_t>(((value >> 4) + 15) & 0x0F));
        out.indices.push_back(static_cast<std::uint8_t>(((value & 0x0F) + 15) & 0x0F));
    }
    return true;
}
