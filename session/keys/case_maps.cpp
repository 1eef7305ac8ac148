/*
 * Builds two sorted tables of code pairs at compile time and answers each case query with a binary
 * search in one of them. The runs are expanded into the lower-to-upper map; the upper-to-lower map
 * is made by turning its pairs round, leaving out dotless i and adding four capitals. Both maps
 * must be sorted by `from`, for the uniqueness check as well as for the search. The static
 * assertions stop the build when a size changes or a code is listed twice.
 */
#include "session/keys/case_maps.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace vopa::keys {
namespace {

struct CasePair {
    uint32_t from = 0;
    uint32_t to = 0;
};

// Lower-case code points from `first` to `last`, every `step`th, each with
// the upper-case one `delta` away.
struct CaseRun {
    uint32_t first;
    uint32_t last;
    uint32_t step;
    // Signed, because the capital can lie on either side: 0x61 - 32 is 0x41, while 0x1F00 + 8 is
    // 0x1F08.
    int32_t delta;
};

constexpr CaseRun Single(uint32_t lower, uint32_t upper) {
    return {lower, lower, 1, static_cast<int32_t>(upper) - static_cast<int32_t>(lower)};
}

// The order of the runs is free, since the map is sorted after it is filled, but no code may lie
// in two runs.
constexpr CaseRun kLowerToUpperRuns[] = {
    // Basic Latin
    {0x61, 0x7A, 1, -32},
    // Latin-1
    {0xE0, 0xF6, 1, -32}, {0xF8, 0xFE, 1, -32}, Single(0xFF, 0x178),
    // Latin Extended-A; dotless i goes to the plain capital I
    {0x101, 0x12F, 2, -1}, Single(0x131, 0x49), {0x133, 0x137, 2, -1}, {0x13A, 0x148, 2, -1},
    {0x14B, 0x177, 2, -1}, {0x17A, 0x17E, 2, -1},
    // Latin Extended-B
    {0x183, 0x185, 2, -1}, Single(0x188, 0x187), Single(0x18C, 0x18B), Single(0x192, 0x191),
    Single(0x199, 0x198), {0x1A1, 0x1A5, 2, -1}, Single(0x1A8, 0x1A7), Single(0x1AD, 0x1AC),
    Single(0x1B0, 0x1AF), {0x1B4, 0x1B6, 2, -1}, Single(0x1B9, 0x1B8), Single(0x1BD, 0x1BC),
    Single(0x1C6, 0x1C4), Single(0x1C9, 0x1C7), Single(0x1CC, 0x1CA), {0x1CE, 0x1DC, 2, -1},
    {0x1DF, 0x1EF, 2, -1}, Single(0x1F3, 0x1F1), Single(0x1F5, 0x1F4), {0x1FB, 0x217, 2, -1},
    // IPA Extensions
    Single(0x253, 0x181), Single(0x254, 0x186), Single(0x257, 0x18A), Single(0x258, 0x18E),
    Single(0x259, 0x18F), Single(0x25B, 0x190), Single(0x260, 0x193), Single(0x263, 0x194),
    Single(0x268, 0x197), Single(0x269, 0x196), Single(0x26F, 0x19C), Single(0x272, 0x19D),
    Single(0x275, 0x19F), Single(0x283, 0x1A9), Single(0x288, 0x1AE), Single(0x28A, 0x1B1),
    Single(0x28B, 0x1B2), Single(0x292, 0x1B7),
    // Greek
    Single(0x3AC, 0x386), {0x3AD, 0x3AF, 1, -37}, {0x3B1, 0x3C1, 1, -32}, {0x3C3, 0x3CB, 1, -32},
    Single(0x3CC, 0x38C), {0x3CD, 0x3CE, 1, -63}, {0x3E3, 0x3EF, 2, -1},
    // Cyrillic
    {0x430, 0x44F, 1, -32}, {0x451, 0x45C, 1, -80}, {0x45E, 0x45F, 1, -80}, {0x461, 0x481, 2, -1},
    {0x491, 0x4BF, 2, -1}, {0x4C2, 0x4C4, 2, -1}, Single(0x4C8, 0x4C7), Single(0x4CC, 0x4CB),
    {0x4D1, 0x4EB, 2, -1}, {0x4EF, 0x4F5, 2, -1}, Single(0x4F9, 0x4F8),
    // Armenian
    {0x561, 0x586, 1, -48},
    // Georgian: Mkhedruli to Asomtavruli
    {0x10D0, 0x10F5, 1, -48},
    // Latin Extended Additional
    {0x1E01, 0x1E95, 2, -1}, {0x1EA1, 0x1EF9, 2, -1},
    // Greek Extended
    {0x1F00, 0x1F07, 1, 8}, {0x1F10, 0x1F15, 1, 8}, {0x1F20, 0x1F27, 1, 8}, {0x1F30, 0x1F37, 1, 8},
    {0x1F40, 0x1F45, 1, 8}, {0x1F51, 0x1F57, 2, 8}, {0x1F60, 0x1F67, 1, 8}, {0x1F80, 0x1F87, 1, 8},
    {0x1F90, 0x1F97, 1, 8}, {0x1FA0, 0x1FA7, 1, 8}, {0x1FB0, 0x1FB1, 1, 8}, {0x1FD0, 0x1FD1, 1, 8},
    {0x1FE0, 0x1FE1, 1, 8},
    // Enclosed Alphanumerics: circled small letters
    {0x24D0, 0x24E9, 1, -26},
    // Fullwidth forms
    {0xFF41, 0xFF5A, 1, -32},
};

// Capitals whose lower-case form has no way back in the lower-to-upper map.
constexpr CasePair kExtraUpperToLower[] = {{0x130, 0x69}, {0x1C5, 0x1C6}, {0x1C8, 0x1C9}, {0x1CB, 0x1CC}};
// Dotless i is the one lower-case letter that does not come back from its capital.
constexpr CasePair kOneWayLowerToUpper{0x131, 0x49};

// Counts both ends: 0x101 to 0x12F in steps of 2 gives 46 / 2 + 1 = 24.
constexpr std::size_t RunLength(const CaseRun& run) { return (run.last - run.first) / run.step + 1; }

// Must equal the number of pairs MakeLowerToUpper writes, because it sizes the array they go into.
constexpr std::size_t LowerToUpperCount() {
    std::size_t count = 0;
    for (const CaseRun& run : kLowerToUpperRuns) count += RunLength(run);
    return count;
}

// Looks at the key alone, so that Lookup can search with a pair whose `to` is only a filler.
constexpr bool ByFrom(const CasePair& a, const CasePair& b) { return a.from < b.from; }

template <std::size_t N>
constexpr bool HasUniqueKeys(const std::array<CasePair, N>& map) {
    // Compares neighbours only, which finds every duplicate just because the map is already
    // sorted.
    for (std::size_t i = 1; i < N; ++i) {
        if (map[i - 1].from == map[i].from) return false;
    }
    return true;
}

constexpr std::size_t kLowerToUpperSize = LowerToUpperCount();
// One less for dotless i, then the four extra capitals: 666 - 1 + 4 = 669.
constexpr std::size_t kUpperToLowerSize = kLowerToUpperSize - 1 + std::size(kExtraUpperToLower);

constexpr std::array<CasePair, kLowerToUpperSize> MakeLowerToUpper() {
    std::array<CasePair, kLowerToUpperSize> map{};
    std::size_t next = 0;
    for (const CaseRun& run : kLowerToUpperRuns) {
        for (uint32_t code = run.first; code <= run.last; code += run.step) {
            map[next++] = {code, static_cast<uint32_t>(static_cast<int32_t>(code) + run.delta)};
        }
    }
    std::sort(map.begin(), map.end(), ByFrom);
    return map;
}

constexpr auto kLowerToUpperMap = MakeLowerToUpper();

constexpr std::array<CasePair, kUpperToLowerSize> MakeUpperToLower() {
    std::array<CasePair, kUpperToLowerSize> map{};
    std::size_t next = 0;
    for (const CasePair& pair : kLowerToUpperMap) {
        // Turned round, this pair would give 0x49 a second lower-case form, 0x131 beside 0x69, and
        // the keys would no longer be unique.
        if (pair.from == kOneWayLowerToUpper.from) continue;
        map[next++] = {pair.to, pair.from};
    }
    for (const CasePair& pair : kExtraUpperToLower) map[next++] = pair;
    std::sort(map.begin(), map.end(), ByFrom);
    return map;
}

constexpr auto kUpperToLowerMap = MakeUpperToLower();

// Adding or removing a run changes both sizes, so the two numbers have to be updated together.
static_assert(kLowerToUpperMap.size() == 666 && HasUniqueKeys(kLowerToUpperMap));
static_assert(kUpperToLowerMap.size() == 669 && HasUniqueKeys(kUpperToLowerMap));

template <std::size_t N>
uint32_t Lookup(const std::array<CasePair, N>& map, uint32_t code) {
    // For a code that is no key, this finds the next larger key or the end, hence the two tests
    // below. 0x31 lands on the pair for 0x61 and so comes back as 0x31.
    const auto found = std::lower_bound(map.begin(), map.end(), CasePair{code, 0}, ByFrom);
    return found != map.end() && found->from == code ? found->to : code;
}

}  // namespace

uint32_t KeysymToUpper(uint32_t code) { return Lookup(kLowerToUpperMap, code); }

// Not an exact inverse of KeysymToUpper: 0x131 goes up to 0x49, which comes down to 0x69.
uint32_t KeysymToLower(uint32_t code) { return Lookup(kUpperToLowerMap, code); }

}  // namespace vopa::keys
