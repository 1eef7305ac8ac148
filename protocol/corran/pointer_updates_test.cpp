/*
 * Drives PointerUpdates with hand-built host messages and checks what comes out as lines of text.
 * The fixture records callback reports and sent requests, and Take returns those new since its
 * last call, so each test alternates between feeding a message and comparing lines. Refused images
 * and corrected scales are also checked through the captured log.
 */
#include "protocol/corran/pointer_updates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "protocol/testing/minimal_rd_client.h"
#include "protocol/testing/recording_rd_callbacks.h"

namespace vopa {
namespace {

rtcproto::PointerUpdateMesg Changed(const std::string& id) {
    rtcproto::PointerUpdateMesg message;
    message.mutable_changed()->set_pointer_id(id);
    return message;
}

// Builds an image message that passes the decoder's checks at the default arguments: the data is
// sized to the sides, so 2x2 gives 16 bytes. Tests that need a bad image start from this one and
// spoil a single property.
rtcproto::PointerUpdateMesg Image(const std::string& id, int32_t width = 2, int32_t height = 2) {
    rtcproto::PointerUpdateMesg message;
    auto& image = *message.mutable_pointer_image();
    image.set_pointer_id(id);
    image.mutable_hotspot()->set_x(1);
    image.mutable_hotspot()->set_y(0);
    image.mutable_image()->mutable_size()->set_width(width);
    image.mutable_image()->mutable_size()->set_height(height);
    image.mutable_image()->set_format(rtcproto::Image::FORMAT_RGBA32);
    image.mutable_image()->set_data(std::string(static_cast<size_t>(width * height * 4), '\xFF'));
    image.mutable_image()->set_scale_percent(100);
    return message;
}

// Members are initialised in declaration order, so pointers_ stands last: its initialisers use
// client_ and logger_, and its send function fills sent_.
class PointerUpdatesTest : public ::testing::Test {
protected:
    PointerUpdatesTest() {
        logger_->SetSinks({sink_});
        client_.callbacks = &callbacks_;
    }
    // What was sent and reported since the last call, as lines.
    std::vector<std::string> Take() {
        // The callbacks keep their whole history, so the lines already handed out are cut from the
        // front. Requests are appended after the reports, which means the result does not show the
        // order between a report and a request.
        std::vector<std::string> lines = callbacks_.lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(reported_));
        // The size is taken after the cut and counts the new lines alone. With 5 lines in the
        // history and reported_ at 2, 3 remain and reported_ becomes 5.
        reported_ += lines.size();
        for (const auto& message : sent_)
            lines.push_back("request " + message.desktop_client().pointer_updates_request().pointer_id());
        sent_.clear();
        return lines;
    }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    testing::MinimalRDClient client_;
    testing::RecordingRDCallbacks callbacks_;
    std::vector<rtcproto::ControlPeer> sent_;
    size_t reported_ = 0;
    PointerUpdates pointers_{client_, [this](const rtcproto::ControlPeer& m) { sent_.push_back(m); },
                             logger_->GetComponent("rtc_proto"), logger_->GetComponent("rtc_proto_pointer")};
};

using Lines = std::vector<std::string>;

TEST_F(PointerUpdatesTest, AnUnseenPointerIsAskedForOnceAndSelectedWhenItsImageComes) {
    pointers_.OnPointerUpdate(Changed("arrow"));
    EXPECT_EQ(Take(), Lines{"request arrow"});
    pointers_.OnPointerUpdate(Image("arrow"));
    EXPECT_EQ(Take(), (Lines{"pointer changed arrow 2x2 hotspot 1,0 scale 100%", "pointer selected arrow"}));
    pointers_.OnPointerUpdate(Changed("arrow"));
    EXPECT_EQ(Take(), Lines{"pointer selected arrow"});
}

TEST_F(PointerUpdatesTest, AnImageForAnotherIdIsKnownWhenThatIdComes) {
    pointers_.OnPointerUpdate(Changed("arrow"));
    // The hand image is reported and remembered while arrow stays current, so no selection line is
    // expected for it.
    pointers_.OnPointerUpdate(Image("hand"));
    EXPECT_EQ(Take(), (Lines{"pointer changed hand 2x2 hotspot 1,0 scale 100%", "request arrow"}));
    pointers_.OnPointerUpdate(Changed("hand"));
    EXPECT_EQ(Take(), Lines{"pointer selected hand"});
}

TEST_F(PointerUpdatesTest, ChangeAndImageInOneMessageAskAndThenSelect) {
    rtcproto::PointerUpdateMesg both = Image("beam");
    both.mutable_changed()->set_pointer_id("beam");
    pointers_.OnPointerUpdate(both);
    // The request was sent first, while beam was still unseen, but Take lists requests last.
    EXPECT_EQ(Take(), (Lines{"pointer changed beam 2x2 hotspot 1,0 scale 100%", "pointer selected beam", "request beam"}));
}

TEST_F(PointerUpdatesTest, AForgottenPointerIsAskedForAgain) {
    pointers_.OnPointerUpdate(Image("arrow"));
    pointers_.Forget("arrow");
    // Drops the line reported for the image, so that the comparison below sees the request alone.
    Take();
    pointers_.OnPointerUpdate(Changed("arrow"));
    EXPECT_EQ(Take(), Lines{"request arrow"});
}

TEST_F(PointerUpdatesTest, AChangeWithoutAnIdKeepsTheCurrentPointer) {
    pointers_.OnPointerUpdate(Changed("arrow"));
    rtcproto::PointerUpdateMesg moved;
    // Touching mutable_changed without setting a pointer id gives a change that carries a point
    // and no id.
    moved.mutable_changed()->mutable_point_2()->set_x(3);
    moved.mutable_changed()->mutable_point_2()->set_y(4);
    pointers_.OnPointerUpdate(moved);
    // Clears the request for arrow and whatever the move reported; the test is about the selection
    // that follows.
    Take();
    pointers_.OnPointerUpdate(Image("arrow"));
    EXPECT_EQ(Take(), (Lines{"pointer changed arrow 2x2 hotspot 1,0 scale 100%", "pointer selected arrow"}));
}

TEST_F(PointerUpdatesTest, RefusedImagesAreLoggedAndChangeNothing) {
    struct Case {
        const char* name;
        rtcproto::PointerUpdateMesg message;
        std::string line;
    };
    std::vector<Case> cases;
    cases.push_back({"no image", Image("arrow"), "No image"});
    cases.back().message.mutable_pointer_image()->clear_image();
    cases.push_back({"format 2", Image("arrow"), "Bad image format"});
    {
        // The schema has no format 2: it comes as the host wrote it, field 2 = 2.
        rtcproto::Image& image = *cases.back().message.mutable_pointer_image()->mutable_image();
        // Clearing first keeps the helper's FORMAT_RGBA32 out of the serialized bytes, so the
        // appended field is the only format in them.
        image.clear_format();
        ASSERT_TRUE(image.ParseFromString(image.SerializeAsString() + "\x10\x02"));
    }
    // 32x32 needs 4096 bytes and this case carries 4095; the next one needs 16 and carries 17.
    cases.push_back({"one byte short", Image("arrow", 32, 32), "Bad image data"});
    cases.back().message.mutable_pointer_image()->mutable_image()->mutable_data()->pop_back();
    cases.push_back({"one byte long", Image("arrow", 2, 2), "Bad image data"});
    cases.back().message.mutable_pointer_image()->mutable_image()->mutable_data()->push_back('x');
    // Built as 1x1 and resized afterwards, so the helper never computes a data length from the bad
    // side. The sides are checked before the byte count, so the 4 bytes of data do not change
    // which error is logged.
    cases.push_back({"width 4097", Image("arrow", 1, 1), "Bad image dims: 4097x1"});
    cases.back().message.mutable_pointer_image()->mutable_image()->mutable_size()->set_width(4097);
    cases.push_back({"negative height", Image("arrow", 1, 1), "Bad image dims: 1x-1"});
    cases.back().message.mutable_pointer_image()->mutable_image()->mutable_size()->set_height(-1);
    for (const Case& c : cases) {
        pointers_.OnPointerUpdate(c.message);
        // A refused image must produce neither a report nor a request; its only trace is the log
        // line.
        EXPECT_TRUE(Take().empty()) << c.name;
        EXPECT_TRUE(sink_->HasText(c.line)) << c.name;
    }
    // None of them made the id known.
    pointers_.OnPointerUpdate(Changed("arrow"));
    EXPECT_EQ(Take(), Lines{"request arrow"});
}

TEST_F(PointerUpdatesTest, AnEmptyImageIsAnInvisiblePointer) {
    pointers_.OnPointerUpdate(Changed("none"));
    // Zero sides need 0 * 0 * 4 = 0 bytes, so empty data fills the image exactly and it is decoded
    // and selected like any other.
    pointers_.OnPointerUpdate(Image("none", 0, 0));
    EXPECT_EQ(Take(), (Lines{"pointer changed none 0x0 hotspot 1,0 scale 100%", "pointer selected none", "request none"}));
}

TEST_F(PointerUpdatesTest, ScalesOutsideTheRangeAreBroughtIntoIt) {
    struct Case {
        uint32_t percent;
        const char* scale;
        bool warned;
    };
    // Both limits are included as cases that must not warn, next to values below, between and
    // above them.
    for (const Case c : {Case{50, "100%", true}, Case{0, "100%", true}, Case{100, "100%", false},
                         Case{250, "250%", false}, Case{500, "500%", false}, Case{900, "500%", true}}) {
        rtcproto::PointerUpdateMesg image = Image("p" + std::to_string(c.percent));
        image.mutable_pointer_image()->mutable_image()->set_scale_percent(c.percent);
        pointers_.OnPointerUpdate(image);
        // No change was sent in this test, so the current id is still empty and matches none of
        // these ids; that is why no selection line follows.
        EXPECT_EQ(Take(), Lines{"pointer changed p" + std::to_string(c.percent) + " 2x2 hotspot 1,0 scale " + c.scale});
        EXPECT_EQ(sink_->HasText("Bad scale factor: " + std::to_string(c.percent)), c.warned) << c.percent;
    }
}

}  // namespace
}  // namespace vopa
