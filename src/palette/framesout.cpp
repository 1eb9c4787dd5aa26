// SPDX-License-Identifier: MIT
#include "palette/framesout.h"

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
