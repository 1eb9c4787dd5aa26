// SPDX-License-Identifier: MIT
#include "palette/framesout.h"

#include <algorithm>
#include <unordered_map>

#include "colour/quantise.h"
#include "files/output.h"
#include "text/printable.h"

namespace {

const char* directionName(TagDirection direction) {
    switch (direction) {
    case TagDirection::Forward:
        return "forward";
    case TagDirection::Reverse:
        return "reverse";
    case TagDirection::PingPong:
        return "ping-pong";
    case TagDirection::PingPongReverse:
        return "ping-pong reverse";
    }
    return "forward";
}

}  // namespace

std::string frameName(const std::string& sourceName, std::size_t frame) {
    return sourceName + " frame " + std::to_string(frame);
}

std::string showFrames(const std::string& sourceName, const Frames& frames, bool swatches) {
    if (frames.pictures.size() == 1 && frames.tags.empty()) return showPicture(frames.pictures[0], swatches);
    std::string text;
    for (std::size_t i = 0; i < frames.pictures.size(); ++i) {
        // The swatches' escapes pass; the names' control characters do not.
        text += printable(frameName(sourceName, i));
        if (i < frames.durations.size()) text += " (" + std::to_string(frames.durations[i]) + " ms)";
        text += ":\n" + showPicture(frames.pictures[i], swatches);
    }
    for (const FrameTag& tag : frames.tags) {
        text += "tag " + printable(tag.name) + ": frames " + std::to_string(tag.from) + " to " + std::to_string(tag.to) + ", " +
                directionName(tag.direction) + "\n";
    }
    return text;
}

std::string checkFrames(const std::string& sourceName, const Frames& frames, const std::string& paletteName,
                        const Palette& palette) {
    if (frames.pictures.size() == 1) return checkPicture(sourceName, frames.pictures[0], paletteName, palette);
    std::string text;
    for (std::size_t i = 0; i < frames.pictures.size(); ++i) {
        text += checkPicture(frameName(sourceName, i), frames.pictures[i], paletteName, palette);
    }
    return text;
}

std::string severalFrames(const std::string& sourceName, std::size_t count, bool buildStep) {
    return sourceName + " has " + std::to_string(count) + " frames; " +
           (buildStep ? "pelgen_add_bitmap takes each of them with FRAMES"
                      : "pelgen-palette frames writes each of them as a BMP");
}

std::string identifierOf(const std::string& name) {
    std::string identifier = name.substr(0, name.find('.'));
    for (char& c : identifier) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') c = '_';
    }
    return identifier;
}

std::string rootOfSource(const std::string& path) { return identifierOf(fileNameOf(path)); }

namespace {

// Every frame one below the other, as one picture: the palette of own is
// the one ownPalette makes of that, its colours in the order they first
// appear, frame by frame. Frames that share one colour table keep its
// indices; others are taken by their colours.
Picture stacked(const Frames& frames) {
    const Picture& first = frames.pictures[0];
    const bool shared = std::all_of(frames.pictures.begin(), frames.pictures.end(), [&](const Picture& p) {
        return p.indexed && first.indexed && p.table == first.table && p.alpha == first.alpha;
    });
    Picture stack;
    stack.width = first.width;
    stack.format = first.format;
    for (const Picture& frame : frames.pictures) stack.height += frame.height;
    if (shared) {
        stack.indexed = true;
        stack.table = first.table;
        stack.alpha = first.alpha;
        stack.bitsPerPixel = first.bitsPerPixel;
        for (const Picture& frame : frames.pictures) {
            stack.indices.insert(stack.indices.end(), frame.indices.begin(), frame.indices.end());
        }
        return stack;
    }
    const bool anyClear = std::any_of(frames.pictures.begin(), frames.pictures.end(),
                                      [](const Picture& p) { return !p.alpha.empty(); });
    stack.colors.reserve(pixelCount(stack));
    if (anyClear) stack.alpha.reserve(pixelCount(stack));
    for (const Picture& frame : frames.pictures) {
        for (std::size_t i = 0; i < pixelCount(frame); ++i) {
            stack.colors.push_back(colorAt(frame, i));
            if (anyClear) stack.alpha.push_back(transparentAt(frame, i) ? 0 : 255);
        }
    }
    return stack;
}

// "walk.png frame 3: warning: NEAREST made ..." becomes "walk.png:
// warning: frame 3: NEAREST made ...": the build log takes a warning by
// the name before ": warning: ", which is the source's.
std::string sourceWarning(const std::string& sourceName, std::size_t frame, const std::string& warning) {
    const std::string prefix = frameName(sourceName, frame) + ": warning: ";
    if (warning.compare(0, prefix.size(), prefix) != 0) return warning;
    return sourceName + ": warning: frame " + std::to_string(frame) + ": " + warning.substr(prefix.size());
}

// The tags' identifiers, each refused when it makes none or one another
// tag makes.
bool tagIdentifiers(const std::string& sourceName, const Frames& frames, std::vector<std::string>& names,
                    std::string& why) {
    names.clear();
    for (std::size_t i = 0; i < frames.tags.size(); ++i) {
        const std::string& tag = frames.tags[i].name;
        if (frames.tags[i].from > frames.tags[i].to || frames.tags[i].to >= frames.pictures.size()) {
            why = sourceName + ": the tag \"" + tag + "\" names frames " + std::to_string(frames.tags[i].from) + " to " +
                  std::to_string(frames.tags[i].to) + " of its " + std::to_string(frames.pictures.size());
            return false;
        }
        const std::string name = identifierOf(tag);
        if (name.empty()) {
            why = sourceName + ": the tag \"" + tag + "\" makes no C identifier (none of it comes before a '.'); " +
                  "rename it in the paint program; nothing was written";
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (names[j] == name) {
                why = sourceName + ": the tags \"" + frames.tags[j].name + "\" and \"" + tag + "\" both make the name " +
                      name + "; rename one of them in the paint program; nothing was written";
                return false;
            }
        }
        names.push_back(name);
    }
    return true;
}

// Each frame onto the palette given, as remap (or the build step) maps
// one picture.
bool ontoPalette(const std::string& name, const Picture& frame, const std::string& paletteName,
                 const Palette& palette, const FramesRequest& request, Remapped& out, std::string& why) {
    if (frame.indexed && !request.byColour && request.remap.mode == MatchMode::Exact) {
        const std::string differences = checkPicture(name, frame, paletteName, palette);
        if (!differences.empty()) {
            why = differences.substr(0, differences.size() - 1);
            return false;
        }
        return keepIndices(name, frame, palette, request.remap, out, why);
    }
    return remapPicture(name, frame, paletteName, palette, request.remap, out, why);
}

// Every frame onto the frames' own colours, or a palette made across them.
bool ontoOwn(const std::string& sourceName, const Frames& frames, const FramesRequest& request,
             std::vector<Remapped>& out, std::string& why) {
    const RemapRequest& remap = request.remap;
    const Picture stack = stacked(frames);
    if (!transparencyPlaced(sourceName, stack, remap, why)) return false;
    if (remap.mode != MatchMode::Exact) {
        ColourCounts counts;
        for (const Picture& frame : frames.pictures) counts.add(frame);
        const std::size_t room = remap.transparent >= 0 ? kMaxColors - 1 : kMaxColors;
        if (counts.colours().size() > room) {
            MakeRequest make;
            make.transparent = remap.transparent;
            make.madeFor = remap.mode == MatchMode::Nearest   ? MadeFor::Nearest
                           : remap.mode == MatchMode::Ordered ? MadeFor::Ordered
                                                               : MadeFor::Dither;
            const Palette made = makePalette(counts, make).palette;
            for (std::size_t i = 0; i < frames.pictures.size(); ++i) {
                if (!remapToMade(frameName(sourceName, i), frames.pictures[i], made, remap, out[i], why)) return false;
            }
            return true;
        }
    }
    Palette palette{};
    std::vector<std::uint8_t> indices;
    if (!ownPalette(sourceName, stack, remap.transparent, palette, indices, why, remap.buildStep)) {
        // Its colours are those of every frame together.
        const std::string has = sourceName + " has ";
        if (frames.pictures.size() > 1 && why.compare(0, has.size(), has) == 0) {
            why = sourceName + "'s frames have " + why.substr(has.size());
            const std::string its = " besides its transparent pixels";
            if (const std::size_t at = why.find(its); at != std::string::npos) {
                why.replace(at, its.size(), " besides their transparent pixels");
            }
        }
        return false;
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < frames.pictures.size(); ++i) {
        const Picture& frame = frames.pictures[i];
        const std::vector<std::uint8_t> own(indices.begin() + static_cast<std::ptrdiff_t>(at),
                                            indices.begin() + static_cast<std::ptrdiff_t>(at + pixelCount(frame)));
        at += pixelCount(frame);
        out[i] = Remapped{};
        finishRemap(frame, palette, own, remap, out[i]);
    }
    return true;
}

// What a --nearest summary says after the frame's name.
std::string summaryText(const std::string& name, const std::string& summary) {
    const std::string prefix = name + ": ";
    return summary.compare(0, prefix.size(), prefix) == 0 ? summary.substr(prefix.size()) : summary;
}

}  // namespace

bool framesFiles(const std::string& sourceName, const Frames& frames, const std::string& paletteName,
                 const Palette* palette, const std::string& root, const FramesRequest& request, FramesOutput& out,
                 std::string& why) {
    out = FramesOutput{};
    const RemapRequest& remap = request.remap;
    if (frames.pictures.empty()) {
        why = sourceName + " has no frames";
        return false;
    }
    // Every frame has the source's size: the first says it for all.
    const Picture& first = frames.pictures[0];
    const bool padded = remap.pad && first.width % 2 != 0;
    const std::string limit = pelgenLimit(padded ? first.width + 1 : first.width, first.height, remap.buildStep);
    if (!limit.empty()) {
        why = frameName(sourceName, 0) + ": " + limit + "; nothing was written";
        return false;
    }
    std::vector<std::string> tagNames;
    if (!tagIdentifiers(sourceName, frames, tagNames, why)) return false;
    std::vector<Remapped> mapped(frames.pictures.size());
    if (palette == nullptr) {
        if (!ontoOwn(sourceName, frames, request, mapped, why)) return false;
    } else {
        for (std::size_t i = 0; i < frames.pictures.size(); ++i) {
            const std::string name = frames.pictures.size() == 1 ? sourceName : frameName(sourceName, i);
            if (!ontoPalette(name, frames.pictures[i], paletteName, *palette, request, mapped[i], why)) return false;
        }
    }
    std::unordered_map<std::string, std::size_t> fileOfBytes;
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        const std::string name = frames.pictures.size() == 1 && palette != nullptr ? sourceName : frameName(sourceName, i);
        const auto found = fileOfBytes.try_emplace(mapped[i].bmp, out.names.size());
        if (found.second) {
            out.names.push_back(root + "_" + std::to_string(i) + ".bmp");
            out.bytes.push_back(std::move(mapped[i].bmp));
            out.text.push_back(false);
            out.frameOfFile.push_back(i);
            std::string line = pathInFolder(request.folder, out.names.back()) + ": frame " + std::to_string(i) + " of " + sourceName;
            if (!mapped[i].summary.empty()) line += "; " + summaryText(name, mapped[i].summary);
            out.frameLines.push_back(line);
        } else {
            const std::size_t earlier = out.frameOfFile[found.first->second];
            out.frameLines.push_back("frame " + std::to_string(i) + " of " + sourceName + " is frame " +
                                     std::to_string(earlier) + " again (" +
                                     pathInFolder(request.folder, out.names[found.first->second]) + ")");
        }
        out.fileOf.push_back(found.first->second);
        if (!mapped[i].warning.empty()) out.warnings.push_back(sourceWarning(sourceName, i, mapped[i].warning));
    }
    out.names.push_back(root + "_frames.h");
    out.bytes.push_back(framesHeader(sourceName, root, frames, out.frameOfFile, tagNames));
    out.text.push_back(true);
    out.names.push_back(root + "_frames.c");
    out.bytes.push_back(framesSource(sourceName, root, frames, out.fileOf, out.frameOfFile, tagNames));
    out.text.push_back(true);
    return true;
}

namespace {

// The source's name in a C comment: printable, and no "*/" to end it.
// The source by its file name alone: the tables are the same wherever the
// project is, and the build's absolute path stays out of them.
std::string commentName(const std::string& sourceName) {
    std::string name = printable(fileNameOf(sourceName));
    for (std::size_t at = name.find("*/"); at != std::string::npos; at = name.find("*/", at)) name.replace(at, 2, "* /");
    return name;
}

// An array's values, `perLine` a line, four spaces in, each with its comma.
std::string arrayLines(const std::vector<std::string>& values, std::size_t perLine) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i % perLine == 0 ? "    " : " ") + values[i] + ",";
        if (i % perLine == perLine - 1 || i + 1 == values.size()) text += "\n";
    }
    return text;
}

// The descriptors of a run of frames, each repeat pointing at the earlier
// frame's.
std::string pointerTable(const std::string& name, const std::string& root, const std::vector<std::uint32_t>& order,
                         const std::vector<std::size_t>& fileOf, const std::vector<std::size_t>& frameOfFile) {
    std::vector<std::string> values;
    for (const std::uint32_t frame : order) {
        values.push_back("&PX_" + root + "_" + std::to_string(frameOfFile[fileOf[frame]]));
    }
    return "const BitmapData *const " + name + "[" + std::to_string(order.size()) + "] = {\n" + arrayLines(values, 4) +
           "};\n";
}

}  // namespace

std::string framesHeader(const std::string& sourceName, const std::string& root, const Frames& frames,
                         const std::vector<std::size_t>& frameOfFile, const std::vector<std::string>& tagNames) {
    const std::string count = std::to_string(frames.pictures.size());
    std::string text = "/* The frames of " + commentName(sourceName) + "; written by pelgen-palette, do not edit. */\n"
                       "#ifndef PELGEN_FRAMES_" + root + "_H\n#define PELGEN_FRAMES_" + root + "_H\n\n"
                       "#include \"bitmaps.h\"\n\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    for (const std::size_t frame : frameOfFile) text += "extern const BitmapData PX_" + root + "_" + std::to_string(frame) + ";\n";
    text += "\nenum { PX_" + root + "_frame_count = " + count + " };\n";
    text += "extern const BitmapData *const PX_" + root + "_frames[" + count + "];\n";
    if (!frames.durations.empty()) text += "extern const unsigned short PX_" + root + "_durations[" + count + "];\n";
    for (std::size_t t = 0; t < frames.tags.size(); ++t) {
        const std::string tagCount = std::to_string(tagPlayOrder(frames.tags[t]).size());
        const std::string name = "PX_" + root + "_" + tagNames[t];
        text += "\nenum { " + name + "_frame_count = " + tagCount + " };\n";
        text += "extern const BitmapData *const " + name + "_frames[" + tagCount + "];\n";
    }
    return text + "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
}

std::string framesSource(const std::string& sourceName, const std::string& root, const Frames& frames,
                         const std::vector<std::size_t>& fileOf, const std::vector<std::size_t>& frameOfFile,
                         const std::vector<std::string>& tagNames) {
    std::string text = "/* The frame tables of " + commentName(sourceName) +
                       "; written by pelgen-palette, do not edit. */\n#include \"" + root + "_frames.h\"\n\n";
    std::vector<std::uint32_t> all(frames.pictures.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint32_t>(i);
    text += pointerTable("PX_" + root + "_frames", root, all, fileOf, frameOfFile);
    if (!frames.durations.empty()) {
        std::vector<std::string> values;
        for (const std::uint16_t ms : frames.durations) values.push_back(std::to_string(ms));
        text += "const unsigned short PX_" + root + "_durations[" + std::to_string(values.size()) + "] = {\n" +
                arrayLines(values, 8) + "};\n";
    }
    for (std::size_t t = 0; t < frames.tags.size(); ++t) {
        text += pointerTable("PX_" + root + "_" + tagNames[t] + "_frames", root, tagPlayOrder(frames.tags[t]), fileOf,
                             frameOfFile);
    }
    return text;
}
