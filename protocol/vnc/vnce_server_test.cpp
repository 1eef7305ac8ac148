// The decoders against real servers: each test announces only the encoding
// under test, draws a known picture on the server's display and requires
// that the server really sent that encoding and that the decoded
// framebuffer equals the display's own screenshot.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/line_process.h"
#include "platform/testing/scoped_temp_dir.h"
#include "protocol/testing/vnc_servers.h"
#include "protocol/vnc/vnc_socket_client.h"
#include "protocol/vnc/vnce_dispatch.h"

namespace vopa {
namespace {

using namespace std::chrono_literals;
using testing::VncSocketClient;

// Pumps until the framebuffer shows what the server's display shows.
::testing::AssertionResult MatchesScreen(VncSocketClient& client, const std::string& display,
                                         std::chrono::seconds limit = 20s) {
    // A steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!client.Pump(300ms)) return ::testing::AssertionFailure() << "the connection failed";
        // The screenshot is taken anew each round, so a display that is still being painted is
        // compared as it looks now.
        if (client.Mismatches(testing::Screenshot(display)) == 0) return ::testing::AssertionSuccess();
    }
    // This takes one more screenshot, so the number in the message can differ from the last
    // comparison in the loop.
    return ::testing::AssertionFailure() << client.Mismatches(testing::Screenshot(display)) << " pixels differ";
}

// A picture with gradients, flat areas and text, the same in every run.
std::string DrawPicture(const std::string& display, int width, int height, const std::string& folder,
                        const std::string& kind = "plasma:fractal") {
    const std::string file = folder + "/picture.png";
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The fixed seed makes the random plasma repeat, which lets separate servers show the same
    // picture. The rectangles add flat areas and the annotation adds fine edges.
    const auto made = platform::testing::RunProgram(
        {"convert", "-seed", "7", "-size", size, kind, "-fill", "#2060c0", "-draw", "rectangle 10,10 90,50",
         "-fill", "white", "-draw", "rectangle 120,140 300,170", "-fill", "black", "-font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "-pointsize", "16", "-annotate",
         "+130,162", "Remote desktop", file});
    // An empty path tells the caller that no picture was made, and the tests assert on it.
    if (!made || made->exitCode != 0) return {};
    // display exits non-zero after setting the root window's picture.
    testing::RunOnDisplay(display, {"display", "-window", "root", file});
    return file;
}

// One row of the encoding tests, used for both kinds of server.
struct EncodingCase {
    const char* name;
    // Empty for Raw, which a server may use without its being announced.
    std::vector<int32_t> announced;
    // The encoding whose rectangle counter must have risen by the end of the test.
    int32_t counted;
    // Read by the Xvnc test alone; the x11vnc test draws the default picture for each of its
    // cases.
    const char* background = "plasma:fractal";
};

// Holds no state: each test starts its own server, so no picture or connection carries over from
// another case.
class XvncEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(XvncEncodingTest, FramebufferEqualsTheServersScreen) {
    const EncodingCase& c = GetParam();
    testing::XvncServer server(320, 240);
    ASSERT_TRUE(server.started()) << "Xvnc (tigervnc-standalone-server) did not start";
    const platform::testing::ScopedTempDir folder;
    // Drawn before the client connects, so the picture is on the display when the first update is
    // requested.
    ASSERT_FALSE(DrawPicture(server.display(), 320, 240, folder.path(), c.background).empty());
    VncSocketClient session(server.port(), c.announced);
    ASSERT_TRUE(session.connected());
    EXPECT_TRUE(MatchesScreen(session, server.display()));
    // A matching screen is not enough, since a server that fell back to Raw would give the same
    // pixels. The counter shows that the decoder under test did some of the work.
    EXPECT_GT(session.callbacks().rectangles[c.counted], 0) << c.name;
}

// The last argument turns each case's name into the test's suffix, such as RRE. GoogleTest
// requires those names to be unique and without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Encodings, XvncEncodingTest,
                         ::testing::Values(EncodingCase{"Raw", {}, kVncEncodingRaw},
                                           // Few colours, as RRE is chosen only for them.
                                           EncodingCase{"RRE", {kVncEncodingRre}, kVncEncodingRre, "xc:#808080"},
                                           EncodingCase{"Hextile", {kVncEncodingHextile}, kVncEncodingHextile},
                                           EncodingCase{"ZRLE", {kVncEncodingZrle}, kVncEncodingZrle},
                                           EncodingCase{"Tight", {kVncEncodingTight}, kVncEncodingTight}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether each of red, green and blue lies within one step of 5, 6 and 5
// bits of the screenshot's: the server reduces its 8-bit samples with a
// rounding of its own.
bool Near565(const std::vector<uint32_t>& framebuffer, const std::string& rgba) {
    // The screenshot has four bytes for each pixel. An empty one, or one of another size, counts
    // as not near instead of being read past its end.
    if (rgba.size() != framebuffer.size() * 4) return false;
    for (size_t i = 0; i < framebuffer.size(); ++i) {
        const int ours[3] = {int(framebuffer[i] >> 16 & 0xFF), int(framebuffer[i] >> 8 & 0xFF),
                             int(framebuffer[i] & 0xFF)};
        for (int c = 0; c < 3; ++c) {
            // Green has 6 bits, so its step is 256 / 64 = 4; red and blue have 5 bits and a step
            // of 8.
            const int step = c == 1 ? 4 : 8;
            // Samples 130 and 140 fall in steps 16 and 17 and pass, while 130 and 150 fall in 16
            // and 18 and do not. The cast keeps bytes above 127 from turning negative where char
            // is signed.
            if (std::abs(ours[c] / step - uint8_t(rgba[4 * i + c]) / step) > 1) return false;
        }
    }
    return true;
}

// In the 16-bit colour mode each encoding decodes to exactly what Raw
// decodes to, and that is the screen within the server's rounding.
TEST(XvncColourModeTest, SixteenBitPixelsAreTheSameThroughEveryEncodingAndNearTheScreen) {
    // Filled in the first round and compared with in the later ones, so Raw has to stay first in
    // the list of encodings.
    std::vector<uint32_t> rawPicture;
    for (int32_t encoding :
         {kVncEncodingRaw, kVncEncodingZrle, kVncEncodingHextile, kVncEncodingTight, kVncEncodingRre}) {
        // Each encoding gets a fresh server showing the same seeded picture, so differences
        // between rounds come from the encoding path.
        testing::XvncServer server(320, 240);
        ASSERT_TRUE(server.started()) << "Xvnc (tigervnc-standalone-server) did not start";
        const platform::testing::ScopedTempDir folder;
        ASSERT_FALSE(DrawPicture(server.display(), 320, 240, folder.path()).empty());
        VncSocketClient session(server.port(), {encoding});
        // Set before the first pump. The check of inputFormat further down confirms that the
        // connection really switched to 5-6-5 pixels.
        session.connection.context.colourMode = kVncColour16;
        ASSERT_TRUE(session.connected());
        bool near = false;
        // Stops at the first framebuffer near the screen, and gives up after 20 pumps so that a
        // wrong decoder cannot hang the test.
        for (int attempt = 0; attempt < 20 && !near; ++attempt) {
            ASSERT_TRUE(session.Pump(300ms));
            near = Near565(session.callbacks().framebuffer, testing::Screenshot(server.display()));
        }
        EXPECT_TRUE(near) << "encoding " << encoding;
        EXPECT_EQ(session.connection.context.inputFormat, kVnc16BitRGB565);
        // The tolerance applies only to the comparison with the screen. Between encodings the
        // pixels must be identical, as they all start from the same reduced samples.
        if (encoding == kVncEncodingRaw) rawPicture = session.callbacks().framebuffer;
        else EXPECT_EQ(session.callbacks().framebuffer, rawPicture) << "encoding " << encoding;
    }
}

// Pumps until two updates in a row leave the framebuffer as it was.
::testing::AssertionResult PumpUntilSettled(VncSocketClient& client, std::chrono::seconds limit = 20s) {
    // Serves the modes with few colours, where the framebuffer cannot be expected to equal the
    // screenshot and so gives no sign of its own that the picture is complete.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<uint32_t> last;
    int unchanged = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!client.Pump(300ms)) return ::testing::AssertionFailure() << "the connection failed";
        const auto& now = client.callbacks().framebuffer;
        // An empty framebuffer resets the count; otherwise it would equal the initially empty last
        // picture and pass as settled.
        unchanged = !now.empty() && now == last ? unchanged + 1 : 0;
        // Takes three equal pictures: the first is only remembered, the second raises the count to
        // 1 and the third to 2.
        if (unchanged == 2) return ::testing::AssertionSuccess();
        last = now;
    }
    return ::testing::AssertionFailure() << "the framebuffer kept changing";
}

// One reduced colour mode together with what the connection and the decoded picture must look like
// in it.
struct LowColourCase {
    const char* name;
    int32_t mode;
    // The input format the connection must have chosen for the mode. Both grey modes expect 16-bit
    // indices although they have only 8 or 64 colours.
    int32_t inputFormat;
    // An upper bound, as the picture need not use every colour of the mode.
    size_t mostColours;
    bool grey;
};

// Stateless like the other parameterized fixtures; the loop inside the test starts one server for
// each encoding.
class XvncLowColourTest : public ::testing::TestWithParam<LowColourCase> {};

// In the 8-bit colour map mode (the map is the server's) and the two grey
// modes (the maps are ours) each encoding decodes to exactly what Raw
// decodes to, in no more colours than the mode has.
TEST_P(XvncLowColourTest, EveryEncodingDecodesToWhatRawDecodesTo) {
    const LowColourCase& c = GetParam();
    std::vector<uint32_t> rawPicture;
    // Raw comes first because its picture is the reference for the other four.
    for (int32_t encoding :
         {kVncEncodingRaw, kVncEncodingZrle, kVncEncodingHextile, kVncEncodingTight, kVncEncodingRre}) {
        testing::XvncServer server(320, 240);
        ASSERT_TRUE(server.started()) << "Xvnc (tigervnc-standalone-server) did not start";
        const platform::testing::ScopedTempDir folder;
        ASSERT_FALSE(DrawPicture(server.display(), 320, 240, folder.path()).empty());
        VncSocketClient session(server.port(), {encoding});
        session.connection.context.colourMode = c.mode;
        ASSERT_TRUE(session.connected());
        // Waiting matters for the exact comparison below: a picture caught halfway through its
        // updates would differ from the reference without any decoding error.
        ASSERT_TRUE(PumpUntilSettled(session)) << "encoding " << encoding;
        EXPECT_EQ(session.connection.context.inputFormat, c.inputFormat);
        const auto& picture = session.callbacks().framebuffer;
        if (encoding == kVncEncodingRaw) {
            rawPicture = picture;
            std::set<uint32_t> colours;
            // The top byte is masked off, so pixels that differ only there count as one colour.
            for (uint32_t pixel : picture) colours.insert(pixel & 0xFFFFFF);
            // A blank or two-coloured framebuffer would meet the upper bound trivially, so more
            // than two colours are required.
            EXPECT_GT(colours.size(), 2u);
            EXPECT_LE(colours.size(), c.mostColours);
            // The server's own colour map: near the screen (24 dB in the
            // runs that set this bound).
            if (!c.grey) EXPECT_GE(session.Psnr(testing::Screenshot(server.display())), 20.0);
            if (c.grey) {
                // Grey means equal red, green and blue. Comparing both red and green with blue is
                // enough to show it.
                for (uint32_t colour : colours) {
                    EXPECT_TRUE((colour >> 16 & 0xFF) == (colour & 0xFF) && (colour >> 8 & 0xFF) == (colour & 0xFF))
                        << std::hex << colour;
                }
            }
        } else {
            EXPECT_EQ(picture, rawPicture) << "encoding " << encoding;
            // Agreeing with the reference proves little if the server sent Raw again, so the
            // announced encoding must have been counted.
            EXPECT_GT(session.callbacks().rectangles[encoding], 0) << "encoding " << encoding;
        }
    }
}

// The limits are the sizes of the colour maps, 256, 8 and 64. Only the indexed mode is compared
// with the screen, and only the grey modes are checked for equal channels.
INSTANTIATE_TEST_SUITE_P(Modes, XvncLowColourTest,
                         ::testing::Values(LowColourCase{"Indexed8", kVncColourIndexed8, kVnc8BitIndexed, 256, false},
                                           LowColourCase{"Grey8", kVncColourGrey8, kVnc16BitIndexed, 8, true},
                                           LowColourCase{"Grey64", kVncColourGrey64, kVnc16BitIndexed, 64, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Moves a real window about, so that the server has a reason to copy pixels it has already sent.
TEST(XvncCopyRectTest, AMovedWindowArrivesAsCopiedRectangles) {
    testing::XvncServer server(320, 240);
    ASSERT_TRUE(server.started()) << "Xvnc (tigervnc-standalone-server) did not start";
    const platform::testing::ScopedTempDir folder;
    ASSERT_FALSE(DrawPicture(server.display(), 320, 240, folder.path()).empty());
    platform::testing::LineProcess window({"/usr/bin/env", "DISPLAY=" + server.display(), "/usr/bin/xlogo",
                                           "-geometry", "100x100+20+20"});
    ASSERT_TRUE(window.started());
    // CopyRect brings no new pixels, so the uncovered background still has to arrive in another
    // way, which Raw provides without being announced.
    VncSocketClient session(server.port(), {kVncEncodingCopyRect});
    ASSERT_TRUE(session.connected());
    // The window has to exist before the comparison below, or the framebuffer could match a screen
    // without it and the first move would find nothing to move.
    ASSERT_TRUE(platform::testing::WaitFor([&] {
        return testing::RunOnDisplay(server.display(), {"xdotool", "search", "--sync", "--class", "xlogo"}) == 0;
    }));
    // A copy takes its source from the client's own framebuffer, so that must already show the
    // window before the first move.
    ASSERT_TRUE(MatchesScreen(session, server.display()));
    for (int step = 0; step < 3; ++step) {
        // The positions are (60, 40), (110, 70) and (160, 100). The 100 x 100 window then ends at
        // (260, 200), still inside the 320 x 240 screen. The shell replaces the braces with the
        // window's id.
        ASSERT_EQ(testing::RunOnDisplay(server.display(), {"sh", "-c",
                                                           "xdotool search --class xlogo | head -1 | xargs -I{} "
                                                           "xdotool windowmove {} " +
                                                               std::to_string(60 + 50 * step) + " " +
                                                               std::to_string(40 + 30 * step)}),
                  0);
        EXPECT_TRUE(MatchesScreen(session, server.display()));
    }
    // One copied rectangle over the three moves is enough, as the server is free to send a move as
    // plain pixels.
    EXPECT_GT(session.callbacks().rectangles[kVncEncodingCopyRect], 0);
    window.Terminate();
}

// JPEG is lossy, so this test measures closeness to the screen instead of waiting for equality.
TEST(XvncTightJpegTest, APhotographicPictureArrivesAsJpegCloseToTheScreen) {
    testing::XvncServer server(320, 240);
    ASSERT_TRUE(server.started()) << "Xvnc (tigervnc-standalone-server) did not start";
    const platform::testing::ScopedTempDir folder;
    ASSERT_FALSE(DrawPicture(server.display(), 320, 240, folder.path()).empty());
    VncSocketClient session(server.port(), {kVncEncodingTight, -26});
    ASSERT_TRUE(session.connected());
    // Pumps for a fixed time, because a wait for an exact match might never end with success.
    ASSERT_TRUE(session.Pump(3s));
    // Shows that rows really came through the JPEG path; losslessly coded pixels would pass the
    // closeness check as well.
    EXPECT_GT(session.callbacks().jpegRows, 0);
    EXPECT_GE(session.Psnr(testing::Screenshot(server.display())), 30.0);
}

// Starts at 640 x 480 and switches the display to 800 x 600 while the client is connected.
TEST(XvncDesktopSizeTest, AResizedScreenResizesTheFramebuffer) {
    testing::XvncServer server(640, 480);
    ASSERT_TRUE(server.started()) << "Xvnc (tigervnc-standalone-server) did not start";
    VncSocketClient session(server.port(), {kVncEncodingDesktopSize, kVncEncodingZrle});
    ASSERT_TRUE(session.connected());
    // Gives the session time to work at the old size first, so that the change reaches a running
    // connection.
    ASSERT_TRUE(session.Pump(1s));
    ASSERT_EQ(testing::RunOnDisplay(server.display(), {"xrandr", "-s", "800x600"}), 0);
    const platform::testing::ScopedTempDir folder;
    // Drawn after the switch and at the new size, so the comparison also covers the area that the
    // old framebuffer did not have.
    ASSERT_FALSE(DrawPicture(server.display(), 800, 600, folder.path()).empty());
    EXPECT_TRUE(MatchesScreen(session, server.display()));
    EXPECT_EQ(session.callbacks().framebufferWidth, 800);
    EXPECT_EQ(session.callbacks().framebufferHeight, 600);
}

// Runs the same kind of check against x11vnc, which serves the screen of a separate Xvfb display.
class X11vncEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(X11vncEncodingTest, FramebufferEqualsTheServersScreen) {
    const EncodingCase& c = GetParam();
    testing::X11vncServer server(320, 240);
    ASSERT_TRUE(server.started()) << "x11vnc or Xvfb did not start";
    const platform::testing::ScopedTempDir folder;
    ASSERT_FALSE(DrawPicture(server.display(), 320, 240, folder.path()).empty());
    VncSocketClient session(server.port(), c.announced);
    ASSERT_TRUE(session.connected());
    EXPECT_TRUE(MatchesScreen(session, server.display()));
    // Guards against a fallback to another encoding, as in the Xvnc test.
    EXPECT_GT(session.callbacks().rectangles[c.counted], 0) << c.name;
}

// Zlib is tested against this server only, while the other three encodings are tested against
// both.
INSTANTIATE_TEST_SUITE_P(Encodings, X11vncEncodingTest,
                         ::testing::Values(EncodingCase{"Zlib", {kVncEncodingZlib}, kVncEncodingZlib},
                                           EncodingCase{"Hextile", {kVncEncodingHextile}, kVncEncodingHextile},
                                           EncodingCase{"ZRLE", {kVncEncodingZrle}, kVncEncodingZrle},
                                           EncodingCase{"Tight", {kVncEncodingTight}, kVncEncodingTight}),
                         [](const auto& info) { return std::string(info.param.name); });

// Announces the cursor encoding next to Tight and waits for a shape to be handed to the callbacks.
TEST(X11vncCursorTest, TheServersCursorShapeReachesTheOwner) {
    testing::X11vncServer server(320, 240);
    ASSERT_TRUE(server.started()) << "x11vnc or Xvfb did not start";
    VncSocketClient session(server.port(), {kVncEncodingCursor, kVncEncodingTight});
    ASSERT_TRUE(session.connected());
    // Pumping happens inside the condition, since messages from the server are handled only while
    // the session is pumped.
    ASSERT_TRUE(platform::testing::WaitFor([&] { return session.Pump(100ms) && !session.callbacks().cursors.empty(); },
                                           15s));
    // The latest shape is used, in case several arrived. Only its size is checked, which rules out
    // an empty cursor but says nothing about its pixels.
    const testing::RecordedRect cursor = session.callbacks().cursors.back();
    EXPECT_GT(cursor.width, 0);
    EXPECT_GT(cursor.height, 0);
}

}  // namespace
}  // namespace vopa
