// SPDX-License-Identifier: MIT
#include "frames/frames.h"

std::vector<std::uint32_t> tagPlayOrder(const FrameTag& tag) {
    std::vector<std::uint32_t> forward;
    for (std::uint32_t f = tag.from; f <= tag.to; ++f) {
        forward.push_back(f);
        if (f == tag.to) break;  // `to` may be the largest value
    }
    std::vector<std::uint32_t> backward(forward.rbegin(), forward.rend());
    switch (tag.direction) {
    case TagDirection::Forward:
        return forward;
    case TagDirection::Reverse:
        return backward;
    case TagDirection::PingPong:
    case TagDirection::PingPongReverse: {
        // There and back again, the ends once each: 1 2 3 2 (a next pass
        // starts at 1 again).
        std::vector<std::uint32_t> order = tag.direction == TagDirection::PingPong ? forward : backward;
        const std::vector<std::uint32_t>& back = tag.direction == TagDirection::PingPong ? backward : forward;
        for (std::size_t i = 1; i + 1 < back.size(); ++i) order.push_back(back[i]);
        return order;
    }
    }
    return forward;
}
