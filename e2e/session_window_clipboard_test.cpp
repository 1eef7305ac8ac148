// The clipboard between the programs of this desktop and the remote one,
// through the session, its controller and its display window: copied here
// with xclip and read there, copied there and read here with xclip.

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/streams/base64.h"
#include "e2e/session_window_fixture.h"

namespace vopa::e2e {
namespace {

QString LocalClipboardText() { return QGuiApplication::clipboard()->text(); }

using SessionWindowClipboardTest = SessionWindowTest;

TEST_P(SessionWindowClipboardTest, TextCopiedHereReachesTheHostAndTheHostsTextIsPastedHere) {
    ASSERT_TRUE(CopyWithXclip("", "copied here")) << "xclip";
    ASSERT_TRUE(WaitOnGui([] { return LocalClipboardText() == "copied here"; }));
    Open(StartComputer());
    ASSERT_NO_FATAL_FAILURE(ExpectStreamingIntoItsWindow());

    // The window with the focus offers what was copied, and gives it when asked.
    ASSERT_TRUE(Focus());
    std::vector<nlohmann::json> found;
    ASSERT_TRUE(WaitOnGui([&] { return !(found = ClipboardOnHost("available")).empty(); })) << "the offer";
    EXPECT_EQ(found.back()["formats"], nlohmann::json({"CLIPBOARD_FORMAT_TEXT"}));
    HostCommand({{"cmd", "clipboard_request"}, {"format", 1}});
    ASSERT_TRUE(WaitOnGui([&] { return !(found = ClipboardOnHost("content")).empty(); })) << "the contents";
    EXPECT_EQ(found.back().value("format", ""), "CLIPBOARD_FORMAT_TEXT");
    EXPECT_EQ(Base64DecodeToString(found.back().value("data", "")), "copied here");

    // The host's offer is fetched while the window is active and pasted here.
    HostCommand({{"cmd", "clipboard"}, {"contents", {{"1", "copied there \xE2\x82\xAC"}}}});
    EXPECT_TRUE(WaitOnGui([] { return LocalClipboardText() == QString::fromUtf8("copied there \xE2\x82\xAC"); }));
    EXPECT_EQ(PasteWithXclip().value_or("xclip failed"), "copied there \xE2\x82\xAC");
    EXPECT_EQ(ClipboardOnHost("request").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Reaches, SessionWindowClipboardTest, ::testing::ValuesIn(AllReaches()), ReachName);

TEST_F(VncWindowTest, CutTextGoesBothWaysBetweenThisDesktopAndTheServers) {
    ASSERT_TRUE(CopyWithXclip("", "copied here")) << "xclip";
    ASSERT_TRUE(WaitOnGui([] { return LocalClipboardText() == "copied here"; }));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Focus());
    std::optional<std::string> there;
    EXPECT_TRUE(WaitOnGui([&] { return (there = PasteWithXclip(server_->display())) == "copied here"; }))
        << there.value_or("xclip failed");

    ASSERT_TRUE(CopyWithXclip(server_->display(), "copied there")) << "xclip";
    EXPECT_TRUE(WaitOnGui([] { return LocalClipboardText() == "copied there"; }));
    EXPECT_EQ(PasteWithXclip().value_or("xclip failed"), "copied there");
}

}  // namespace
}  // namespace vopa::e2e
