// The clipboard between the Corran client and the aiortc test host, both
// ways over a direct session: offers, requests and contents.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/streams/base64.h"
#include "e2e/corran_session_fixture.h"
#include "e2e/direct_session_fixture.h"
#include "protocol/data_buffer.h"

namespace vopa::e2e {
namespace {

using CorranClipboardTest = CorranSessionTest<DirectSessionTest>;

// Checks clipboard exchange in both directions by driving one side and reading the other. The host
// is steered through its command port and the client's reactions are read from recorded callback
// lines. In the other direction the client is called directly and the host's received messages are
// compared. Each test waits for the add_media_stream message before it touches the clipboard.
std::shared_ptr<DataBuffer> Buffer(const std::string& bytes) {
    auto buffer = std::make_shared<DataBuffer>();
    EXPECT_TRUE(buffer->Assign(bytes.data(), bytes.size()));
    return buffer;
}

TEST_F(CorranClipboardTest, TheHostsClipboardIsOfferedAndFetched) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({}));
    HostReceived("desktop_client.add_media_stream");
    Host({{"cmd", "clipboard"}, {"contents", {{"1", "host text"}, {"3", "<b>host</b> html"}}}});
    EXPECT_EQ(callbacks_.WaitFor("clipboard available"), "clipboard available 3");

    client_->RequestRemoteData(0x3);  // HTML goes before text
    // The host's formats 1 and 3 were offered as mask 3, so 0x1 is text and 0x2 is HTML; with both
    // requested, one content arrives, marked 2.
    EXPECT_EQ(callbacks_.WaitFor("clipboard data"), "clipboard data 2 <b>host</b> html");
    WaitForHostEvent("clipboard_requested 3");
}

TEST_F(CorranClipboardTest, TheViewersClipboardIsOfferedAndSentWhenAsked) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({}));
    HostReceived("desktop_client.add_media_stream");
    client_->NotifyLocalDataAvailable(0x5);
    const std::vector<nlohmann::json> offers = HostReceived("desktop_client.clipboard.available");
    ASSERT_EQ(offers.size(), 1u);
    // Mask 0x5 is 0x4 for RTF plus 0x1 for text. The JSON array comparison also fixes their order.
    EXPECT_EQ(offers[0]["desktop_client"]["clipboard"]["available"]["formats"],
              nlohmann::json({"CLIPBOARD_FORMAT_RTF", "CLIPBOARD_FORMAT_TEXT"}));

    // The host's format number 2 reaches the callback as mask bit 4.
    Host({{"cmd", "clipboard_request"}, {"format", 2}});
    EXPECT_EQ(callbacks_.WaitFor("clipboard requested"), "clipboard requested 4");
    const std::string rtf = "{\\rtf1\\ansi caf\\'e9}";
    client_->SendLocalData(Buffer(rtf), 0x4);
    const std::vector<nlohmann::json> contents = HostReceived("desktop_client.clipboard.content");
    ASSERT_EQ(contents.size(), 1u);
    const nlohmann::json& content = contents[0]["desktop_client"]["clipboard"]["content"];
    EXPECT_EQ(content["format"], "CLIPBOARD_FORMAT_RTF");
    EXPECT_EQ(Base64DecodeToString(content["data"].get<std::string>()), rtf);
}

}  // namespace
}  // namespace vopa::e2e
