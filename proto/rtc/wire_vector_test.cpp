// Wire vectors of the control-stream messages.

#include "proto/rtc/clipboard.pb.h"
#include "proto/rtc/input.pb.h"
#include "proto/rtc/session.pb.h"
#include "proto/testing/wire_case.h"

namespace vopa::rtcproto {
namespace {

using proto::testing::Decodes;
using proto::testing::Encodes;
using proto::testing::Incomplete;
using proto::testing::WireCase;
using proto::testing::WireVectorTest;

const WireCase kCases[] = {
    // Envelopes and their small members.
    Encodes<ControlPeer>("ping", "2a 00", [](ControlPeer& m) { m.mutable_ping(); }),
    Encodes<ControlPeer>("compression start zstd", "52 02 08 01",
                         [](ControlPeer& m) { m.mutable_compression_start()->set_method(COMPRESSION_TYPE_ZSTD); }),
    Encodes<ControlPeer>("usb redirector with empty data has two-byte tag", "ba 01 02 0a 00",
                         [](ControlPeer& m) { m.mutable_usb_redirector()->set_data_1(""); }),
    Encodes<ControlPeer>(
        "error and ping together", "22 05 08 06 12 01 78 2a 00",
        [](ControlPeer& m) {
            m.mutable_error()->set_code(ErrorMesg::CODE_SCREEN_SHARING_FAILED);
            m.mutable_error()->set_text("x");
            m.mutable_ping();
        },
        [](ControlPeer& m) {
            EXPECT_TRUE(m.has_ping());
            EXPECT_FALSE(m.error().has_suberror());
            EXPECT_EQ(m.error().suberror(), ErrorMesg::SUB_ERROR_1);
        }),
    Encodes<ControlPeer>("empty message writes nothing", "", [](ControlPeer&) {}),
    Encodes<ControlPeerAndEvent>("routed peer_out", "0a 01 61 1a 02 2a 00",
                                 [](ControlPeerAndEvent& m) {
                                     m.add_route("a");
                                     m.mutable_peer_out()->mutable_ping();
                                 }),
    Decodes<ControlPeer>("unknown field lands after the known ones", "6a 01 41 2a 00", "2a 00 6a 01 41",
                         [](ControlPeer& m) { EXPECT_TRUE(m.has_ping()); }),
    Decodes<ControlPeer>("statistics member kept while undeclared", "42 02 08 01 2a 00", "2a 00 42 02 08 01",
                         [](ControlPeer& m) { EXPECT_TRUE(m.has_ping()); }),
    Decodes<ControlPeerAndEvent>("local event kept while undeclared", "22 00 0a 01 61", "0a 01 61 22 00",
                                 [](ControlPeerAndEvent& m) { EXPECT_EQ(m.route_size(), 1); }),
    Decodes<ControlPeer>("second sub-message occurrence merges", "22 02 08 06 22 03 12 01 78",
                         "22 05 08 06 12 01 78",
                         [](ControlPeer& m) { EXPECT_EQ(m.error().text(), "x"); }),
    Decodes<ConnectionControl>("second scalar occurrence wins", "08 05 08 07", "08 07",
                               [](ConnectionControl& m) { EXPECT_EQ(m.max_target_bitrate_bps(), 7u); }),
    Decodes<ErrorMesg>("error code out of range", "08 28", "08 28",
                       [](ErrorMesg& m) {
                           EXPECT_FALSE(m.has_code());
                           EXPECT_EQ(m.code(), ErrorMesg::CODE_NONE);
                       }),
    Decodes<ErrorMesg>("clear restores the suberror default", "08 06 18 02", "08 06 18 02",
                       [](ErrorMesg& m) {
                           EXPECT_EQ(m.suberror(), ErrorMesg::SUB_ERROR_DECLINED);
                           m.Clear();
                           EXPECT_FALSE(m.has_suberror());
                           EXPECT_EQ(m.suberror(), ErrorMesg::SUB_ERROR_1);
                       }),
    Decodes<CompressionStart>("compression method out of range", "08 07", "08 07",
                              [](CompressionStart& m) { EXPECT_FALSE(m.has_method()); }),

    // Geometry and images.
    Encodes<Point>("negative int32 takes ten bytes", "08 ff ff ff ff ff ff ff ff ff 01 10 00",
                   [](Point& m) {
                       m.set_x(-1);
                       m.set_y(0);
                   },
                   [](Point& m) { EXPECT_EQ(m.x(), -1); }),
    Incomplete<Point>("point with x alone", "08 01", [](Point& m) { m.set_x(1); }),
    Incomplete<Point>("point from zero bytes", ""),
    Incomplete<Size>("size from zero bytes", ""),
    Incomplete<Rect>("rect without height", "08 00 10 00 18 01"),
    Encodes<Color>("color, all four floats", "0d 00 00 80 3f 15 00 00 00 3f 1d 00 00 80 3e 25 00 00 80 3f",
                   [](Color& m) {
                       m.set_red(1.0f);
                       m.set_green(0.5f);
                       m.set_blue(0.25f);
                       m.set_value_4(1.0f);
                   }),
    Encodes<Color>("empty color is initialized", "", [](Color&) {}),
    Decodes<Image>("image format out of range", "10 02 20 64", "20 64 10 02",
                   [](Image& m) {
                       EXPECT_FALSE(m.has_format());
                       EXPECT_EQ(m.format(), Image::FORMAT_0);
                       EXPECT_EQ(m.scale_percent(), 100u);
                   }),
    Incomplete<Image>("image with incomplete size", "0a 02 08 01"),
    Incomplete<ControlPeer>("incomplete hotspot deep inside a pointer update", "32 08 1a 06 0a 04 12 02 08 01",
                            [](ControlPeer& m) {
                                m.mutable_desktop_server()
                                    ->mutable_pointer_update()
                                    ->mutable_changed()
                                    ->mutable_point_2()
                                    ->set_x(1);
                            }),
    Incomplete<ControlPeer>("incomplete virtual display mode size", "12 0d 32 0b 0a 09 0a 07 0a 05 0a 03 08 80 0f",
                            [](ControlPeer& m) {
                                m.mutable_desktop_client()
                                    ->mutable_virtual_display_control()
                                    ->mutable_create_displays()
                                    ->add_displays()
                                    ->add_modes()
                                    ->mutable_size()
                                    ->set_width(1920);
                            }),

    // Authentication and peer information.
    Encodes<AuthMesg>("interactive auth request", "1a 00", [](AuthMesg& m) { m.mutable_interactive_auth(); }),
    Encodes<PeerInfoMesg>("peer info this client sends",
                          "08 00 10 01 28 01 30 01 38 01 40 01 48 01 50 00 58 00 60 00 70 01 80 01 01",
                          [](PeerInfoMesg& m) {
                              m.set_os_kind(PeerInfoMesg::OS_KIND_WINDOWS);
                              m.set_protocol_version(1);
                              m.add_compression_types(COMPRESSION_TYPE_ZSTD);
                              m.set_supports_resolution_change(true);
                              m.set_supports_text_key_up(true);
                              m.set_flag_8(true);
                              m.set_flag_9(true);
                              m.set_supports_audio(false);
                              m.set_max_virtual_displays(0);
                              m.set_supports_lock_screen(false);
                              m.set_supports_peer_signal(true);
                              m.set_supports_audio_capture_selection(true);
                          }),
    Encodes<PeerInfoMesg>("compression types unpacked", "28 01 28 01",
                          [](PeerInfoMesg& m) {
                              m.add_compression_types(COMPRESSION_TYPE_ZSTD);
                              m.add_compression_types(COMPRESSION_TYPE_ZSTD);
                          }),
    Decodes<PeerInfoMesg>("compression types packed", "2a 02 01 01", "28 01 28 01",
                          [](PeerInfoMesg& m) { EXPECT_EQ(m.compression_types_size(), 2); }),
    Decodes<VideoEncoderInfo>("packed pixel formats with one out of range", "32 03 01 07 04", "30 01 30 04 30 07",
                              [](VideoEncoderInfo& m) {
                                  ASSERT_EQ(m.pixel_formats_size(), 2);
                                  EXPECT_EQ(m.pixel_formats(1), PIXEL_FORMAT_I444);
                              }),

    // Viewer-to-host desktop messages.
    Encodes<PhysicalScreenControlMesg>("lock physical screen", "08 01 10 01 18 01",
                                       [](PhysicalScreenControlMesg& m) {
                                           m.set_flag_1(true);
                                           m.set_flag_2(true);
                                           m.set_flag_3(true);
                                       }),
    Encodes<SetDisplayMesg>("restore layout", "10 01", [](SetDisplayMesg& m) { m.set_restore_layout(true); }),
    Decodes<AudioStreamEncoderControl>("audio codec 0 is out of range", "10 00", "10 00",
                                       [](AudioStreamEncoderControl& m) {
                                           EXPECT_FALSE(m.has_codec());
                                           EXPECT_EQ(m.codec(), AudioStreamEncoderControl::CODEC_OPUS);
                                       }),
    Decodes<AudioStreamEncoderControl>("clear restores the audio codec default", "10 03", "10 03",
                                       [](AudioStreamEncoderControl& m) {
                                           EXPECT_EQ(m.codec(), AudioStreamEncoderControl::CODEC_MULTIOPUS_8CH);
                                           m.Clear();
                                           EXPECT_EQ(m.codec(), AudioStreamEncoderControl::CODEC_OPUS);
                                       }),

    // Display configuration and pointer.
    Encodes<DisplayInfo>("monitor left of the primary at 150 percent",
                         "0a 01 31 12 13 08 80 f1 ff ff ff ff ff ff ff 01 10 00 18 80 0f 20 b8 08 18 00 "
                         "22 13 08 80 f1 ff ff ff ff ff ff ff 01 10 00 18 80 0f 20 b8 08 2a 06 08 80 0f 10 b8 08 "
                         "35 00 00 c0 3f",
                         [](DisplayInfo& m) {
                             m.set_id("1");
                             for (Rect* rect : {m.mutable_bounds(), m.mutable_rect_4()}) {
                                 rect->set_x(-1920);
                                 rect->set_y(0);
                                 rect->set_width(1920);
                                 rect->set_height(1080);
                             }
                             m.set_flags(0);
                             m.mutable_size()->set_width(1920);
                             m.mutable_size()->set_height(1080);
                             m.set_scale(1.5f);
                         }),
    Encodes<DisplayInfo>("display with only an id", "0a 01 41", [](DisplayInfo& m) { m.set_id("A"); }),
    Decodes<Colorspace>("colorspace type out of range", "08 03", "08 03",
                        [](Colorspace& m) {
                            EXPECT_FALSE(m.has_type());
                            EXPECT_EQ(m.type(), Colorspace::TYPE_1);
                        }),

    // Session status.
    Decodes<DesktopSessionStatusMesg_AudioStreamingStatus>(
        "audio streaming state 4 is out of range", "08 04 12 01 64", "12 01 64 08 04",
        [](DesktopSessionStatusMesg_AudioStreamingStatus& m) {
            EXPECT_FALSE(m.has_state());
            EXPECT_EQ(m.state(), DesktopSessionStatusMesg_AudioStreamingStatus::STATE_1);
        }),
    Decodes<DesktopSessionStatusMesg_VirtualDisplaysStatus>(
        "virtual displays state 4 is valid", "08 04 12 01 64", "08 04 12 01 64",
        [](DesktopSessionStatusMesg_VirtualDisplaysStatus& m) {
            EXPECT_EQ(m.state(), DesktopSessionStatusMesg_VirtualDisplaysStatus::STATE_4);
        }),

    // Input.
    Encodes<ControlPeer>("mouse move to 100.75 50.25",
                         "12 29 0a 27 0a 25 08 64 10 32 3d 00 00 00 00 45 00 00 00 00 68 00 "
                         "c2 01 12 09 00 00 00 00 00 30 59 40 11 00 00 00 00 00 20 49 40",
                         [](ControlPeer& m) {
                             MouseEvent* mouse = m.mutable_desktop_client()->mutable_input()->mutable_mouse();
                             mouse->set_x(100);
                             mouse->set_y(50);
                             mouse->mutable_position()->set_x(100.75);
                             mouse->mutable_position()->set_y(50.25);
                             mouse->set_wheel_x(0);
                             mouse->set_wheel_y(0);
                             mouse->set_device(MouseEvent::DEVICE_MOUSE);
                         }),
    Encodes<MouseEvent>("negative y takes ten bytes", "08 00 10 ff ff ff ff ff ff ff ff ff 01",
                        [](MouseEvent& m) {
                            m.set_x(0);
                            m.set_y(-1);
                        }),
    Encodes<MouseEvent>("button release writes pressed false", "28 01 30 00",
                        [](MouseEvent& m) {
                            m.set_button(MouseEvent::BUTTON_LEFT);
                            m.set_pressed(false);
                        }),
    Decodes<MouseEvent>("proximity out of range", "88 01 03 08 05", "08 05 88 01 03",
                        [](MouseEvent& m) {
                            EXPECT_FALSE(m.has_proximity());
                            EXPECT_EQ(m.proximity(), MouseEvent::PROXIMITY_ENTERING);
                        }),
    Decodes<MouseEvent>("clear restores the proximity default", "88 01 02", "88 01 02",
                        [](MouseEvent& m) {
                            EXPECT_EQ(m.proximity(), MouseEvent::PROXIMITY_LEAVING);
                            m.Clear();
                            EXPECT_EQ(m.proximity(), MouseEvent::PROXIMITY_ENTERING);
                        }),
    Encodes<KeyEvent>("enter pressed", "10 01 18 a8 80 1c",
                      [](KeyEvent& m) {
                          m.set_pressed(true);
                          m.set_usb_usage(0x70028);
                      }),
    Encodes<InputEvent>("num lock on", "4a 02 10 01",
                        [](InputEvent& m) { m.mutable_key_lock_states()->set_num_lock(true); }),
    Encodes<InputEvent>(
        "touch event survives", "52 16 08 02 12 12 0a 04 08 01 10 02 15 00 00 00 3f 1a 05 0d 00 00 80 3f",
        [](InputEvent& m) {
            TouchEvent* touch = m.mutable_touch();
            touch->set_touch_kind(TouchEvent::TOUCH_KIND_2);
            TouchEvent_TouchInfo* info = touch->add_touches();
            info->mutable_point_1()->set_x(1);
            info->mutable_point_1()->set_y(2);
            info->set_value_2(0.5f);
            info->mutable_point_3()->set_x(1.0f);
        },
        [](InputEvent& m) {
            m.mutable_touch()->Clear();
            EXPECT_EQ(m.touch().touch_kind(), TouchEvent::TOUCH_KIND_1);
        }),

    // Clipboard.
    Encodes<ClipboardMesg>("offer of all three formats", "0a 06 08 02 08 03 08 01",
                           [](ClipboardMesg& m) {
                               ClipboardAvailableMesg* available = m.mutable_available();
                               available->add_formats(CLIPBOARD_FORMAT_RTF);
                               available->add_formats(CLIPBOARD_FORMAT_HTML);
                               available->add_formats(CLIPBOARD_FORMAT_TEXT);
                           }),
    Decodes<ClipboardAvailableMesg>("packed offer", "0a 03 02 03 01", "08 02 08 03 08 01",
                                    [](ClipboardAvailableMesg& m) { EXPECT_EQ(m.formats_size(), 3); }),
    Decodes<ClipboardAvailableMesg>("packed offer with a format out of range", "0a 02 01 07", "08 01 08 07",
                                    [](ClipboardAvailableMesg& m) {
                                        ASSERT_EQ(m.formats_size(), 1);
                                        EXPECT_EQ(m.formats(0), CLIPBOARD_FORMAT_TEXT);
                                    }),
    Encodes<ClipboardRequestContentMesg>("request for html", "08 03", [](ClipboardRequestContentMesg& m) {
        m.set_format(CLIPBOARD_FORMAT_HTML);
    }),
    Decodes<ClipboardRequestContentMesg>("empty request asks for text", "", "",
                                         [](ClipboardRequestContentMesg& m) {
                                             EXPECT_EQ(m.format(), CLIPBOARD_FORMAT_TEXT);
                                         }),
    Encodes<ClipboardContentMesg>(
        "text content writes format before data", "08 01 12 03 61 62 63",
        [](ClipboardContentMesg& m) {
            m.set_data("abc");
            m.set_format(CLIPBOARD_FORMAT_TEXT);
        }),
    Decodes<ClipboardContentMesg>("clear restores the content format default", "08 02", "08 02",
                                  [](ClipboardContentMesg& m) {
                                      m.Clear();
                                      EXPECT_EQ(m.format(), CLIPBOARD_FORMAT_TEXT);
                                  }),
};

INSTANTIATE_TEST_SUITE_P(Rtc, WireVectorTest, testing::ValuesIn(kCases), proto::testing::WireCaseName);

}  // namespace
}  // namespace vopa::rtcproto
