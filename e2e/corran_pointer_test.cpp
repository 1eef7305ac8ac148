// Remote pointer images and the other partners of a shared host, as the
// test host sends them through its command port over a direct session.

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/streams/base64.h"
#include "e2e/corran_session_fixture.h"
#include "e2e/direct_session_fixture.h"
#include "protocol/multi_partner_control.h"

namespace vopa::e2e {
namespace {

using nlohmann::json;

// Checks how the client handles pointer images and selections, and how it tracks the partners of a
// shared session. Tests have the host send a message, then use a display probe as a barrier, and
// only afterwards read the callback lines, the log or the host's record. That barrier is what
// makes it possible to assert that nothing happened. Partner changes are gathered by PartnerWatch
// on the pump and read from the test thread, so its lines are kept under a mutex.
class CorranPointerTest : public CorranSessionTest<DirectSessionTest> {
protected:
    // Its assertions return only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    void StartAndWaitForDisplays() {
        logger_->SetLevelRules({Logger::LevelRule("rtc_proto.*", "debug")});
        ASSERT_NO_FATAL_FAILURE(StartCorran({}));
        ASSERT_FALSE(callbacks_.WaitFor("displays ").empty());
    }
    // The callback lines about pointers, from the `from`-th on.
    std::vector<std::string> PointerLines(size_t from = 0) {
        std::vector<std::string> lines;
        for (const std::string& line : callbacks_.lines())
            if (line.rfind("pointer ", 0) == 0) lines.push_back(line);
        // `from` is capped at the number of lines, so asking past the end gives an empty list
        // instead of an invalid iterator.
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())));
        return lines;
    }
    // The pointer ids the host was asked for.
    std::vector<std::string> Requests() {
        std::vector<std::string> ids;
        const json received = Host({{"cmd", "received"}});
        for (const json& message : received["messages"]) {
            // The defaults let messages of other kinds fall through: a missing field ends as null,
            // for which contains() is false. Requests without a pointer_id, such as those that
            // answer a display configuration, are skipped the same way.
            const json request = message.value("desktop_client", json::object()).value("pointer_updates_request", json());
            if (request.contains("pointer_id")) ids.push_back(request["pointer_id"]);
        }
        return ids;
    }
    // A host message and then a probe: the client has handled the first
    // once it answered the probe's displays.
    void SendAndSettle(const json& message) {
        Host({{"cmd", "send"}, {"message", message}});
        // The count must grow with each probe, because ProbeHost waits for a running total of
        // requests, two per configuration. The first call passes 2 and waits for the fourth; a
        // repeated number would be satisfied by old messages and wait for nothing.
        ProbeHost(++probes_);
    }
    int probes_ = 1;  // the first displays' answer
};

TEST_F(CorranPointerTest, AnUnseenPointerIsAskedForOnceAndSelectedOnItsImage) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDisplays());
    // Selects an id whose image the client has not seen. The image follows only after the client
    // asks for it, so "changed" is expected ahead of "selected".
    Host({{"cmd", "pointer"}, {"id", "arrow"}, {"width", 4}, {"height", 4}, {"scale", 150}, {"hotspot", {1, 2}},
          {"select", true}});
    ASSERT_FALSE(callbacks_.WaitFor("pointer selected arrow").empty());
    EXPECT_EQ(PointerLines(), (std::vector<std::string>{"pointer changed arrow 4x4 hotspot 1,2 scale 150%",
                                                        "pointer selected arrow"}));
    // Known now: selected again without asking.
    SendAndSettle({{"desktop_server", {{"pointer_update", {{"changed", {{"pointer_id", "arrow"}}}}}}}});
    // Skips the two lines checked above, leaving what the second selection caused.
    EXPECT_EQ(PointerLines(2), std::vector<std::string>{"pointer selected arrow"});
    // Covers the whole session, so a single entry shows that the second selection sent no request.
    EXPECT_EQ(Requests(), std::vector<std::string>{"arrow"});
    WaitForHostEvent("pointer_requested arrow sent");
}

TEST_F(CorranPointerTest, AnImageForAnotherIdIsSelectedWithoutAskingWhenThatIdComes) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDisplays());
    // With `image` the picture is sent unasked and nothing is selected yet. Hotspot and scale are
    // left out, and the callback is expected to show 0,0 and 100%.
    Host({{"cmd", "pointer"}, {"id", "hand"}, {"width", 2}, {"height", 3}, {"image", true}});
    ASSERT_FALSE(callbacks_.WaitFor("pointer changed hand").empty());
    SendAndSettle({{"desktop_server", {{"pointer_update", {{"changed", {{"pointer_id", "hand"}}}}}}}});
    EXPECT_EQ(PointerLines(), (std::vector<std::string>{"pointer changed hand 2x3 hotspot 0,0 scale 100%",
                                                        "pointer selected hand"}));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(CorranPointerTest, RefusedImagesAreLoggedAndScalesBroughtIntoRange) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDisplays());
    struct Case {
        json pointer;
        std::string line;
    };
    // 32x32 at four bytes a pixel needs 4096 bytes, so 4095 is one short, and a width of 4097 is
    // refused. The last two are logged but still delivered, with scale 50 raised to 100 and 900
    // lowered to 500.
    const Case cases[] = {
        {{{"id", "short"}, {"width", 32}, {"height", 32}, {"data", Base64Encode(std::string(4095, '\0'))}},
         "Bad image data"},
        {{{"id", "wide"}, {"width", 4097}, {"height", 1}, {"data", ""}}, "Bad image dims: 4097x1"},
        {{{"id", "format"}, {"width", 1}, {"height", 1}, {"format", 2}}, "Bad image format"},
        {{{"id", "small"}, {"width", 1}, {"height", 1}, {"scale", 50}}, "Bad scale factor: 50"},
        {{{"id", "large"}, {"width", 1}, {"height", 1}, {"scale", 900}}, "Bad scale factor: 900"},
    };
    for (const Case& c : cases) {
        json command = c.pointer;
        command["cmd"] = "pointer";
        command["image"] = true;
        Host(command);
    }
    // This is the test's first probe, hence 2. It must come before the log and the callbacks are
    // read, as Host() returning does not show that the client has handled the image.
    ProbeHost(2);
    for (const Case& c : cases) EXPECT_TRUE(sink_->HasText(c.line)) << c.line;
    // Exact equality also shows that the three refused images caused no pointer callback.
    EXPECT_EQ(PointerLines(), (std::vector<std::string>{"pointer changed small 1x1 hotspot 0,0 scale 100%",
                                                        "pointer changed large 1x1 hotspot 0,0 scale 500%"}));
}

// What the multi-partner observables told, on the pump, as lines.
class PartnerWatch {
public:
    explicit PartnerWatch(MultiPartnerControl& control) {
        Keep(control.ownPartnerId.changed.connect([this](const std::string& id) { Add("own " + id); }));
        Keep(control.partners.changed.connect([this](const MultiPartnerControl::PartnerMap& partners) {
            std::string line = "partners";
            for (const auto& [id, partner] : partners) {
                line += " " + id;
                // The map is announced again on later joins, so each id is connected just once; a
                // second connection would report every move twice.
                if (!watched_.insert(id).second) continue;
                Keep(partner->position.changed.connect([this, id = id](const MultiPartnerControl::Point& at) {
                    // Coordinates are cut to whole numbers to keep the lines easy to compare.
                    Add(id + " at " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
                }));
            }
            Add(line);
        }));
    }
    ~PartnerWatch() {
        std::vector<signals::connection> connections;
        {
            std::lock_guard lock(mutex_);
            // The connections are moved out so that the waiting below happens without the mutex. A
            // callback still running needs it in Add or Keep, and waiting for that callback with
            // the lock held would deadlock.
            connections.swap(connections_);
        }
        for (signals::connection& connection : connections) {
            connection.disconnect();
            // Disconnecting does not stop a callback already under way; waiting for it keeps it
            // from using the members after they are gone.
            connection.wait_until_idle();
        }
    }
    std::vector<std::string> lines() const {
        // Returns a copy made under the lock, since the pump may append at the same time.
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    void Add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    void Keep(signals::connection connection) {
        std::lock_guard lock(mutex_);
        connections_.push_back(std::move(connection));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<signals::connection> connections_;
    std::set<std::string> watched_;  // pump thread
};

json Joined(const std::vector<json>& partners) {
    return {{"multi_partner", {{"joined", {{"partners", partners}}}}}};
}
json Partner(const std::string& id, double red) {
    return {{"id", id}, {"name", "name of " + id}, {"color", {{"red", red}, {"green", 0}, {"blue", 1}, {"value_4", 0.5}}}};
}
json PartnerMouse(const std::string& id, double x, double y) {
    return {{"multi_partner",
             {{"input", {{"partner_id", id}, {"input", {{"mouse", {{"position", {{"x", x}, {"y", y}}}}}}}}}}}};
}

TEST_F(CorranPointerTest, PartnersAreToldOnlyOfChanges) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDisplays());
    const std::shared_ptr<MultiPartnerControl> control = client_->GetMultiPartnerControl();
    ASSERT_TRUE(control);
    // Connected before the first step, so no change is missed, and destroyed before `control`,
    // which is declared ahead of it.
    PartnerWatch watch(*control);
    struct Step {
        const char* name;
        json message;
        std::vector<std::string> told;
    };
    // Each step builds on the state left by those before it. A repeated own id or position is
    // silent, but a join message announces the partners even when it adds nobody. Leaving is
    // announced only for a partner that was present.
    const Step steps[] = {
        {"init", {{"multi_partner", {{"init", {{"id", "me"}}}}}}, {"own me"}},
        {"init again", {{"multi_partner", {{"init", {{"id", "me"}}}}}}, {}},
        {"two join", Joined({Partner("a", 1), Partner("b", 0)}), {"partners a b"}},
        {"nobody joins", {{"multi_partner", {{"joined", json::object()}}}}, {"partners a b"}},
        {"a joins again", Joined({Partner("a", 0)}), {"partners a b"}},
        {"a moves", PartnerMouse("a", 10, 20), {"a at 10,20"}},
        {"a stays", PartnerMouse("a", 10, 20), {}},
        {"a moves down", PartnerMouse("a", 10, 21), {"a at 10,21"}},
        {"unknown leaves", {{"multi_partner", {{"left", {{"partner_id", "c"}}}}}}, {}},
        {"b leaves", {{"multi_partner", {{"left", {{"partner_id", "b"}}}}}}, {"partners a"}},
    };
    size_t seen = 0;
    for (const Step& step : steps) {
        SendAndSettle(step.message);
        const std::vector<std::string> lines = watch.lines();
        // Compares just the lines added since the previous step, so an unexpected line is reported
        // under the step that caused it.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(seen), lines.end()), step.told)
            << step.name;
        seen = lines.size();
    }
    const auto a = control->partners.Get().at("a");
    // The first join gave "a" red 1 and the second red 0; the value stays 1.
    EXPECT_EQ(a->colour.red, 1.0) << "a known partner keeps its first record";
    EXPECT_EQ(a->colour.blue, 1.0);
    EXPECT_EQ(a->colour.alpha, 1.0);
    EXPECT_EQ(a->name.Get(), "name of a");
    EXPECT_EQ(control->ownPartnerId.Get(), "me");
}

}  // namespace
}  // namespace vopa::e2e
