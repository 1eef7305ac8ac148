/*
 * Sends hand-built messages through the tracker and compares what subscribers were told with the
 * expected lines. The helper functions make messages with a single part, and the fixture turns
 * each notification into a line of text in told_. Tests usually send a message and then call
 * Heard, which empties the list, so each comparison covers only what happened since the last one.
 * Final values are read from the control directly.
 */
#include "protocol/corran/multi_partner_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/logging/logger.h"

namespace vopa {
namespace {

using PartnerMap = MultiPartnerControl::PartnerMap;

// Each pair is an id and its red value. Red differs between joins of the same id, which lets a
// test tell a kept record from a new one.
rtcproto::MultiPartner Joined(const std::vector<std::pair<std::string, float>>& partners) {
    rtcproto::MultiPartner message;
    for (const auto& [id, red] : partners) {
        auto& partner = *message.mutable_joined()->add_partners();
        partner.set_id(id);
        partner.set_name("name of " + id);
        partner.mutable_color()->set_red(red);
        partner.mutable_color()->set_green(0.25f);
        partner.mutable_color()->set_blue(0.5f);
        // Deliberately not 1, so the alpha of 1.0 expected of a record cannot have come from the
        // message.
        partner.mutable_color()->set_value_4(0.5f);
    }
    // Touching the part makes it present without partners; otherwise an empty list would give a
    // message with no join in it.
    if (partners.empty()) message.mutable_joined();
    return message;
}

rtcproto::MultiPartner Left(const std::string& id) {
    rtcproto::MultiPartner message;
    message.mutable_left()->set_partner_id(id);
    return message;
}

rtcproto::MultiPartner Init(const std::string& id) {
    rtcproto::MultiPartner message;
    message.mutable_init()->set_id(id);
    return message;
}

// A mouse event of `id` at the precise position, or at integer coordinates.
rtcproto::MultiPartner Input(const std::string& id, double x, double y, bool precise = true) {
    rtcproto::MultiPartner message;
    message.mutable_input()->set_partner_id(id);
    auto& mouse = *message.mutable_input()->mutable_input()->mutable_mouse();
    if (precise) {
        mouse.mutable_position()->set_x(x);
        mouse.mutable_position()->set_y(y);
    } else {
        mouse.set_x(static_cast<int32_t>(x));
        mouse.set_y(static_cast<int32_t>(y));
    }
    return message;
}

class MultiPartnerTrackerTest : public ::testing::Test {
protected:
    // The subscriptions are made before the test body runs, so the first message is already
    // recorded.
    MultiPartnerTrackerTest() {
        control_.ownPartnerId.changed.connect([this](const std::string& id) { told_.push_back("own " + id); });
        control_.partners.changed.connect([this](const PartnerMap& partners) {
            std::string line = "partners";
            // The ids come in the map's order, and an empty list gives just "partners".
            for (const auto& [id, partner] : partners) line += " " + id;
            told_.push_back(line);
        });
    }
    // Hands over the lines so far and leaves an empty list for the next step.
    std::vector<std::string> Heard() { return std::exchange(told_, {}); }
    // Follows the position and flag of the partner `id` has now.
    void Watch(const std::string& id) {
        // The partner must have joined already, since at() throws for an unknown id. The
        // connection belongs to this record: if the partner leaves and joins again, Watch has to
        // be called anew.
        const std::shared_ptr<MultiPartnerControl::PartnerInfo> partner = control_.partners.Get().at(id);
        partner->position.changed.connect([this, id](const MultiPartnerControl::Point& at) {
            told_.push_back(id + " at " + std::to_string(at.x) + "," + std::to_string(at.y));
        });
        partner->inputFlag.changed.connect([this, id](bool flag) { told_.push_back(id + " flag " + std::to_string(flag)); });
    }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    MultiPartnerTracker tracker_{logger_->GetComponent("rtc_proto_multipartner")};
    // Refers to the control owned by tracker_, and so has to be declared after it.
    MultiPartnerControl& control_ = *tracker_.control();
    std::vector<std::string> told_;
};

using Told = std::vector<std::string>;

TEST_F(MultiPartnerTrackerTest, OwnIdIsToldOnlyWhenItChanges) {
    tracker_.OnMultiPartner(Init("me"));
    // The repeated id must add no second line to the one expected below.
    tracker_.OnMultiPartner(Init("me"));
    EXPECT_EQ(Heard(), Told{"own me"});
    tracker_.OnMultiPartner(Init("me again"));
    EXPECT_EQ(Heard(), Told{"own me again"});
    EXPECT_EQ(control_.ownPartnerId.Get(), "me again");
}

TEST_F(MultiPartnerTrackerTest, JoinsAreToldOnceEachAndLeavingOnlyWhenSomeoneLeft) {
    struct Step {
        rtcproto::MultiPartner message;
        Told told;
    };
    // The steps build on each other. "a" is gone after the fifth, so leaving again in the sixth is
    // silent, and the last join creates a new record for it.
    const Step steps[] = {
        {Joined({{"a", 1}, {"b", 0}}), {"partners a b"}},
        {Joined({}), {"partners a b"}},          // an empty join still tells
        {Joined({{"a", 0}}), {"partners a b"}},  // a known id keeps its record
        {Left("c"), {}},
        {Left("a"), {"partners b"}},
        {Left("a"), {}},
        {Joined({{"a", 0}}), {"partners a b"}},
    };
    // Holds the first record of "a" past its removal, so that it can be compared with the one
    // created by the last step.
    std::shared_ptr<MultiPartnerControl::PartnerInfo> firstA;
    for (const Step& step : steps) {
        tracker_.OnMultiPartner(step.message);
        EXPECT_EQ(Heard(), step.told);
        if (!firstA && control_.partners.Get().count("a")) firstA = control_.partners.Get().at("a");
        // After the third step, which joins "a" again with red 0, the map must still hold the same
        // object, not an equal copy.
        if (&step == &steps[2]) EXPECT_EQ(control_.partners.Get().at("a"), firstA) << "kept its record";
    }
    // The first record keeps red 1 from its own join; the record made after leaving has the 0 of
    // the last message.
    EXPECT_EQ(firstA->colour.red, 1.0);
    EXPECT_EQ(control_.partners.Get().at("a")->colour.red, 0.0);
}

TEST_F(MultiPartnerTrackerTest, ARecordTakesTheMessagesValuesAndIsOpaque) {
    // 0.75, like 0.25 and 0.5, is exact in binary, so the float survives the conversion to double
    // and can be compared exactly.
    tracker_.OnMultiPartner(Joined({{"a", 0.75f}}));
    const auto partner = control_.partners.Get().at("a");
    EXPECT_EQ(partner->id, "a");
    EXPECT_EQ(partner->name.Get(), "name of a");
    EXPECT_EQ(partner->colour.red, 0.75);
    EXPECT_EQ(partner->colour.green, 0.25);
    EXPECT_EQ(partner->colour.blue, 0.5);
    EXPECT_EQ(partner->colour.alpha, 1.0);
    EXPECT_EQ(partner->position.Get(), (MultiPartnerControl::Point{0, 0}));
    EXPECT_FALSE(partner->inputFlag.Get());
}

TEST_F(MultiPartnerTrackerTest, PartnerInputIsToldOnlyWhenItChanges) {
    tracker_.OnMultiPartner(Joined({{"a", 1}}));
    Watch("a");
    // Drops the line from the join, which is not part of the steps.
    Heard();
    rtcproto::MultiPartner flagged = Input("a", 10.5, 20);
    flagged.mutable_input()->set_flag_3(true);
    struct Step {
        rtcproto::MultiPartner message;
        Told told;
    };
    // Each step is judged against the one before. The fourth has integer coordinates only, yet is
    // told as a position like the others. The fifth changes both position and flag, giving two
    // lines with the position first; repeating it gives none.
    const Step steps[] = {
        {Input("a", 10.5, 20), {"a at 10.500000,20.000000"}},
        {Input("a", 10.5, 20), {}},
        {Input("a", 10.5, 21), {"a at 10.500000,21.000000"}},
        {Input("a", 11, 21, false), {"a at 11.000000,21.000000"}},
        {flagged, {"a at 10.500000,20.000000", "a flag 1"}},
        {flagged, {}},
        {Input("b", 1, 2), {}},  // an unknown partner
    };
    for (const Step& step : steps) {
        tracker_.OnMultiPartner(step.message);
        EXPECT_EQ(Heard(), step.told);
    }
}

TEST_F(MultiPartnerTrackerTest, PartsOfOneMessageGoInFieldOrder) {
    // The parts are filled in a different order from the one expected, showing that the order of
    // setting them does not matter. The partner both joins and leaves, so the list is told once
    // with "a" and once empty.
    rtcproto::MultiPartner message = Joined({{"a", 1}});
    message.mutable_init()->set_id("me");
    message.mutable_left()->set_partner_id("a");
    tracker_.OnMultiPartner(message);
    EXPECT_EQ(Heard(), (Told{"own me", "partners a", "partners"}));
}

TEST_F(MultiPartnerTrackerTest, ARecordKeptAfterItsPartnerLeftStaysValid) {
    tracker_.OnMultiPartner(Joined({{"a", 1}}));
    const auto partner = control_.partners.Get().at("a");
    tracker_.OnMultiPartner(Left("a"));
    // By now the id is unknown to the tracker, so this input must not reach the record still held
    // here; its position stays at 0,0.
    tracker_.OnMultiPartner(Input("a", 5, 5));
    EXPECT_EQ(partner->position.Get(), (MultiPartnerControl::Point{0, 0}));
    EXPECT_EQ(partner->name.Get(), "name of a");
}

}  // namespace
}  // namespace vopa
