/*
 * Drives the menu model with a fake client and a real record, and checks the tree it builds and
 * the calls it makes. Client calls and record changes land in one list of strings, so a test can
 * compare their order across both. Signals reach the model through a manual runner, which delivers
 * them only when RunPending is called. The last tests cover the menu item by itself: search, text
 * form and copying.
 */
#include "protocol/corran/session_menu_model.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/manual_thread_runner.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_views.h"
#include "protocol/testing/minimal_rd_client.h"

namespace vopa::ui {
namespace {

// A client answering with the host's lists the test set; what the model
// asks of it goes into `calls`, next to the record's changes.
class ListingClient : public testing::MinimalRDClient {
public:
    _RDRemoteServerInfo GetRemoteServerInfo() override {
        _RDRemoteServerInfo info;
        info.capabilityBits = capabilityBits;
        return info;
    }
    std::vector<HostVideoEncoder> GetVideoEncoders() override { return encoders; }
    std::vector<MediaStreamInfo> GetMediaStreams() override { return streams; }
    bool SetVideoEncoder(const std::string& streamId, const std::string& name) override {
        // One line of text for each call lets a whole sequence be compared as a list of strings.
        calls->push_back("encoder " + streamId + " " + name);
        return true;
    }
    void SetPixelFormat(const std::string& streamId, int32_t code) override {
        calls->push_back("format " + streamId + " " + std::to_string(code));
    }

    // The default has the bit the model asks for, so a test that wants empty menus must replace
    // it.
    uint32_t capabilityBits = 0x2000;
    std::vector<HostVideoEncoder> encoders;
    std::vector<MediaStreamInfo> streams;
    // The setters use this without a check; the fixture sets it before a model exists.
    std::vector<std::string>* calls = nullptr;
};

// The shown name differs from the real one, so a test can tell which of them a menu entry uses.
HostVideoEncoder Encoder(const std::string& name, std::vector<int32_t> formats) {
    HostVideoEncoder encoder;
    encoder.name = name;
    encoder.displayName = name + " (shown)";
    encoder.pixelFormats = std::move(formats);
    return encoder;
}

MediaStreamInfo Stream(const HostVideoEncoder& encoder, int32_t format, const std::string& track = "desktopvideo") {
    MediaStreamInfo stream;
    stream.trackId = track;
    stream.encoder = encoder;
    stream.pixelFormat = format;
    return stream;
}

std::vector<std::string> Titles(const MenuItem& menu) {
    std::vector<std::string> titles;
    for (const MenuItem& entry : menu.children) titles.push_back(entry.title);
    return titles;
}

std::vector<int32_t> Checks(const MenuItem& menu) {
    std::vector<int32_t> checks;
    for (const MenuItem& entry : menu.children) checks.push_back(entry.checkState);
    return checks;
}

class SessionMenuModelTest : public ::testing::Test {
protected:
    // The record's changes go into the same list as the client's calls, which makes their relative
    // order visible.
    SessionMenuModelTest() {
        client_.calls = &calls_;
        record_ = std::make_shared<ServerContact>("computer-1");
        will_ = record_->DidChange.connect(
            [this](const std::string&, const std::string& key) { calls_.push_back("record " + key); });
    }
    // The slot captures the fixture, so it is cut before the members go.
    ~SessionMenuModelTest() override { will_.disconnect(); }

    // Drops whatever construction recorded, so a test sees only what its own activations cause.
    // Tests of the constructor's calls build the model directly.
    std::unique_ptr<SessionMenuModel> Model() {
        auto model = std::make_unique<SessionMenuModel>(log_, &client_, record_, &runner_);
        calls_.clear();
        return model;
    }
    // Relies on the model adding Color before Codec.
    const MenuItem& Color(const SessionMenuModel& model) { return model.root().children.at(0); }
    const MenuItem& Codec(const SessionMenuModel& model) { return model.root().children.at(1); }
    // Searches both menus and returns the first match. A miss is recorded as a failure and
    // answered with the root, since a reference has to be returned and activating the root does
    // nothing.
    const MenuItem& Entry(const SessionMenuModel& model, const std::string& title) {
        for (const MenuItem& menu : model.root().children)
            for (const MenuItem& entry : menu.children)
                if (entry.title == title) return entry;
        ADD_FAILURE() << "no entry " << title;
        return model.root();
    }

    std::shared_ptr<LogComponent> log_ = Logger::Create()->GetComponent("session");
    // Declared before `runner_`, which is constructed from it.
    testing::ManualClock clock_;
    testing::ManualThreadRunner runner_{clock_};
    ListingClient client_;
    std::vector<std::string> calls_;
    std::shared_ptr<ServerContact> record_;
    signals::connection will_;
};

TEST_F(SessionMenuModelTest, ColorMenuListsTheModesSomeEncoderSupportsWithTheStreamsOn) {
    client_.encoders = {Encoder("vp9", {14, 16}), Encoder("h265", {14, 18})};
    // The audio stream stands first, with another encoder and format: a model that ignored the
    // track id would check Good and h265.
    client_.streams = {Stream(client_.encoders[1], 14, "desktopaudio"), Stream(client_.encoders[0], 16)};
    const auto model = Model();
    ASSERT_EQ(model->root().children.size(), 2u);
    EXPECT_EQ(Color(*model).title, "Color");
    EXPECT_EQ(Color(*model).tag, 10001);
    EXPECT_TRUE(Color(*model).enabled);
    // The two encoders together list 14, 16 and 18. Neither has 17, so Ultra is missing.
    EXPECT_EQ(Titles(Color(*model)), (std::vector<std::string>{"Good", "High", "Pro"}));
    EXPECT_EQ(Checks(Color(*model)), (std::vector<int32_t>{MenuItem::kOff, MenuItem::kOn, MenuItem::kOff}));
    EXPECT_EQ(Color(*model).children[2].integerData, 18);
    EXPECT_EQ(Color(*model).children[2].tag, 10002);
    EXPECT_EQ(Codec(*model).title, "Codec");
    EXPECT_EQ(Codec(*model).tag, 10003);
    EXPECT_EQ(Titles(Codec(*model)), (std::vector<std::string>{"vp9 (shown)", "h265 (shown)"}));
    EXPECT_EQ(Checks(Codec(*model)), (std::vector<int32_t>{MenuItem::kOn, MenuItem::kOff}));
    EXPECT_EQ(Codec(*model).children[1].stringData, "h265");
    EXPECT_EQ(Codec(*model).children[1].tag, 10004);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(SessionMenuModelTest, HostWithoutTheEncoderListGivesTwoEmptyDisabledMenus) {
    // 0x20 & 0x2000 is 0, so the encoder listed below must be ignored.
    client_.capabilityBits = 0x20;
    client_.encoders = {Encoder("vp9", {14, 16})};
    const auto model = Model();
    ASSERT_EQ(model->root().children.size(), 2u);
    for (const MenuItem& menu : model->root().children) {
        EXPECT_FALSE(menu.enabled);
        EXPECT_TRUE(menu.children.empty());
    }
}

TEST_F(SessionMenuModelTest, WithoutAClientNothingIsCalledAndBothMenusAreEmptyAndDisabled) {
    // Both choices are stored, so a model that overlooked the missing client would have something
    // to send.
    SetColorQuality(*record_, 16);
    record_->SetString(contact_keys::kVideoEncoderID, "vp9");
    SessionMenuModel model(log_, nullptr, record_, &runner_);
    ASSERT_EQ(model.root().children.size(), 2u);
    for (const MenuItem& menu : model.root().children) {
        EXPECT_FALSE(menu.enabled);
        EXPECT_TRUE(menu.children.empty());
    }
    MenuItem entry;
    entry.tag = 10004;
    entry.stringData = "vp9";
    // The entry has a codec entry's tag, so only the missing client stops the switch.
    model.OnItemActivated(entry);
    EXPECT_EQ(record_->GetString(contact_keys::kVideoEncoderID), "vp9");
}

TEST_F(SessionMenuModelTest, StoredChoicesGoToTheClientFormatFirst) {
    SetColorQuality(*record_, 18);
    record_->SetString(contact_keys::kVideoEncoderID, "h265");
    // Storing the two choices was itself recorded as record changes; they are dropped before the
    // model is built.
    calls_.clear();
    SessionMenuModel model(log_, &client_, record_, &runner_);
    EXPECT_EQ(calls_, (std::vector<std::string>{"format desktopvideo 18", "encoder desktopvideo h265"}));
}

TEST_F(SessionMenuModelTest, ProOnAnEncoderWithoutItSwitchesToAv1First) {
    client_.encoders = {Encoder("vp9", {14, 16}), Encoder("vopa.aom.av1", {14, 16, 18})};
    client_.streams = {Stream(client_.encoders[0], 16)};
    // A different stored encoder makes the later store a real change, which the record then
    // reports.
    record_->SetString(contact_keys::kVideoEncoderID, "vp9");
    const auto model = Model();
    model->OnItemActivated(Entry(*model, "Pro"));
    // Each client call is followed by its own record change, and the encoder pair comes before the
    // format pair.
    EXPECT_EQ(calls_, (std::vector<std::string>{"encoder desktopvideo vopa.aom.av1", "record VideoEncoderID",
                                                "format desktopvideo 18", "record ColorQuality"}));
    EXPECT_EQ(record_->GetString(contact_keys::kVideoEncoderID), "vopa.aom.av1");
    // The record keeps the quality as text: code 18 reads back as "420_10bit".
    EXPECT_EQ(record_->GetString(contact_keys::kColorQuality), "420_10bit");
}

// The host has no AV1 encoder: the switch goes to one it listed.
TEST_F(SessionMenuModelTest, ProOnAHostWithoutAv1SwitchesToAListedEncoder) {
    // h264 lacks 18 too, so the search has to go on past it to h265.
    client_.encoders = {Encoder("vp9", {14, 16}), Encoder("h264", {14}), Encoder("h265", {14, 18})};
    client_.streams = {Stream(client_.encoders[0], 14)};
    const auto model = Model();
    model->OnItemActivated(Entry(*model, "Pro"));
    EXPECT_EQ(calls_, (std::vector<std::string>{"encoder desktopvideo h265", "record VideoEncoderID",
                                                "format desktopvideo 18", "record ColorQuality"}));
}

TEST_F(SessionMenuModelTest, AFormatTheStreamsEncoderHasIsSentAlone) {
    client_.encoders = {Encoder("vp9", {14, 16})};
    client_.streams = {Stream(client_.encoders[0], 14)};
    const auto model = Model();
    // High is 16, which vp9 lists, so no encoder is sent.
    model->OnItemActivated(Entry(*model, "High"));
    EXPECT_EQ(calls_, (std::vector<std::string>{"format desktopvideo 16", "record ColorQuality"}));
}

TEST_F(SessionMenuModelTest, AnEncoderLackingTheStoredQualityGetsI420First) {
    client_.encoders = {Encoder("vp9", {14, 16}), Encoder("h264", {14})};
    client_.streams = {Stream(client_.encoders[0], 16)};
    // The stored 16 is what h264 {14} is measured against; without it no format would be sent.
    SetColorQuality(*record_, 16);
    const auto model = Model();
    model->OnItemActivated(Entry(*model, "h264 (shown)"));
    EXPECT_EQ(calls_, (std::vector<std::string>{"format desktopvideo 14", "record ColorQuality",
                                                "encoder desktopvideo h264", "record VideoEncoderID"}));
    EXPECT_EQ(record_->GetString(contact_keys::kColorQuality), "420_8bit");
}

// The stored quality reads as 0 here, which skips the comparison with the encoder's formats.
TEST_F(SessionMenuModelTest, WithoutAStoredQualityOnlyTheEncoderIsSent) {
    client_.encoders = {Encoder("vp9", {14, 16}), Encoder("h264", {14})};
    const auto model = Model();
    model->OnItemActivated(Entry(*model, "h264 (shown)"));
    EXPECT_EQ(calls_, (std::vector<std::string>{"encoder desktopvideo h264", "record VideoEncoderID"}));
}

TEST_F(SessionMenuModelTest, ARecordWithoutTheEncoderKeyIsLeftAsItIs) {
    // A plain contact, unlike the fixture's ServerContact, has no encoder key, so the model must
    // not add one.
    auto bare = std::make_shared<SerializableContact>("computer-2");
    std::vector<std::string> changes;
    const signals::connection recorder =
        bare->DidChange.connect([&](const std::string&, const std::string& key) { changes.push_back(key); });
    client_.encoders = {Encoder("vp9", {14, 16}), Encoder("vopa.aom.av1", {14, 18})};
    client_.streams = {Stream(client_.encoders[0], 14)};
    SessionMenuModel model(log_, &client_, bare, &runner_);
    // The fake's stream stays on vp9 after this switch. "Pro" therefore finds vp9 without 18 again
    // and sends AV1 a second time, which explains the repeated call below.
    model.OnItemActivated(Entry(model, "vopa.aom.av1 (shown)"));
    model.OnItemActivated(Entry(model, "Pro"));
    recorder.disconnect();
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(bare->HasKey(contact_keys::kVideoEncoderID));
    EXPECT_EQ(calls_, (std::vector<std::string>{"encoder desktopvideo vopa.aom.av1", "encoder desktopvideo vopa.aom.av1",
                                                "format desktopvideo 18"}));
}

TEST_F(SessionMenuModelTest, AnUnlistedEncoderIsSentUnchanged) {
    client_.encoders = {Encoder("vp9", {14, 16})};
    // With 16 stored, a listed encoder lacking it would cause a fallback to 14. An unlisted one
    // has no formats to compare, so only its name goes out.
    SetColorQuality(*record_, 16);
    const auto model = Model();
    // Made by hand, because the menu has no entry for an encoder the host did not list.
    MenuItem entry;
    entry.tag = 10004;
    entry.stringData = "elsewhere";
    model->OnItemActivated(entry);
    EXPECT_EQ(calls_, (std::vector<std::string>{"encoder desktopvideo elsewhere", "record VideoEncoderID"}));
}

TEST_F(SessionMenuModelTest, ActivatingTheRootOrASubmenuChangesNothing) {
    client_.encoders = {Encoder("vp9", {14, 16})};
    client_.streams = {Stream(client_.encoders[0], 14)};
    const auto model = Model();
    const std::string before = model->root().ToString(0);
    // The root's tag is -1 and the submenus have 10001 and 10003; activation acts on 10002 and
    // 10004 only.
    model->OnItemActivated(model->root());
    model->OnItemActivated(Color(*model));
    model->OnItemActivated(Codec(*model));
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(model->root().ToString(0), before);
}

TEST_F(SessionMenuModelTest, RebuildsKeepTheSubmenusAndReplaceTheirEntries) {
    client_.encoders = {Encoder("vp9", {14, 16})};
    client_.streams = {Stream(client_.encoders[0], 14)};
    const auto model = Model();
    // Keeps the address to prove that a rebuild refills this very item and does not put a new one
    // in its place.
    const MenuItem* color = &Color(*model);
    const std::string first = model->root().ToString(0);
    model->Rebuild();
    EXPECT_EQ(model->root().ToString(0), first);
    // Adding 17 without 18 brings in Ultra but not Pro, and the check moves to it with the stream.
    client_.encoders = {Encoder("vp9", {14, 16, 17})};
    client_.streams = {Stream(client_.encoders[0], 17)};
    model->Rebuild();
    ASSERT_EQ(model->root().children.size(), 2u);
    EXPECT_EQ(&Color(*model), color);
    EXPECT_EQ(Titles(Color(*model)), (std::vector<std::string>{"Good", "High", "Ultra"}));
    EXPECT_EQ(Checks(Color(*model)), (std::vector<int32_t>{MenuItem::kOff, MenuItem::kOff, MenuItem::kOn}));
    // The new entries point back to the kept submenu.
    EXPECT_EQ(Color(*model).children[0].parent, color);
}

TEST_F(SessionMenuModelTest, ListChangesReachTheRunnerWhileTheModelLives) {
    auto model = Model();
    int changes = 0;
    const signals::connection counter = model->MenuChanged.connect([&] { ++changes; });
    // The signals are raised off the test's thread. Nothing may be counted until the runner is
    // pumped, and both calls then arrive.
    std::thread pump([&] {
        client_.mediaStreamsChanged();
        client_.audioListsChanged();
    });
    pump.join();
    EXPECT_EQ(changes, 0);
    runner_.RunPending();
    EXPECT_EQ(changes, 2);
    // Leaves one call queued while the model is destroyed; running the queue afterwards must not
    // reach the dead model, so the count stays 2.
    client_.mediaStreamsChanged();
    model.reset();
    runner_.RunPending();
    EXPECT_EQ(changes, 2);
    // The destructor must also have removed the model's slot from the client's signal.
    EXPECT_FALSE(client_.mediaStreamsChanged.has_targets());
}

TEST(MenuItemTest, FindByTagGivesTheFirstDepthFirst) {
    MenuItem root("root", "");
    MenuItem& first = root.AddChild();
    first.tag = 5;
    MenuItem& deep = first.AddChild();
    deep.tag = 7;
    // `first` and `deep` are used after this, so adding a sibling must leave earlier references
    // valid.
    MenuItem& second = root.AddChild();
    second.tag = 7;
    // Both `deep` and `second` have tag 7. `deep` wins because the branch of `first` is searched
    // to its end before `second`.
    EXPECT_EQ(root.FindByTag(7), &deep);
    EXPECT_EQ(root.FindByTag(5), &first);
    // A new item has tag -1, so the search stops at the root itself.
    EXPECT_EQ(root.FindByTag(-1), &root);
    EXPECT_EQ(root.FindByTag(99), nullptr);
    EXPECT_EQ(deep.parent, &first);
    EXPECT_EQ(root.Contains(&deep), &deep);
    // Has the same default tag as the root but is no part of the tree, so it must not be found.
    MenuItem elsewhere;
    EXPECT_EQ(root.Contains(&elsewhere), nullptr);
}

TEST(MenuItemTest, ToStringIndentsTheChildren) {
    MenuItem root("Root", "all");
    MenuItem& child = root.AddChild();
    child.title = "Child";
    child.tag = 3;
    // Not a known check state, so the text must read Unknown. The root's line shows the defaults:
    // tag -1, enabled, visible, checkable and Off.
    child.checkState = 9;
    child.separator = true;
    EXPECT_EQ(root.ToString(0),
              " Title:Root, Desc:all, Tag:-1, Enabled:true, CS:Off, Visible:true, Sep:false, Checkable:true\n"
              "   Title:Child, Desc:, Tag:3, Enabled:true, CS:Unknown, Visible:true, Sep:true, Checkable:true\n");
}

// Children are duplicated, so renaming the copy's child leaves the original's title alone. Their
// parent pointers are taken over unchanged, so the copied child still points to the original root.
TEST(MenuItemTest, ACopyHoldsItsOwnChildren) {
    MenuItem root("Root", "");
    root.AddChild().title = "a";
    MenuItem copy = root;
    copy.children[0].title = "b";
    EXPECT_EQ(root.children[0].title, "a");
    EXPECT_EQ(copy.children[0].parent, &root);
}

}  // namespace
}  // namespace vopa::ui
