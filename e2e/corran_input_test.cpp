// The Corran client's keyboard and mouse input as the test host receives it
// over a direct session.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/corran_session_fixture.h"
#include "e2e/direct_session_fixture.h"

namespace vopa::e2e {
namespace {

using CorranInputTest = CorranSessionTest<DirectSessionTest>;
using nlohmann::json;

// Sends keyboard, mouse, scroll and pen input through the client and compares the JSON the host
// received with a table of expected events. Each test builds a list of steps, and ExpectReceived
// runs them over one session, closes them with a probe and checks content, order and total count.
// The steps share that session, so held modifiers and the last pointer position carry over from
// one step to the next, and reordering them changes what is expected.
constexpr uint32_t kShiftL = 0x200FFE1;
constexpr uint32_t kCapsLock = 0x200FFE5;
constexpr uint32_t kPress = kRDKeyPress;
constexpr uint32_t kRelease = kRDKeyRelease;
constexpr uint32_t kBoth = kRDKeyPress | kRDKeyRelease;

// The usage carries its page in the upper half, as in 0x700E1, and goes to the host whole.
json Key(uint32_t usage, bool pressed) { return {{"key", {{"pressed", pressed}, {"usb_usage", usage}}}}; }
json Text(const std::string& text) { return {{"text", {{"text", text}}}}; }
// The form with `pressed` is expected only from a host that takes text releases; the other
// overload leaves the field out altogether, since the JSON comparison is exact.
json Text(const std::string& text, bool pressed) { return {{"text", {{"text", text}, {"pressed", pressed}}}}; }

// One input call and the input events the host must receive for it, in order.
struct InputStep {
    const char* name;
    std::function<void(RTCProtocol&)> send;
    // Empty when the call must send nothing; the total count then catches a stray event.
    std::vector<json> received;
};

class CorranInputSession : public CorranInputTest {
protected:
    void SetUp() override {
        CorranInputTest::SetUp();
        // SinkLines counts lines the client logs, so the level is set before the session starts.
        logger_->SetLevelRules({Logger::LevelRule("rtc_proto.*", "debug")});
    }
    // Starts a session to a host with `hostOptions`, waits for its displays,
    // sends every step and compares what the host received with the steps'
    // events, step by step.
    void ExpectReceived(const std::vector<std::string>& hostOptions, const std::vector<InputStep>& steps) {
        ASSERT_NO_FATAL_FAILURE(StartCorran(hostOptions));
        // Input is sent only after the displays callback, which shows that the session is up.
        ASSERT_FALSE(callbacks_.WaitFor("displays ").empty());
        size_t total = 0;
        for (const InputStep& step : steps) {
            step.send(*client_);
            total += step.received.size();
        }
        // A probe after the input: everything sent before it has arrived.
        client_->SyncKeyLockStates(0, 0);
        // The extra one is the probe, so two steps with two and one events wait for four messages.
        const std::vector<json> messages = HostReceived("desktop_client.input", static_cast<int>(total) + 1);
        // Fatal, because the loop below indexes `messages` by position and would run past the end
        // of a shorter list.
        ASSERT_EQ(messages.size(), total + 1);
        // With both arguments zero no lock is named, which leaves an empty object that no step
        // produces.
        EXPECT_EQ(messages.back()["desktop_client"]["input"], json({{"key_lock_states", json::object()}}));
        size_t at = 0;
        for (const InputStep& step : steps)
            for (const json& expected : step.received)
                EXPECT_EQ(messages[at++]["desktop_client"]["input"], expected) << step.name;
        // Asks again without a count, so the check covers everything the host has recorded and not
        // just the messages waited for.
        const json all = Host({{"cmd", "received"}});
        size_t inputs = 0;
        for (const json& message : all["messages"])
            inputs += message.contains("desktop_client") && message["desktop_client"].contains("input");
        EXPECT_EQ(inputs, total + 1) << "no input beyond the steps";
    }
    int SinkLines(const std::string& part) const {
        int lines = 0;
        // Adds one for each text that contains `part`, however often it occurs in that text.
        for (const std::string& text : sink_->texts()) lines += text.find(part) != std::string::npos;
        return lines;
    }
};

TEST_F(CorranInputSession, KeysGoAsUsagesOrAsTextToAHostWithoutTextReleases) {
    // Order matters here: 0x61 arrives as "a", but as "A" while Shift_L is down. A character
    // pressed and released gives one text event, and its lone release gives none. Return,
    // backspace and space go as usages although they have character codes, and a scan code wins
    // over the character passed with it. For the lock states, 0x6 and 0x3 share only bit 0x2,
    // which arrives as num_lock true; scroll_lock arrives false and caps_lock is left out.
    const std::vector<InputStep> steps = {
        {"letter", [](RTCProtocol& c) { c.SendKey(0x61, kBoth); }, {Text("a")}},
        {"Shift_L down", [](RTCProtocol& c) { c.SendKey(kShiftL, kPress); }, {Key(0x700E1, true)}},
        {"shifted letter", [](RTCProtocol& c) { c.SendKey(0x61, kBoth); }, {Text("A")}},
        {"Shift_L up", [](RTCProtocol& c) { c.SendKey(kShiftL, kRelease); }, {Key(0x700E1, false)}},
        {"carriage return", [](RTCProtocol& c) { c.SendKey(13, kPress); }, {Key(0x70028, true)}},
        {"Return", [](RTCProtocol& c) { c.SendKey(0x200FF0D, kRelease); }, {Key(0x70028, false)}},
        {"backspace", [](RTCProtocol& c) { c.SendKey(8, kBoth); }, {Key(0x7002A, true), Key(0x7002A, false)}},
        {"Menu", [](RTCProtocol& c) { c.SendKey(0x200FF67, kPress); }, {Key(0x70065, true)}},
        {"space", [](RTCProtocol& c) { c.SendKey(0x20, kPress); }, {Key(0x7002C, true)}},
        {"Caps_Lock down", [](RTCProtocol& c) { c.SendKey(kCapsLock, kPress); },
         {Key(0x70039, true), {{"key_lock_states", {{"caps_lock", true}}}}}},
        {"Caps_Lock up", [](RTCProtocol& c) { c.SendKey(kCapsLock, kRelease); }, {Key(0x70039, false)}},
        {"text release", [](RTCProtocol& c) { c.SendKey(0x62, kRelease); }, {}},
        {"above Unicode", [](RTCProtocol& c) { c.SendKey(0x110000, kBoth); }, {}},
        {"surrogate", [](RTCProtocol& c) { c.SendKey(0xD800, kBoth); }, {}},
        {"scan code", [](RTCProtocol& c) { c.SendKeyCode(0xE01C, 0x61, kBoth); },
         {Key(0x70058, true), Key(0x70058, false)}},
        {"lock states", [](RTCProtocol& c) { c.SyncKeyLockStates(0x6, 0x3); },
         {{{"key_lock_states", {{"num_lock", true}, {"scroll_lock", false}}}}}},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectReceived({"--peer-info", R"({"supportsTextKeyUp": false})"}, steps));
    // One line for each call whose value is no character: 0x110000 lies just past the last code
    // point, 0x10FFFF, and 0xD800 is a surrogate. Both were sent with kBoth, yet each is logged
    // once.
    EXPECT_EQ(SinkLines("no USB usage and not a character"), 2);
}

TEST_F(CorranInputSession, TextKeysGoDownAndUpToAHostWithTextReleases) {
    // Code point 0xE9 becomes the two UTF-8 bytes C3 A9. A release without a press is sent here,
    // while the host without text releases gets nothing for it.
    const std::vector<InputStep> steps = {
        {"letter", [](RTCProtocol& c) { c.SendKey(0xE9, kBoth); }, {Text("\xC3\xA9", true), Text("\xC3\xA9", false)}},
        {"release", [](RTCProtocol& c) { c.SendKey(0x7A, kRelease); }, {Text("z", false)}},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectReceived({}, steps));
}

json Mouse(json fields) {
    // The integer fields drop the fraction, 100.7 to 100, while `position` keeps it.
    json mouse = {{"x", 100}, {"y", 50}, {"position", {{"x", 100.7}, {"y", 50.2}}}, {"wheel_x", 0}, {"wheel_y", 0},
                  {"device", "DEVICE_MOUSE"}};
    // Mouse({}) passes a null JSON value, which update() would reject with an exception. Otherwise
    // given fields replace the defaults of the same name, as the pen does with `device`.
    if (!fields.is_null()) mouse.update(fields);
    return {{"mouse", mouse}};
}

void Move(RTCProtocol& client, double x, double y, uint32_t state) {
    const double at[2] = {x, y};
    client.SendMouseEvent(at, state);
}

std::vector<InputStep> MouseSteps(double wheelStep) {
    RDDirectionalInfo pen;
    pen.type = 1;
    pen.tilt = {0.5, -0.25};
    pen.tableLocation = {1, 2, 3};
    pen.pressure = 0.75;
    pen.rotation = 90;
    pen.deviceId = 7;
    pen.buttonMask = 1;
    pen.capabilityMask = 3;
    pen.proximity = 1;
    pen.pointerType = 1;
    // The absolute move comes first because the relative one still reports position 100.7, 50.2
    // and adds only its delta. In the button states 0x1 means pressed: 0x4 | 0x1 is a left press
    // and 0x8 alone a right release. With two button bits, 0x4 | 0x10, just one event goes out,
    // for the middle button.
    return {
        {"absolute move", [](RTCProtocol& c) { Move(c, 100.7, 50.2, 0); }, {Mouse({})}},
        {"relative move", [](RTCProtocol& c) { Move(c, 5, -3, 0x400); },
         {Mouse({{"delta_x", 5}, {"delta_y", -3}, {"delta", {{"x", 5}, {"y", -3}}}})}},
        {"left press", [](RTCProtocol& c) { Move(c, 100.7, 50.2, 0x4 | 0x1); },
         {Mouse({{"button", "BUTTON_LEFT"}, {"pressed", true}})}},
        {"right release", [](RTCProtocol& c) { Move(c, 100.7, 50.2, 0x8); },
         {Mouse({{"button", "BUTTON_RIGHT"}, {"pressed", false}})}},
        {"left then middle", [](RTCProtocol& c) { Move(c, 100.7, 50.2, 0x4 | 0x10); },
         {Mouse({{"button", "BUTTON_MIDDLE"}, {"pressed", false}})}},
        {"wheel up", [](RTCProtocol& c) { Move(c, 100.7, 50.2, 0x20 | 0x80); }, {Mouse({{"wheel_y", wheelStep}})}},
        {"wheel left", [](RTCProtocol& c) { Move(c, 100.7, 50.2, 0x100 | 0x80); }, {Mouse({{"wheel_x", -wheelStep}})}},
        {"scroll",
         [](RTCProtocol& c) {
             // Scroll amounts arrive unchanged, 1.5 and -120, whereas the wheel bits of a mouse
             // event turn into the host's fixed step.
             const double by[2] = {1.5, -120};
             c.SendScroll(by, true);
         },
         {{{"mouse", {{"x", 100}, {"y", 50}, {"position", {{"x", 100.7}, {"y", 50.2}}}, {"wheel_x", 1.5},
                      {"wheel_y", -120}, {"scroll_flag", true}}}}}},
        {"pen",
         [pen](RTCProtocol& c) {
             const double at[2] = {100.7, 50.2};
             // The cast makes the call look up SendMouseEvent in the base class, where it takes
             // the pen as third argument. The lambda holds its own copy of `pen`, as it runs after
             // MouseSteps has returned.
             static_cast<RDClientBase&>(c).SendMouseEvent(at, 0, pen);
         },
         {Mouse({{"device", "DEVICE_TABLET"}, {"tilt", {{"x", 0.5}, {"y", -0.25}}}, {"pressure", 0.75},
                 {"rotation", 90}, {"proximity", "PROXIMITY_ENTERING"}, {"tablet_pointer_type", "TABLET_POINTER_TYPE_PEN"},
                 {"device_id", 7}, {"tablet_location", {{"x", 1}, {"y", 2}, {"z", 3}}}, {"button_mask", 1},
                 {"capability_mask", 3}})}},
    };
}

struct HostKind {
    const char* name;
    std::vector<std::string> options;
    // The size expected for one wheel event; the sign comes from the direction, so wheel left on a
    // step of 40 is -40.
    double wheelStep;
};

class CorranMouseTest : public CorranInputSession, public ::testing::WithParamInterface<HostKind> {};

TEST_P(CorranMouseTest, MouseEventsCarryOneButtonFixedWheelStepsAndThePen) {
    ASSERT_NO_FATAL_FAILURE(ExpectReceived(GetParam().options, MouseSteps(GetParam().wheelStep)));
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
// A host started without options is expected to get steps of 40, and one that reports macOS steps
// of 20.
INSTANTIATE_TEST_SUITE_P(Hosts, CorranMouseTest,
                         ::testing::Values(HostKind{"Windows", {}, 40},
                                           HostKind{"macOS", {"--peer-info", R"({"osKind": "OS_KIND_MACOS"})"}, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vopa::e2e
