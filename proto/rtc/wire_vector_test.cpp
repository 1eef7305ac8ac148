// Wire vectors of the control-stream messages.

#include "proto/rtc/clipboard.pb.h"
#include "proto/rtc/input.pb.h"
#include "proto/rtc/session.pb.h"
#include "proto/rtc/stats.pb.h"
#include "proto/testing/wire_case.h"

namespace vopa::rtcproto {
namespace {

using proto::testing::Decodes;
using proto::testing::Encodes;
using proto::testing::Incomplete;
using proto::testing::WireCase;
using proto::testing::WireVectorTest;

// Each row ties a message to its exact bytes. Encodes rows build the message in their first
// lambda. Decodes rows give the bytes read and then the bytes expected when the message is written
// again, which differ where fields arrive out of order or hold unknown values. Incomplete rows
// lack a required value. A tag is field number * 8 + wire type, with 0 for a varint, 1 for eight
// bytes, 2 for length-delimited and 5 for four bytes: 2a is 42 = 5 * 8 + 2, so ping is field 5,
// and the 00 behind it is its length.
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
            // The error is field 4 with five bytes inside: 08 06 for the code and 12 01 78 for the
            // text. Ping follows as field 5, so both members can be present in one envelope.
            m.mutable_error()->set_code(ErrorMesg::CODE_SCREEN_SHARING_FAILED);
            m.mutable_error()->set_text("x");
            m.mutable_ping();
        },
        [](ControlPeer& m) {
            EXPECT_TRUE(m.has_ping());
            // Presence and value are separate: the suberror was never sent, yet its getter answers
            // with the declared default. Code that must tell the two apart has to ask has_suberror
            // first.
            EXPECT_FALSE(m.error().has_suberror());
            EXPECT_EQ(m.error().suberror(), ErrorMesg::SUB_ERROR_1);
        }),
    Encodes<ControlPeer>("empty message writes nothing", "", [](ControlPeer&) {}),
    Encodes<ControlPeerAndEvent>("routed peer_out", "0a 01 61 1a 02 2a 00",
                                 [](ControlPeerAndEvent& m) {
                                     m.add_route("a");
                                     // The routed message is a whole envelope nested as field 3,
                                     // so its two bytes 2a 00 are the same as in the plain ping
                                     // row, behind the tag 1a and the length 02.
                                     m.mutable_peer_out()->mutable_ping();
                                 }),
    Decodes<ControlPeer>("unknown field lands after the known ones", "6a 01 41 2a 00", "2a 00 6a 01 41",
                         [](ControlPeer& m) { EXPECT_TRUE(m.has_ping()); }),
    Decodes<ControlPeer>("statistics part with a wrong wire type kept unknown inside", "42 02 08 01 2a 00",
                         "2a 00 42 02 08 01",
                         [](ControlPeer& m) {
                             // Field 1 of the statistics is a sub-message and would carry the tag
                             // 0a. Here it comes as 08, a varint, so the parser keeps it as an
                             // unknown field of the statistics instead of failing. The statistics
                             // themselves therefore count as present while their encoder part does
                             // not.
                             EXPECT_TRUE(m.has_ping());
                             EXPECT_TRUE(m.has_stats());
                             EXPECT_FALSE(m.stats().has_video_encoder());
                         }),
    Decodes<ControlPeerAndEvent>("local event written after the route", "22 00 0a 01 61", "0a 01 61 22 00",
                                 [](ControlPeerAndEvent& m) {
                                     // Known fields are written by ascending number whatever order
                                     // they came in, so the route, field 1, moves in front of the
                                     // event, field 4.
                                     EXPECT_EQ(m.route_size(), 1);
                                     EXPECT_TRUE(m.has_event());
                                 }),
    Decodes<ControlPeer>("second sub-message occurrence merges", "22 02 08 06 22 03 12 01 78",
                         "22 05 08 06 12 01 78",
                         [](ControlPeer& m) { EXPECT_EQ(m.error().text(), "x"); }),
    Decodes<ConnectionControl>("second scalar occurrence wins", "08 05 08 07", "08 07",
                               [](ConnectionControl& m) { EXPECT_EQ(m.max_target_bitrate_bps(), 7u); }),
    Decodes<ErrorMesg>("error code out of range", "08 28", "08 28",
                       [](ErrorMesg& m) {
                           // The value is 0x28 = 40, which the enum does not list. Such a value
                           // goes to the unknown fields: has_code stays false and the getter
                           // returns the default, but the bytes 08 28 are still written back, so a
                           // message passed on loses nothing.
                           EXPECT_FALSE(m.has_code());
                           EXPECT_EQ(m.code(), ErrorMesg::CODE_NONE);
                       }),
    Decodes<ErrorMesg>("clear restores the suberror default", "08 06 18 02", "08 06 18 02",
                       [](ErrorMesg& m) {
                           EXPECT_EQ(m.suberror(), ErrorMesg::SUB_ERROR_DECLINED);
                           // Clear has to put back the default the schema declares as well as drop
                           // the presence bit, since the getter reads the stored value without
                           // looking at presence.
                           m.Clear();
                           EXPECT_FALSE(m.has_suberror());
                           EXPECT_EQ(m.suberror(), ErrorMesg::SUB_ERROR_1);
                       }),
    Decodes<CompressionStart>("compression method out of range", "08 07", "08 07",
                              [](CompressionStart& m) { EXPECT_FALSE(m.has_method()); }),

    // Geometry and images.
    Encodes<Point>("negative int32 takes ten bytes", "08 ff ff ff ff ff ff ff ff ff 01 10 00",
                   [](Point& m) {
                       // An int32 is sign-extended to 64 bits before it is written as a varint. At
                       // seven bits a byte that takes ten bytes, nine of ff and a last 01, whereas
                       // a small positive value takes one.
                       m.set_x(-1);
                       // Set explicitly although it is zero: y is required, and only a set field
                       // is written, here as 10 00. Without this call the point would be
                       // incomplete, like the one with x alone below.
                       m.set_y(0);
                   },
                   [](Point& m) { EXPECT_EQ(m.x(), -1); }),
    Incomplete<Point>("point with x alone", "08 01", [](Point& m) { m.set_x(1); }),
    Incomplete<Point>("point from zero bytes", ""),
    Incomplete<Size>("size from zero bytes", ""),
    Incomplete<Rect>("rect without height", "08 00 10 00 18 01"),
    Encodes<Color>("color, all four floats", "0d 00 00 80 3f 15 00 00 00 3f 1d 00 00 80 3e 25 00 00 80 3f",
                   [](Color& m) {
                       // Floats go out as four little-endian bytes behind a tag of wire type 5:
                       // 1.0 is 0x3f800000, hence 0d 00 00 80 3f. The values used here are sums of
                       // powers of two, so their bytes are exact and involve no rounding.
                       m.set_red(1.0f);
                       m.set_green(0.5f);
                       m.set_blue(0.25f);
                       m.set_value_4(1.0f);
                   }),
    Encodes<Color>("empty color is initialized", "", [](Color&) {}),
    Decodes<Image>("image format out of range", "10 02 20 64", "20 64 10 02",
                   [](Image& m) {
                       // Format 2 is not in the enum, so it is treated as unknown and written
                       // after the known scale: 10 02 20 64 comes back as 20 64 10 02. The getter
                       // falls back to the default format, and the scale next to it is read as
                       // usual.
                       EXPECT_FALSE(m.has_format());
                       EXPECT_EQ(m.format(), Image::FORMAT_0);
                       EXPECT_EQ(m.scale_percent(), 100u);
                   }),
    Incomplete<Image>("image with incomplete size", "0a 02 08 01"),
    Incomplete<ControlPeer>("incomplete hotspot deep inside a pointer update", "32 08 1a 06 0a 04 12 02 08 01",
                            [](ControlPeer& m) {
                                // Only x is set, so the required y is missing four levels down.
                                // The initialisation check descends through each sub-message that
                                // is present, which makes the whole envelope incomplete. Each
                                // level adds a tag and a length to the two bytes of x, so the
                                // lengths read 8, 6, 4, 2 from the outside in.
                                m.mutable_desktop_server()
                                    ->mutable_pointer_update()
                                    ->mutable_changed()
                                    ->mutable_point_2()
                                    ->set_x(1);
                            }),
    Incomplete<ControlPeer>("incomplete virtual display mode size", "12 0d 32 0b 0a 09 0a 07 0a 05 0a 03 08 80 0f",
                            [](ControlPeer& m) {
                                // The missing height sits below two repeated fields, displays and
                                // modes, whose elements are checked like single sub-messages. The
                                // width 1920 is 15 * 128, so its varint is 80 0f.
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
                              // This enum value is zero and is still written, as 08 00, because
                              // the field has been set.
                              m.set_os_kind(PeerInfoMesg::OS_KIND_WINDOWS);
                              m.set_protocol_version(1);
                              m.add_compression_types(COMPRESSION_TYPE_ZSTD);
                              m.set_supports_resolution_change(true);
                              m.set_supports_text_key_up(true);
                              m.set_flag_8(true);
                              m.set_flag_9(true);
                              // The false and zero values in this message are written as well: 50
                              // 00 58 00 60 00 are fields 10 to 12. A receiver can thus tell an
                              // explicit no from a peer that does not mention the feature. Leaving
                              // out these setters would change the bytes.
                              m.set_supports_audio(false);
                              m.set_max_virtual_displays(0);
                              m.set_supports_lock_screen(false);
                              m.set_supports_peer_signal(true);
                              // Field 16 is the first whose tag no longer fits one byte: 16 * 8 =
                              // 128 is written as 80 01, and the last 01 is the value.
                              m.set_supports_audio_capture_selection(true);
                          }),
    Encodes<PeerInfoMesg>("compression types unpacked", "28 01 28 01",
                          [](PeerInfoMesg& m) {
                              // Each element is written with a tag of its own, and equal elements
                              // are both kept. The row after this one reads the packed form, one
                              // tag and a length before all values, and still expects the unpacked
                              // form on writing.
                              m.add_compression_types(COMPRESSION_TYPE_ZSTD);
                              m.add_compression_types(COMPRESSION_TYPE_ZSTD);
                          }),
    Decodes<PeerInfoMesg>("compression types packed", "2a 02 01 01", "28 01 28 01",
                          [](PeerInfoMesg& m) { EXPECT_EQ(m.compression_types_size(), 2); }),
    Decodes<VideoEncoderInfo>("packed pixel formats with one out of range", "32 03 01 07 04", "30 01 30 04 30 07",
                              [](VideoEncoderInfo& m) {
                                  // The packed list holds 1, 7 and 4. The 7 is not in the enum and
                                  // leaves the list, so 4 moves up to index 1, and on writing the
                                  // 7 comes back behind the two known values as 30 07. The size is
                                  // asserted first because index 1 must exist before it is read.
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
                                           // Zero is not a member of this enum, so a received 0
                                           // counts as unknown, and the codec reads as the Opus
                                           // default without being present.
                                           EXPECT_FALSE(m.has_codec());
                                           EXPECT_EQ(m.codec(), AudioStreamEncoderControl::CODEC_OPUS);
                                       }),
    Decodes<AudioStreamEncoderControl>("clear restores the audio codec default", "10 03", "10 03",
                                       [](AudioStreamEncoderControl& m) {
                                           EXPECT_EQ(m.codec(), AudioStreamEncoderControl::CODEC_MULTIOPUS_8CH);
                                           // As 0 is no valid codec, a Clear that merely zeroed
                                           // the field would leave a value outside the enum. It
                                           // has to restore Opus.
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
                             // Bounds and the second rectangle get the same values but are
                             // separate fields, 2 and 4, so the same 19 bytes appear twice, behind
                             // 12 13 and 22 13. The message owns both rectangles; the pointers
                             // only borrow them.
                             for (Rect* rect : {m.mutable_bounds(), m.mutable_rect_4()}) {
                                 // A negative position takes ten bytes here too: -1920 starts with
                                 // 80 f1, as its lowest seven bits are zero and the next seven are
                                 // 0x71. With the tag that is 11 bytes, and y, width and height
                                 // add 2 + 3 + 3 to make 19.
                                 rect->set_x(-1920);
                                 rect->set_y(0);
                                 rect->set_width(1920);
                                 rect->set_height(1080);
                             }
                             // Written as 18 00 between the two rectangles, since field 3 lies
                             // between fields 2 and 4 regardless of the order of the setters.
                             m.set_flags(0);
                             m.mutable_size()->set_width(1920);
                             m.mutable_size()->set_height(1080);
                             // A four-byte float, 0x3fc00000, so the scale is a factor rather than
                             // a percentage: 150 percent is 1.5.
                             m.set_scale(1.5f);
                         }),
    Encodes<DisplayInfo>("display with only an id", "0a 01 41", [](DisplayInfo& m) { m.set_id("A"); }),
    Decodes<Colorspace>("colorspace type out of range", "08 03", "08 03",
                        [](Colorspace& m) {
                            // The unlisted type 3 survives as 08 03 while the getter reports the
                            // default, so callers that need the real answer must check has_type.
                            EXPECT_FALSE(m.has_type());
                            EXPECT_EQ(m.type(), Colorspace::TYPE_1);
                        }),

    // Session status.
    Decodes<DesktopSessionStatusMesg_AudioStreamingStatus>(
        "audio streaming state 4 is out of range", "08 04 12 01 64", "12 01 64 08 04",
        [](DesktopSessionStatusMesg_AudioStreamingStatus& m) {
            // State 4 is unknown to this enum, so it moves behind field 2 on writing: 08 04 12 01
            // 64 turns into 12 01 64 08 04.
            EXPECT_FALSE(m.has_state());
            EXPECT_EQ(m.state(), DesktopSessionStatusMesg_AudioStreamingStatus::STATE_1);
        }),
    Decodes<DesktopSessionStatusMesg_VirtualDisplaysStatus>(
        "virtual displays state 4 is valid", "08 04 12 01 64", "08 04 12 01 64",
        [](DesktopSessionStatusMesg_VirtualDisplaysStatus& m) {
            // The input is the same as in the row before, but this enum does list 4, so the state
            // is kept in place and the bytes come back unchanged. The two status types must not
            // share one range check.
            EXPECT_EQ(m.state(), DesktopSessionStatusMesg_VirtualDisplaysStatus::STATE_4);
        }),

    // Input.
    Encodes<ControlPeer>("mouse move to 100.75 50.25",
                         "12 29 0a 27 0a 25 08 64 10 32 3d 00 00 00 00 45 00 00 00 00 68 00 "
                         "c2 01 12 09 00 00 00 00 00 30 59 40 11 00 00 00 00 00 20 49 40",
                         [](ControlPeer& m) {
                             // Each of the mutable calls creates its level if it is absent, which
                             // gives the nesting 12 29, 0a 27, 0a 25: 41, 39 and 37 bytes, each
                             // level two bytes longer than the one inside it.
                             MouseEvent* mouse = m.mutable_desktop_client()->mutable_input()->mutable_mouse();
                             mouse->set_x(100);
                             mouse->set_y(50);
                             // The position repeats the coordinates as doubles, which keep the
                             // fraction that the integer fields cannot hold: 100.75 is
                             // 0x4059300000000000, written lowest byte first. It is field 24, so
                             // it has the two-byte tag c2 01 and comes last, although it is set
                             // before the wheel and the device.
                             mouse->mutable_position()->set_x(100.75);
                             mouse->mutable_position()->set_y(50.25);
                             // The wheel values are floats, so each zero still costs five bytes:
                             // 3d or 45 and then four of 00.
                             mouse->set_wheel_x(0);
                             mouse->set_wheel_y(0);
                             // The mouse is device 0 and is written as 68 00, so the receiver sees
                             // it as stated and not merely as a default.
                             mouse->set_device(MouseEvent::DEVICE_MOUSE);
                         }),
    Encodes<MouseEvent>("negative y takes ten bytes", "08 00 10 ff ff ff ff ff ff ff ff ff 01",
                        [](MouseEvent& m) {
                            m.set_x(0);
                            // The integer y is an int32 and may be negative, which costs ten value
                            // bytes after the tag 10.
                            m.set_y(-1);
                        }),
    Encodes<MouseEvent>("button release writes pressed false", "28 01 30 00",
                        [](MouseEvent& m) {
                            m.set_button(MouseEvent::BUTTON_LEFT);
                            // A release is a button together with an explicit false, 30 00. Were
                            // false left out, the receiver could not tell a release from an event
                            // that says nothing about the pressed state.
                            m.set_pressed(false);
                        }),
    Decodes<MouseEvent>("proximity out of range", "88 01 03 08 05", "08 05 88 01 03",
                        [](MouseEvent& m) {
                            // The tag 88 01 is field 17, and 3 lies outside the enum. The value is
                            // therefore kept as unknown and written after x, field 1, while the
                            // getter answers with the default.
                            EXPECT_FALSE(m.has_proximity());
                            EXPECT_EQ(m.proximity(), MouseEvent::PROXIMITY_ENTERING);
                        }),
    Decodes<MouseEvent>("clear restores the proximity default", "88 01 02", "88 01 02",
                        [](MouseEvent& m) {
                            EXPECT_EQ(m.proximity(), MouseEvent::PROXIMITY_LEAVING);
                            // Before the Clear the value is 2, leaving. Afterwards the getter must
                            // give the declared default again and not the last value received.
                            m.Clear();
                            EXPECT_EQ(m.proximity(), MouseEvent::PROXIMITY_ENTERING);
                        }),
    Encodes<KeyEvent>("enter pressed", "10 01 18 a8 80 1c",
                      [](KeyEvent& m) {
                          m.set_pressed(true);
                          // A USB HID usage with the page in the upper half: page 7 is the
                          // keyboard and 0x28 its Enter key. In groups of seven bits, lowest
                          // first, 0x70028 is 0x28, 0x00, 0x1c, which gives a8 80 1c.
                          m.set_usb_usage(0x70028);
                      }),
    Encodes<InputEvent>("num lock on", "4a 02 10 01",
                        [](InputEvent& m) { m.mutable_key_lock_states()->set_num_lock(true); }),
    Encodes<InputEvent>(
        "touch event survives", "52 16 08 02 12 12 0a 04 08 01 10 02 15 00 00 00 3f 1a 05 0d 00 00 80 3f",
        [](InputEvent& m) {
            TouchEvent* touch = m.mutable_touch();
            touch->set_touch_kind(TouchEvent::TOUCH_KIND_2);
            // The touch takes 18 bytes: 6 for the integer point, 5 for the float and 7 for the
            // float point. With its own tag and length and the two bytes of the kind the event has
            // 22, or 0x16.
            TouchEvent_TouchInfo* info = touch->add_touches();
            info->mutable_point_1()->set_x(1);
            info->mutable_point_1()->set_y(2);
            info->set_value_2(0.5f);
            // This point has float coordinates, so its x carries the tag 0d and four bytes, while
            // the x of the first point is a varint behind 08.
            info->mutable_point_3()->set_x(1.0f);
        },
        [](InputEvent& m) {
            // Clears the nested message only, to show that its own default kind comes back in
            // place of the kind set above.
            m.mutable_touch()->Clear();
            EXPECT_EQ(m.touch().touch_kind(), TouchEvent::TOUCH_KIND_1);
        }),

    // Clipboard.
    Encodes<ClipboardMesg>("offer of all three formats", "0a 06 08 02 08 03 08 01",
                           [](ClipboardMesg& m) {
                               ClipboardAvailableMesg* available = m.mutable_available();
                               // The order of the calls is the order on the wire: 2, 3, 1 stays as
                               // it is and is not sorted. The receiver sees the formats in the
                               // sequence in which they were offered.
                               available->add_formats(CLIPBOARD_FORMAT_RTF);
                               available->add_formats(CLIPBOARD_FORMAT_HTML);
                               available->add_formats(CLIPBOARD_FORMAT_TEXT);
                           }),
    Decodes<ClipboardAvailableMesg>("packed offer", "0a 03 02 03 01", "08 02 08 03 08 01",
                                    [](ClipboardAvailableMesg& m) { EXPECT_EQ(m.formats_size(), 3); }),
    Decodes<ClipboardAvailableMesg>("packed offer with a format out of range", "0a 02 01 07", "08 01 08 07",
                                    [](ClipboardAvailableMesg& m) {
                                        // Only the text format counts; the unlisted 7 is not an
                                        // element, so a loop over the formats never meets a value
                                        // it does not know. It still goes back out as 08 07 after
                                        // the known one.
                                        ASSERT_EQ(m.formats_size(), 1);
                                        EXPECT_EQ(m.formats(0), CLIPBOARD_FORMAT_TEXT);
                                    }),
    Encodes<ClipboardRequestContentMesg>("request for html", "08 03", [](ClipboardRequestContentMesg& m) {
        m.set_format(CLIPBOARD_FORMAT_HTML);
    }),
    Decodes<ClipboardRequestContentMesg>("empty request asks for text", "", "",
                                         [](ClipboardRequestContentMesg& m) {
                                             // An absent format reads as text, so a request of
                                             // zero bytes is a request with a meaning and not an
                                             // error.
                                             EXPECT_EQ(m.format(), CLIPBOARD_FORMAT_TEXT);
                                         }),
    Encodes<ClipboardContentMesg>(
        "text content writes format before data", "08 01 12 03 61 62 63",
        [](ClipboardContentMesg& m) {
            // Data is set before the format on purpose: the output follows the field numbers, so
            // the format, 08 01, still comes before the data, 12 03 61 62 63.
            m.set_data("abc");
            m.set_format(CLIPBOARD_FORMAT_TEXT);
        }),
    Decodes<ClipboardContentMesg>("clear restores the content format default", "08 02", "08 02",
                                  [](ClipboardContentMesg& m) {
                                      m.Clear();
                                      // The format received was 2, which is not text, so this
                                      // passes only if Clear really restores the default.
                                      EXPECT_EQ(m.format(), CLIPBOARD_FORMAT_TEXT);
                                  }),

    // Statistics.
    Encodes<StatsMinMaxAvgInt64>("emptied accumulator keeps its zero count", "20 00",
                                 [](StatsMinMaxAvgInt64& m) { m.set_count(0); }),
    Encodes<StatsMesg>("peer connection part with an empty report", "22 04 0a 02 7b 7d",
                       [](StatsMesg& m) { m.mutable_peer_connection()->set_stats_json("{}"); }),
    Encodes<StatsVideoEncoderCombinedMesg>("unknown quantizer takes ten bytes",
                                           "22 0b 08 ff ff ff ff ff ff ff ff ff 01",
                                           [](StatsVideoEncoderCombinedMesg& m) {
                                               // A value of -1 fills ten varint bytes. With its tag
                                               // the inner message has 11, which is the 0b after
                                               // 22.
                                               m.mutable_quantizer()->set_min(-1);
                                           },
                                           [](StatsVideoEncoderCombinedMesg& m) {
                                               // Read back to show that the sign survives and that
                                               // -1 does not turn into a huge positive number.
                                               EXPECT_EQ(m.quantizer().min(), -1);
                                           }),
    Encodes<ControlPeer>("encoder statistics to the other end",
                         "42 11 0a 0f 1a 0d 08 e8 07 12 08 08 01 10 03 18 02 20 03",
                         [](ControlPeer& m) {
                             StatsVideoEncoderCombinedMesg* combined =
                                 m.mutable_stats()->mutable_video_encoder()->mutable_combined();
                             // The timestamp 1000 is 0x68 + 7 * 128, hence e8 07. It is field 1 of
                             // the combined part and comes before the encode times, field 2.
                             combined->set_timestamp_ms(1000);
                             StatsMinMaxAvgInt64* encodeTime = combined->mutable_encode_time_us();
                             encodeTime->set_min(1);
                             encodeTime->set_max(3);
                             // On the wire the average is field 3 and the maximum field 2, so the
                             // values read 1, 3, 2, 3 for minimum, maximum, average and count.
                             encodeTime->set_avg(2);
                             encodeTime->set_count(3);
                         }),
    Decodes<StatsVideoEncoderMesg>("encoder part fields 1 and 2 kept unknown", "08 01 12 00 1a 00", "1a 00 08 01 12 00",
                                   [](StatsVideoEncoderMesg& m) { EXPECT_TRUE(m.has_combined()); }),
    Encodes<StatsRecordEntry>("history entry one second and two microseconds after 1970",
                              "0a 01 63 10 d0 a3 eb dc 03 1a 00",
                              [](StatsRecordEntry& m) {
                                  m.set_connection_id("c");
                                  // Nanoseconds, not the milliseconds of the encoder statistics:
                                  // one second is 1,000,000,000 and two microseconds add 2,000.
                                  // The varint takes the five bytes d0 a3 eb dc 03.
                                  m.set_time_ns(1'000'002'000);
                                  // The call alone makes the statistics present, as the empty
                                  // sub-message 1a 00.
                                  m.mutable_stats();
                              }),

    // Multi-partner.
    Encodes<ControlPeer>("partner joined with a colour",
                         "4a 1d 12 1b 0a 19 0a 01 70 12 03 41 6e 6e 2a 0f 0d 00 00 80 3f 15 00 00 00 00 1d 00 00 00 00",
                         [](ControlPeer& m) {
                             MultiPartner_PartnerInfo* partner =
                                 m.mutable_multi_partner()->mutable_joined()->add_partners();
                             partner->set_id("p");
                             partner->set_name("Ann");
                             partner->mutable_color()->set_red(1.0f);
                             // Green and blue are zero but set, so they are written with five
                             // bytes each, and the colour is 3 * 5 = 15 bytes long, the 0f after
                             // 2a. The fourth value is never set and does not appear.
                             partner->mutable_color()->set_green(0.0f);
                             partner->mutable_color()->set_blue(0.0f);
                         }),
    Encodes<MultiPartner>("all four partner parts in field order",
                          "0a 03 0a 01 69 12 00 1a 03 0a 01 70 22 05 0a 01 70 18 01",
                          [](MultiPartner& m) {
                              // The parts are filled from field 4 down to field 1, so the expected
                              // bytes show that the writer sorts by field number. All four stay
                              // present together; setting one does not clear another.
                              m.mutable_input()->set_partner_id("p");
                              m.mutable_input()->set_flag_3(true);
                              m.mutable_left()->set_partner_id("p");
                              // Present but without partners, which is written as 12 00.
                              m.mutable_joined();
                              m.mutable_init()->set_id("i");
                          }),
    Encodes<MultiPartner_PartnerInput>("partner mouse at an integer position", "0a 01 70 12 07 0a 05 08 64 10 c8 01",
                                       [](MultiPartner_PartnerInput& m) {
                                           m.set_partner_id("p");
                                           // The position with fractions is not set here, so the
                                           // mouse has only its two integer fields. The y of 200
                                           // no longer fits seven bits and becomes c8 01, 72 +
                                           // 128.
                                           MouseEvent* mouse = m.mutable_input()->mutable_mouse();
                                           mouse->set_x(100);
                                           mouse->set_y(200);
                                       }),

    // Connection information.
    Encodes<ActiveConnectionInfo>("connection with only the nested peer information",
                                  "2a 0a 22 08 1a 06 0a 01 65 22 01 46",
                                  [](ActiveConnectionInfo& m) {
                                      // Only the innermost message is given values, and the calls
                                      // on the way create its parents: connection info is field 5,
                                      // bridge info field 4 and peer info field 3, with lengths
                                      // 10, 8 and 6.
                                      connect::ConnectServerMesgPeerInfo* peer =
                                          m.mutable_connection_info()->mutable_bridge_info()->mutable_peer_info();
                                      peer->set_email("e");
                                      peer->set_first_name("F");
                                  },
                                  [](ActiveConnectionInfo& m) {
                                      // A const getter of an absent sub-message returns a default
                                      // instance, never null, so the chain can be followed without
                                      // testing each level.
                                      const connect::ConnectServerMesgPeerInfo& peer =
                                          m.connection_info().bridge_info().peer_info();
                                      EXPECT_EQ(peer.email(), "e");
                                      EXPECT_EQ(peer.first_name(), "F");
                                      // Creating a parent on the way to a nested field must not
                                      // mark the parent's other fields as present.
                                      EXPECT_FALSE(m.connection_info().has_text_1());
                                  }),
    Encodes<ActiveConnectionInfosMesg>("empty connection list writes nothing", "", [](ActiveConnectionInfosMesg&) {}),
    Encodes<ActiveConnectionInfo>("unsigned value 4 at its maximum takes five bytes", "20 ff ff ff ff 0f",
                                  [](ActiveConnectionInfo& m) { m.set_value_4(4294967295u); }),
    Encodes<IncommingConnectionInfo_BrdigeInfo>("bridge value -1 takes ten bytes",
                                                "08 ff ff ff ff ff ff ff ff ff 01",
                                                [](IncommingConnectionInfo_BrdigeInfo& m) { m.set_value_1(-1); }),

    // Control events.
    Encodes<ControlEvent>("request stats has a two-byte tag", "b2 01 00",
                          [](ControlEvent& m) { m.mutable_request_stats(); }),
    Encodes<ControlEvent>("control ready", "32 00", [](ControlEvent& m) { m.mutable_control_ready(); }),
    Encodes<ControlEvent>(
        "every event in field order",
        "0a 00 12 00 1a 00 22 00 2a 00 32 00 3a 00 42 00 4a 00 52 00 5a 00 62 00 6a 00 72 00 7a 00 "
        "82 01 00 8a 01 00 92 01 00 9a 01 00 a2 01 00 aa 01 00 b2 01 00",
        [](ControlEvent& m) {
            // The 22 events are created in the reverse of their field order, from 22 down to 1,
            // and the bytes must still come out ascending. They are independent fields, not
            // alternatives, so one message can hold them all. From field 16 on the tag needs two
            // bytes, which is why 82 01 follows 7a. A new event needs a call here and its bytes in
            // the row.
            m.mutable_request_stats();
            m.mutable_active_connections();
            m.mutable_display_capture_controller_commands();
            m.mutable_virtual_displays_reconfiguration();
            m.mutable_record_stats();
            m.mutable_session_closing();
            m.mutable_restore_physical_display_config();
            m.mutable_auth_request_received();
            m.mutable_auth_succeeded();
            m.mutable_local_media_control();
            m.mutable_display_capture_control();
            m.mutable_local_mouse();
            m.mutable_local_mouse_control();
            m.mutable_input_injector_control();
            m.mutable_control_set_state();
            m.mutable_control_get_state();
            m.mutable_control_ready();
            m.mutable_local_access_mask_changed();
            m.mutable_session_properties_changed();
            m.mutable_suppress_duplicate_frames();
            m.mutable_force_disconnect();
            m.mutable_display_config_changed();
        }),
    Encodes<ControlEvent_ForceDisconnectEvent>("force disconnect with an empty error", "12 00",
                                               [](ControlEvent_ForceDisconnectEvent& m) { m.mutable_error(); }),
    Decodes<ControlEvent_ForceDisconnectEvent>("force disconnect field 1 kept unknown", "0a 00 12 00", "12 00 0a 00",
                                               [](ControlEvent_ForceDisconnectEvent& m) {
                                                   // Field 1 arrives but is not defined for this event,
                                                   // so it is kept and written after the error, field
                                                   // 2.
                                                   EXPECT_TRUE(m.has_error());
                                               }),
    Encodes<ControlEvent>("forced disconnect on a ping timeout",
                          "12 12 12 10 08 02 12 0c 50 69 6e 67 20 54 69 6d 65 6f 75 74",
                          [](ControlEvent& m) {
                              // The error holds the code in two bytes and the text in 2 + 12,
                              // together 16 or 0x10. The disconnect event around it adds two more,
                              // giving 0x12 for the outer length.
                              ErrorMesg* error = m.mutable_force_disconnect()->mutable_error();
                              error->set_code(ErrorMesg::CODE_PING_TIMEOUT);
                              error->set_text("Ping Timeout");
                          }),
    Encodes<ControlEvent>("record stats of the decoder", "92 01 06 1a 04 0a 02 20 00",
                          [](ControlEvent& m) {
                              // Setting a zero count is enough to create the decoder part and its
                              // decode time, so the empty accumulator is reported as 20 00 instead
                              // of vanishing.
                              m.mutable_record_stats()->mutable_video_decoder()->mutable_decode_time_us()->set_count(0);
                          }),
    Encodes<ControlEvent>("local mouse event", "5a 08 0a 04 08 01 10 02 10 01",
                          [](ControlEvent& m) {
                              // The event nests the mouse message, four bytes of coordinates, as
                              // field 1 and adds the flag as field 2, so its length is 2 + 4 + 2 =
                              // 8.
                              ControlEvent_LocalMouseEvent* local = m.mutable_local_mouse();
                              local->mutable_mouse_event()->set_x(1);
                              local->mutable_mouse_event()->set_y(2);
                              local->set_flag_2(true);
                          }),
    Encodes<ControlEvent_ControlSetStateEvent>("set state with retina capture alone", "50 01",
                                               [](ControlEvent_ControlSetStateEvent& m) { m.set_retina_capture(true); },
                                               [](ControlEvent_ControlSetStateEvent& m) {
                                                   // A state change names only what it sets, so a
                                                   // format that was not given must read as absent. The
                                                   // getter alone would not show the difference.
                                                   EXPECT_FALSE(m.has_encoding_format());
                                               }),
    Decodes<ControlEvent_ControlSetStateEvent>("encoding format 7 kept unknown after the known fields",
                                               "60 07 0a 01 61", "0a 01 61 60 07",
                                               [](ControlEvent_ControlSetStateEvent& m) {
                                                   // The 7 is one past the last format this enum
                                                   // accepts, as the next row shows with 6. It is
                                                   // written back after the known text field, and the
                                                   // getter reports the unknown format as its default.
                                                   EXPECT_FALSE(m.has_encoding_format());
                                                   EXPECT_EQ(m.encoding_format(), PIXEL_FORMAT_UNKNOWN);
                                               }),
    Decodes<ControlEvent_ControlSetStateEvent>("encoding format 6 is valid", "60 06", "60 06",
                                               [](ControlEvent_ControlSetStateEvent& m) {
                                                   // Being valid, 6 is returned as itself. Together
                                                   // with the row before, this fixes the upper end of
                                                   // the range.
                                                   EXPECT_EQ(m.encoding_format(), PIXEL_FORMAT_I444_12BIT);
                                               }),
    Incomplete<ControlEvent>("set state with incomplete display bounds", "42 08 1a 06 12 04 12 02 08 00",
                             [](ControlEvent& m) {
                                 // An event nested around a display configuration inherits its
                                 // required values: bounds with only x make the whole event
                                 // incomplete, although x itself is set and written as 08 00.
                                 m.mutable_control_set_state()
                                     ->mutable_display_config()
                                     ->add_displays()
                                     ->mutable_bounds()
                                     ->set_x(0);
                             }),
    Encodes<ControlPeerAndEvent>("routed control ready", "0a 01 61 22 02 32 00",
                                 [](ControlPeerAndEvent& m) {
                                     m.add_route("a");
                                     // The same envelope that routes a peer message in field 3
                                     // carries a local event in field 4, here 22 02 around the
                                     // event's 32 00.
                                     m.mutable_event()->mutable_control_ready();
                                 }),

    // Display-capture events and commands.
    Encodes<ControlEvent>("suppress duplicate frames", "1a 02 08 01",
                          [](ControlEvent& m) { m.mutable_suppress_duplicate_frames()->set_suppress(true); }),
    Encodes<ControlEvent>("keep duplicate frames writes false", "1a 02 08 00",
                          [](ControlEvent& m) { m.mutable_suppress_duplicate_frames()->set_suppress(false); }),
    Encodes<ControlEvent_RestorePhysicalDisplayConfig_RestoreConfig>(
        "restore float is a fixed32", "2d 00 00 80 3f",
        [](ControlEvent_RestorePhysicalDisplayConfig_RestoreConfig& m) { m.set_value_5(1.0f); }),
    Encodes<ControlEvent_DisplayCaptureControllerCommands_VirtualDisplaysCommands_UpdateDisplay>(
        "display update writes its text before the modes in order",
        "0a 01 64 12 0a 0a 06 08 80 0f 10 b8 08 10 3c 12 08 0a 06 08 80 0a 10 d0 05",
        [](ControlEvent_DisplayCaptureControllerCommands_VirtualDisplaysCommands_UpdateDisplay& m) {
            VirtualDisplayControlMesg_VirtualDisplayMode* first = m.add_modes();
            first->mutable_size()->set_width(1920);
            first->mutable_size()->set_height(1080);
            first->set_refresh_rate(60);
            // The second mode has no refresh rate and is therefore two bytes shorter than the
            // first, 8 against 10. Repeated elements keep the order in which they were added, so
            // this one is index 1 below.
            VirtualDisplayControlMesg_VirtualDisplayMode* second = m.add_modes();
            second->mutable_size()->set_width(1280);
            second->mutable_size()->set_height(720);
            // Set last but written first, as the text is field 1 and the modes are field 2.
            m.set_text_1("d");
        },
        [](ControlEvent_DisplayCaptureControllerCommands_VirtualDisplaysCommands_UpdateDisplay& m) {
            // Asserted, not merely expected, because the lines below index both elements.
            ASSERT_EQ(m.modes_size(), 2);
            EXPECT_EQ(m.modes(0).refresh_rate(), 60u);
            EXPECT_EQ(m.modes(1).size().width(), 1280);
        }),
    Incomplete<ControlEvent_DisplayCaptureControllerCommands>(
        "set-display command with incomplete bounds", "12 08 0a 06 0a 04 12 02 08 00",
        [](ControlEvent_DisplayCaptureControllerCommands& m) {
            // Bounds without y, width and height are incomplete wherever they are nested, here
            // four levels inside a list of commands.
            m.mutable_set_display_commands()->mutable_set_display()->add_displays()->mutable_bounds()->set_x(0);
        }),
    Encodes<ControlEvent>("virtual displays reconfiguring", "9a 01 02 08 01",
                          [](ControlEvent& m) {
                              m.mutable_virtual_displays_reconfiguration()->set_reconfiguring(true);
                          }),
};

// Runs every row of kCases through the shared fixture, so a new row needs no registration of its
// own. The unqualified testing is googletest's namespace, while proto::testing holds the project's
// helpers.
INSTANTIATE_TEST_SUITE_P(Rtc, WireVectorTest, testing::ValuesIn(kCases), proto::testing::LabelName());

// The full names are part of the schema and are compared letter by letter, with the spelling used
// in it. The encoded bytes hold only field numbers, so no row above looks at a name. Generated C++
// classes join nested types with underscores, the protobuf names with dots.
TEST(RtcTypeNameTest, NestedNamesKeepTheirSpelling) {
    EXPECT_EQ(IncommingConnectionInfo_BrdigeInfo_DirectIPPeerInfo().GetTypeName(),
              "vopa.rtcproto.IncommingConnectionInfo.BrdigeInfo.DirectIPPeerInfo");
    EXPECT_EQ(ControlEvent_CapturerSupressDuplicateCaptureFramesEvent().GetTypeName(),
              "vopa.rtcproto.ControlEvent.CapturerSupressDuplicateCaptureFramesEvent");
    EXPECT_EQ(ControlEvent_VirutalDisplaysReconfiguration().GetTypeName(),
              "vopa.rtcproto.ControlEvent.VirutalDisplaysReconfiguration");
    EXPECT_EQ(ControlEvent_DisplayCaptureControllerCommands_VirtualDisplaysCommands_UpdateDisplays().GetTypeName(),
              "vopa.rtcproto.ControlEvent.DisplayCaptureControllerCommands.VirtualDisplaysCommands.UpdateDisplays");
    // The getter yields a default instance, which is enough to ask for its type. The name shows
    // that the peer information belongs to the connect package and not to this one.
    EXPECT_EQ(IncommingConnectionInfo_BrdigeInfo().peer_info().GetTypeName(), "vopa.connect.ConnectServerMesgPeerInfo");
}

}  // namespace
}  // namespace vopa::rtcproto
