/*
 * Checks both functions with tables of inputs and expected results, needing no library objects.
 * The description cases compare whole strings, so a changed line break fails as surely as a
 * missing parameter. The collision cases cover both roles, with and without an offer in the
 * making.
 */
#include "peer/pc2_signalling.h"

#include <gtest/gtest.h>

namespace vopa::pc2 {
namespace {

TEST(Pc2SignallingTest, OpusGetsStereoOnExactLinesOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a=fmtp:111 minptime=10;useinbandfec=1\r\n", "a=fmtp:111 minptime=10;useinbandfec=1;stereo=1\r\n"},
        {"v=0\r\na=fmtp:111 minptime=10;useinbandfec=1\r\nm=video 9\r\n",
         "v=0\r\na=fmtp:111 minptime=10;useinbandfec=1;stereo=1\r\nm=video 9\r\n"},
        // Other letter case only: left alone.
        {"a=fmtp:111 MinPTime=10;UseInbandFec=1\r\n", "a=fmtp:111 MinPTime=10;UseInbandFec=1\r\n"},
        // No final break stays without one; bare newlines are not line breaks here.
        {"a=fmtp:111 minptime=10;useinbandfec=1", "a=fmtp:111 minptime=10;useinbandfec=1;stereo=1"},
        {"a=x\nb=y\r\n\r\n", "a=x\nb=y\r\n\r\n"},
        {"", ""},
        {"a=fmtp:1 minptime=10;useinbandfec=1 minptime=10;useinbandfec=1\r\n",
         "a=fmtp:1 minptime=10;useinbandfec=1;stereo=1 minptime=10;useinbandfec=1;stereo=1\r\n"},
    };
    // The input is printed on failure, as the loop gives no other hint of which case it was.
    for (const Case& c : cases) EXPECT_EQ(AddOpusStereo(c.in), c.out) << c.in;
}

// The polite side never ignores an offer, whatever the state. The impolite side accepts only when
// it isn't making an offer and is either stable or applying the answer to its own.
TEST(Pc2SignallingTest, GlareTable) {
    struct Case {
        bool polite;
        bool makingOffer;
        int32_t state;
        bool settingRemoteAnswer;
        bool ignored;
    };
    // State 3 is neither of the two named states, so it is never ready: the last row is ignored
    // even with settingRemoteAnswer true. Row six shows that makingOffer alone is enough, although
    // that state would otherwise be ready.
    const Case cases[] = {
        {true, true, kSignalingHaveLocalOffer, false, false},
        {true, false, kSignalingStable, false, false},
        {true, true, kSignalingStable, false, false},
        {true, false, 3, false, false},
        {false, true, kSignalingStable, false, true},
        {false, true, kSignalingHaveLocalOffer, true, true},
        {false, false, kSignalingStable, false, false},
        {false, false, kSignalingHaveLocalOffer, true, false},
        {false, false, kSignalingHaveLocalOffer, false, true},
        {false, false, 3, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IgnoresRemoteOffer(c.polite, c.makingOffer, c.state, c.settingRemoteAnswer), c.ignored)
            << c.polite << c.makingOffer << c.state << c.settingRemoteAnswer;
    }
}

}  // namespace
}  // namespace vopa::pc2
