/*
 * Turns the sources and the common sizes into one ordered list of modes. Candidates are collected
 * with a tier, filtered by the minimum, rounded to even sides, sorted by size to merge duplicates,
 * then sorted by tier and cut to the maximum. The order of these steps matters, as each relies on
 * the one before.
 */
#include "session/resolution_list.h"

#include <algorithm>
#include <limits>

namespace vopa {
namespace {

// A candidate size; a lower tier is offered earlier.
struct Candidate {
    int32_t width;
    int32_t height;
    int32_t tier;
};

// Adds ten forms of both sizes, without checking the minimum. For 3840 x 2160, 1920 x 2160 gets
// tier 1, 1920 x 1080 tier 2 and 1280 x 2160 tier 4.
void AddDerived(std::vector<Candidate>& candidates, Size a, Size b) {
    const auto both = [&](auto make, int32_t tier) {
        const Size first = make(a);
        const Size second = make(b);
        candidates.push_back({first.width, first.height, tier});
        candidates.push_back({second.width, second.height, tier});
    };
    both([](Size s) { return s; }, 0);
    both([](Size s) { return Size{s.width / 2, s.height}; }, 1);
    both([](Size s) { return Size{s.width, s.height / 2}; }, 1);
    both([](Size s) { return Size{s.width / 2, s.height / 2}; }, 2);
    both([](Size s) { return Size{s.height, s.width}; }, 2);
    both([](Size s) { return Size{s.height, s.width / 2}; }, 3);
    both([](Size s) { return Size{s.height / 2, s.width}; }, 3);
    both([](Size s) { return Size{s.width / 3, s.height}; }, 4);
    both([](Size s) { return Size{s.width, s.height / 3}; }, 4);
    both([](Size s) { return Size{s.width / 3, s.height / 3}; }, 5);
}

int32_t RoundUpToEven(int32_t value) {
    // Computed in 64 bits because the largest int32_t plus one would overflow; that input is
    // capped at 2147483646. 1365 becomes 1366, and 1366 stays.
    const int64_t even = (int64_t{value} + 1) & ~int64_t{1};
    return static_cast<int32_t>(std::min<int64_t>(even, std::numeric_limits<int32_t>::max() - 1));
}

bool SameSize(const Candidate& a, const Candidate& b) { return a.width == b.width && a.height == b.height; }

}  // namespace

std::vector<DisplayResolution> ResolutionList(const std::vector<ResolutionSource>& sources) {
    std::vector<Candidate> candidates;
    for (const ResolutionSource& source : sources) {
        if (source.deriveSizes) {
            AddDerived(candidates, source.size, source.secondSize);
        } else {
            candidates.push_back({source.size.width, source.size.height, 0});
        }
    }
    for (const Size& common : CommonResolutions) {
        candidates.push_back({common.width, common.height, 2});
        candidates.push_back({common.height, common.width, 3});
    }

    // Must come before the rounding: 1023 would otherwise become 1024 and pass the minimum.
    std::erase_if(candidates, [](const Candidate& c) {
        return c.width < kMinResolutionWidth || c.height < kMinResolutionHeight;
    });
    for (Candidate& c : candidates) {
        c.width = RoundUpToEven(c.width);
        c.height = RoundUpToEven(c.height);
    }
    // Brings equal sizes next to each other, which the merge below needs as it compares only with
    // the last entry kept.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
    // A size offered at several tiers is offered at its latest one, once.
    std::vector<Candidate> unique;
    for (const Candidate& c : candidates) {
        if (!unique.empty() && SameSize(unique.back(), c)) {
            unique.back().tier = std::max(unique.back().tier, c.tier);
        } else {
            unique.push_back(c);
        }
    }
    // Stability keeps the width-then-height order within a tier.
    std::stable_sort(unique.begin(), unique.end(),
                     [](const Candidate& a, const Candidate& b) { return a.tier < b.tier; });

    std::vector<DisplayResolution> result;
    for (const Candidate& c : unique) {
        // The cut takes from the end, so the highest tiers lose their entries first, and within a
        // tier the widest.
        if (result.size() == kMaxResolutions) break;
        result.push_back({c.width, c.height, 60});
    }
    return result;
}

}  // namespace vopa
