// SPDX-License-Identifier: MIT
#include "palette/make.h"

#include <algorithm>

#include "colour/match.h"
#include "colour/spaces.h"
#include "files/output.h"
#include "palette/commands.h"
#include "palette/export.h"
#include "text/printable.h"

namespace {

// False for an empty text, and for a sign or a space, so a missing value fails here like a
// malformed one. Callers also bound the length before std::stoi, which throws on a number too
// large for int.
bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "1 colour", "412 colours".
std::string colours(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " colour" : " colours"); }

// The formats export writes are the depths a palette is made on.
ColourDepth depthOf(ExportFormat format) {
    switch (format) {
    case ExportFormat::Vga6:
        return ColourDepth::Vga6;
    case ExportFormat::Rgb565:
        return ColourDepth::Rgb565;
    case ExportFormat::Bgr555:
        return ColourDepth::Bgr555;
    case ExportFormat::Rgb444:
        return ColourDepth::Rgb444;
    // Leaves the switch for the return below it, which also gives a value outside the enumerators
    // a depth.
    case ExportFormat::Rgb888:
        break;
    }
    return ColourDepth::Rgb888;
}

// A --keep value, "3=1D2B53" or "3=#1D2B53"; false with the reason.
bool readKept(const std::string& value, bool present, KeptEntry& kept, std::string& why) {
    // Only the first '=' splits the value. Without one, substr takes the whole text as the index,
    // so the next test has to look at equals as well as at the digits.
    const std::size_t equals = value.find('=');
    const std::string index = value.substr(0, equals);
    if (equals == std::string::npos || !allDigits(index)) {
        why = "--keep takes <index>=<RRGGBB>, as in --keep 0=000000" +
              (present ? std::string(", not \"") + value + "\"" : std::string());
        return false;
    }
    // An index of three digits is one too high, as 16 is, and too long for stoi to be trusted with.
    if (index.size() > 2 || std::stoi(index) > 15) {
        why = "--keep takes a palette index from 0 to 15, not " + index;
        return false;
    }
    const std::string given = value.substr(equals + 1);
    if (given.empty()) {
        // CMake takes an unquoted # for the start of a comment, and drops
        // the colour from KEEP 3=#1D2B53 without a word.
        why = "--keep " + value + " gives no colour: write " + index + "=RRGGBB (in CMake without the # or in "
              "quotes, \"" + index + "=#RRGGBB\": an unquoted # starts a comment)";
        return false;
    }
    // One leading # is dropped and no more: a second stays in digits and fails the hexadecimal
    // test.
    const std::string digits = given[0] == '#' ? given.substr(1) : given;
    if (digits.size() != 6 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        why = "--keep " + value + ": a colour is six hexadecimal digits, RRGGBB or #RRGGBB";
        return false;
    }
    // Six hexadecimal digits are at most FFFFFF, so stoul can not overflow. Each cast keeps the
    // low byte of its shift: 1D2B53 shifted by 16 is 1D, by 8 is 1D2B cut to 2B, and unshifted is
    // cut to 53. kept is written only from here on, once every test has passed.
    const unsigned long rgb = std::stoul(digits, nullptr, 16);
    kept.index = static_cast<std::uint8_t>(std::stoi(index));
    kept.colour = RGBColor{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                           static_cast<std::uint8_t>(rgb)};
    return true;
}

// "lies beyond the 8 entries of --colours 8 (0 to 7)"
std::string beyond(std::uint32_t count) {
    return "lies beyond the " + std::to_string(count) + (count == 1 ? " entry" : " entries") + " of --colours " +
           std::to_string(count) + " (" + (count == 1 ? "only 0" : "0 to " + std::to_string(count - 1)) + ")";
}

}  // namespace

// Works in two passes: the loop reads each word by itself, then the tests after it compare options
// with one another. Those have to wait, since --colours or --format may come after the --keep or
// --transparent it limits. read is reset first and filled along the way, so after false it may
// hold part of the words and only why counts.
bool readMakeWords(const std::vector<std::string>& words, MakeWords& read, std::string& why) {
    read = MakeWords{};
    MakeRequest& request = read.request;
    std::vector<std::string> keptWords;  // as given, for the texts
    // The word the --keep refusal names when no --format is given.
    std::string formatWord = "rgb888";
    bool coloursGiven = false, formatGiven = false, likeGiven = false, transparentGiven = false, modeGiven = false;
    std::string modeWord;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool present = i + 1 < words.size();
        if (word == "--nearest" || word == "--dither" || word == "--ordered") {
            // The same mode given twice passes; only two different ones are refused.
            if (modeGiven && word != modeWord) {
                why = "--nearest, --dither and --ordered can not be given together";
                return false;
            }
            modeGiven = true;
            modeWord = word;
            request.madeFor = word == "--nearest" ? MadeFor::Nearest : word == "--dither" ? MadeFor::Dither : MadeFor::Ordered;
        } else if (word == "--colours" || word == "--format" || word == "--like" || word == "--transparent") {
            // A reference to the option's own flag, so one test refuses a second use of any of the
            // four. --keep has its own branch because it may be repeated, once for each entry.
            bool& given = word == "--colours" ? coloursGiven
                          : word == "--format" ? formatGiven
                          : word == "--like"   ? likeGiven
                                               : transparentGiven;
            if (given) {
                why = "make takes " + word + " once";
                return false;
            }
            given = true;
            // Stepping i past the value keeps the loop from reading it again as an option or a
            // file name. With no word left the value is empty, and notThat stays empty too, so
            // that the refusal does not quote a word nobody gave.
            const std::string value = present ? words[++i] : "";
            const std::string notThat = present ? ", not \"" + value + "\"" : "";
            if (word == "--colours") {
                // The order matters: stoi runs only on one or two digits, where it can not throw.
                // "08" passes as 8; "0", "17" and "016" are refused.
                if (!allDigits(value) || value.size() > 2 || std::stoi(value) < 1 || std::stoi(value) > 16) {
                    why = "--colours takes a number of palette entries from 1 to 16" + notThat;
                    return false;
                }
                request.colours = static_cast<std::uint32_t>(std::stoi(value));
            } else if (word == "--format") {
                ExportFormat format{};
                if (!exportFormatNamed(value, format)) {
                    why = "--format takes one of " + exportFormatNames() + notThat;
                    return false;
                }
                request.depth = depthOf(format);
                formatWord = value;
            } else if (word == "--like") {
                if (!present) {
                    why = "--like takes the palette whose indices the new one keeps, as in --like game.gpl";
                    return false;
                }
                read.like = value;
            } else if (!readTransparentIndex(value, request.transparent, why)) {
                return false;
            }
        } else if (word == "--keep") {
            KeptEntry kept{};
            const std::string value = present ? words[++i] : "";
            if (!readKept(value, present, kept, why)) return false;
            request.kept.push_back(kept);
            // Pushed in step with request.kept, so keptWords[k] is the text that made
            // request.kept[k] and the refusals below can quote it.
            keptWords.push_back(value);
        } else if (word.size() > 1 && word[0] == '-') {
            why = "make has no option " + word;
            return false;
        } else {
            // A lone "-" comes here as well, since an option needs more than one character.
            names.push_back(word);
        }
    }
    // The last name is the output and the rest are pictures, so two is the least: "title.png
    // sprites.png game.gpl" reads two pictures and writes game.gpl.
    if (names.size() < 2) {
        why = "make takes one or more pictures, then the palette file to write, as in pelgen-palette make title.png "
              "sprites.png game.gpl";
        return false;
    }
    read.out = names.back();
    names.pop_back();
    read.pictures = names;
    if (!paletteFileKindOf(read.out, read.kind)) {
        why = "make writes a GIMP .gpl, a JASC-PAL .pal or a .hex palette, as the output's extension says: " + printable(read.out) +
              " has none of them";
        return false;
    }
    for (std::size_t k = 0; k < request.kept.size(); ++k) {
        const KeptEntry& kept = request.kept[k];
        if (kept.index >= request.colours) {
            why = "--keep " + keptWords[k] + " " + beyond(request.colours);
            return false;
        }
        // An entry kept twice is refused even when both give the same colour.
        for (std::size_t earlier = 0; earlier < k; ++earlier) {
            if (request.kept[earlier].index == kept.index) {
                why = "--keep gives entry " + std::to_string(kept.index) + " twice: " + keptWords[earlier] + " and " +
                      keptWords[k];
                return false;
            }
        }
        // A colour the depth can not hold is refused with the nearest one named, not rounded
        // silently.
        if (!depthHolds(request.depth, kept.colour)) {
            why = "--keep " + keptWords[k] + ": " + formatWord + " does not hold " + hexColor(kept.colour) +
                  "; the nearest colour it holds is " + hexColor(nearestHeld(request.depth, kept.colour));
            return false;
        }
    }
    // A negative index means no transparent entry. Testing that first keeps the cast to unsigned
    // from turning it into a huge index.
    if (request.transparent >= 0) {
        if (static_cast<std::uint32_t>(request.transparent) >= request.colours) {
            why = "--transparent " + std::to_string(request.transparent) + " " + beyond(request.colours);
            return false;
        }
        if (request.colours == 1) {
            why = "--transparent " + std::to_string(request.transparent) +
                  " leaves no entry of --colours 1 for the opaque pixels";
            return false;
        }
    }
    return true;
}

// Matches each distinct colour once and weighs it by its pixels, so the cost follows the number of
// colours, not the size of the picture.
std::string madeLine(const std::string& pictureName, const ColourCounts& counts, const MadePalette& made,
                     int transparent) {
    // The entries an opaque pixel may take, as remap gives them.
    Palette candidates{};
    // Leaving out the transparent entry closes the gap: with transparent 0, entry 1 becomes
    // candidate 0. The j found below therefore numbers candidates, not palette entries, and its
    // colour must come from the matcher.
    for (std::uint32_t i = 0; i < made.palette.count; ++i) {
        if (static_cast<int>(i) != transparent) candidates.colors[candidates.count++] = made.palette.colors[i];
    }
    const PaletteMatcher matcher(candidates);
    std::uint64_t changed = 0;
    // Below any distance, so the first colour that changes always sets from and to.
    double largest = -1.0;
    RGBColor from{}, to{};
    // Each search is handed the entry the one before it found; the first has none to pass.
    std::uint8_t last = PaletteMatcher::kNoHint;
    for (const ColourCounts::Counted& counted : counts.colours()) {
        double difference = 0.0;
        const std::uint8_t j = matcher.nearest(cielabOf(counted.colour), kEveryEntry, last, &difference);
        last = j;
        if (matcher.colour(j) == counted.colour) continue;
        changed += counted.pixels;
        // Strictly greater, so of equal differences the first in the order of counts is reported.
        if (difference > largest) {
            largest = difference;
            from = counted.colour;
            to = matcher.colour(j);
        }
    }
    // The name alone on its line, whatever line breaks it holds.
    std::string line = printable(pictureName) + ": " + colours(counts.colours().size()) + "; ";
    // Has to return before the line below, as from and to are set only when some colour changed.
    if (changed == 0) return line + "no pixel changes colour under --nearest";
    return line + pixels(changed) + (changed == 1 ? " changes" : " change") +
           " colour under --nearest; the largest change is " + hexColor(from) + " -> " + hexColor(to);
}

// With a count of 16, 3 spare and two pictures: "game.gpl: 16 colours for 2 pictures; 3 entries
// are spare (black)".
std::string madeTotal(const std::string& outName, const MadePalette& made, std::size_t pictures) {
    std::string line = printable(outName) + ": " + colours(made.palette.count) + " for " + std::to_string(pictures) +
                       (pictures == 1 ? " picture; " : " pictures; ");
    if (made.spare == 0) return line + "no entry is spare";
    return line + std::to_string(made.spare) + (made.spare == 1 ? " entry is" : " entries are") + " spare (black)";
}

// Returns the text and leaves the writing to the caller. Pictures are listed by file name alone
// and sorted, so neither their folders nor their order among the words changes the comment.
std::string madeFile(const MakeWords& read, const MadePalette& made) {
    std::vector<std::string> names;
    for (const std::string& picture : read.pictures) names.push_back(printable(fileNameOf(picture)));
    std::sort(names.begin(), names.end());
    std::vector<std::string> comment = {"Made by pelgen-palette make for " + std::to_string(names.size()) +
                                        (names.size() == 1 ? " picture:" : " pictures:")};
    comment.insert(comment.end(), names.begin(), names.end());
    std::string title = fileNameOf(read.out);
    // The .pal and .hex extensions are four characters too, so "game.pal" also gives "game". This
    // relies on read.out having passed the extension test in readMakeWords.
    title = printable(title.substr(0, title.size() - 4));  // without .gpl
    return paletteFileText(read.kind, made.palette, title, comment);
}
