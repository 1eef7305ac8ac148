/*
 * Runs the extension inside a real KeyMapper and compares the keys a recorder collects. Local keys
 * and button changes go in through the mapper, and each TakeKeys call is checked against the step
 * before it. Both tests use mask 0x20, the side bit of Alt_R.
 */
#include "session/keys/key_use_modified_key_ext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session/keys/remote_key_code.h"
#include "session/keys/testing/key_mapper_recorder.h"

namespace vopa {
namespace {

namespace rdk = keys::rdk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::KeyDown;
using testing::KeyUp;

TEST(KeyUseModifiedKeyExtTest, TheModifierReachesClicksButNotTyping) {
    KeyMapper mapper;
    testing::KeyMapperRecorder recorder(mapper);
    mapper.AddExtension(std::make_unique<KeyUseModifiedKeyExt>(0x20));
    mapper.ProcessLocalKeys({KeyDown(rdk::Alt_R)});
    mapper.ProcessLocalKeys({KeyDown(0x20AC)});
    mapper.ProcessLocalKeys({KeyUp(0x20AC)});
    // The press of Alt_R was removed from the keys to send, so the character travels alone.
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(0x20AC), KeyUp(0x20AC)));
    mapper.OnMouseButtonsChanged(KeyMapper::kMousePressed | KeyMapper::kMouseRight);
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(rdk::Alt_R)));
    mapper.OnMouseButtonsChanged(KeyMapper::kMouseReleased | KeyMapper::kMouseRight);
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyUp(rdk::Alt_R)));
    mapper.ProcessLocalKeys({KeyUp(rdk::Alt_R)});
    // Alt_R already went up remotely with the mouse button, so letting go of the key itself must
    // not send a second release.
    EXPECT_THAT(recorder.TakeKeys(), IsEmpty());
}

TEST(KeyUseModifiedKeyExtTest, OtherModifiersPass) {
    KeyMapper mapper;
    testing::KeyMapperRecorder recorder(mapper);
    mapper.AddExtension(std::make_unique<KeyUseModifiedKeyExt>(0x20));
    mapper.ProcessLocalKeys({KeyDown(rdk::Alt_L)});
    mapper.OnMouseButtonsChanged(KeyMapper::kMousePressed | KeyMapper::kMouseLeft);
    // Alt_L is bit 0x10, which fails the mask test in Process: its press passes, and the click
    // adds nothing.
    EXPECT_THAT(recorder.TakeKeys(), ElementsAre(KeyDown(rdk::Alt_L)));
    const auto copy = KeyUseModifiedKeyExt(0x20).Clone();
    EXPECT_EQ(copy->GetType(), 2);
    EXPECT_EQ(copy->GetName(), "ModifiedKey");
}

}  // namespace
}  // namespace vopa
