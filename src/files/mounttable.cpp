// SPDX-License-Identifier: MIT
#include "files/mounttable.h"

#include <cstdlib>

namespace {

// Turns the text of a mount table into MountEntry values. parseMountTable cuts it into lines and
// readLine cuts each line into words and checks its shape; an overlay's own options go on to
// readOverlayOptions, which builds the layer list. Spaces and commas are split on before the octal
// escapes are undone, because an escaped one would otherwise pass for a separator. A line that
// fails is dropped without a report.
bool octalDigit(char c) { return c >= '0' && c <= '7'; }

// The kernel writes a space, tab, newline, backslash (and, in an option's
// value, a comma) as a backslash and three octal digits.
std::string unescaped(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // All three digits must lie inside the field, or the backslash is copied as it is. \040
        // gives 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size() && octalDigit(field[i + 1]) && octalDigit(field[i + 2]) &&
            octalDigit(field[i + 3])) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // For the last part end is npos, and substr cuts the huge count down to the rest of the
        // text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// "a:b\:c::d" into a, b:c and d: the lower folders as the mount was given
// them, a backslash taking the next character as it is.
void addLowerFolders(const std::string& value, std::vector<std::string>& layers) {
    std::string folder;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            folder += value[++i];
        } else if (value[i] == ':') {
            if (!folder.empty()) layers.push_back(folder);
            folder.clear();
        } else {
            folder += value[i];
        }
    }
    if (!folder.empty()) layers.push_back(folder);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void readOverlayOptions(const std::string& options, MountEntry& entry) {
    std::string upper;
    std::vector<std::string> lower;
    for (const std::string& option : split(options, ',')) {
        if (startsWith(option, "upperdir=")) {
            upper = unescaped(option.substr(9));
        } else if (startsWith(option, "lowerdir=")) {
            // The octal escapes must go first: a\134:b becomes a\:b, which then reads as the one
            // folder a:b.
            addLowerFolders(unescaped(option.substr(9)), lower);
        } else if (startsWith(option, "lowerdir+=") || startsWith(option, "datadir+=")) {
            const std::string folder = unescaped(option.substr(option.find('=') + 1));
            if (!folder.empty()) lower.push_back(folder);
        }
    }
    // Added after the loop so that the upper folder leads whatever the order of the options.
    if (!upper.empty()) entry.layers.push_back(upper);
    entry.layers.insert(entry.layers.end(), lower.begin(), lower.end());
}

bool readNumber(const std::string& text, std::uint32_t& number) {
    // Nine digits reach at most 999999999, which fits in 32 bits.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
    number = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// One line: ID, parent ID, major:minor, root, mount point, options,
// optional fields up to a lone "-", then type, source and the file
// system's own options.
bool readLine(const std::string& line, MountEntry& entry) {
    std::vector<std::string> fields;
    for (const std::string& word : split(line, ' ')) {
        if (!word.empty()) fields.push_back(word);
    }
    if (fields.size() < 7) return false;
    // The fixed fields fill 0 to 5, so a "-" among them is not taken for the divider.
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // Type and source must both follow the dash; this also rejects a line without one, where dash
    // has reached the size.
    if (dash + 2 >= fields.size()) return false;
    const std::size_t colon = fields[2].find(':');
    if (colon == std::string::npos || !readNumber(fields[2].substr(0, colon), entry.major) ||
        !readNumber(fields[2].substr(colon + 1), entry.minor)) {
        return false;
    }
    entry.root = unescaped(fields[3]);
    entry.mountPoint = unescaped(fields[4]);
    entry.type = fields[dash + 1];
    if (entry.type == "overlay" && dash + 3 < fields.size()) readOverlayOptions(fields[dash + 3], entry);
    return true;
}

}  // namespace

std::vector<MountEntry> parseMountTable(const std::string& text) {
    std::vector<MountEntry> entries;
    // A newline at the end of the text yields an empty last line, which readLine rejects for
    // having fewer than 7 fields.
    for (const std::string& line : split(text, '\n')) {
        MountEntry entry;
        if (readLine(line, entry)) entries.push_back(entry);
    }
    return entries;
}
