/*
 * Checks the order of the launch rules with a table of situations, then checks that the machine
 * count follows its index. Each row sets up a contact, an index and two callbacks, and Outcome
 * turns the decision into a word to compare with the expected one. Many rows make several rules
 * true at once, so swapping two rules in Decide shows up as a wrong word.
 */
#include "ui/shell/launch_decision.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contacts/contact_keys.h"
#include "contacts/machine_id_index.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"

namespace vopa {
namespace {

namespace keys = contact_keys;
using Open = LaunchDecision::Open;

// The sign-in states as plain numbers, the form in which Decide takes them.
constexpr int kSignedIn = 0;
constexpr int kSignedOut = 1;
constexpr int kSigningIn = 2;

// Another computer of the list, under the name "Office".
struct Neighbour {
    int32_t protocol;
    std::string machineId;
};

// One situation: the contact's own values, the answers of both callbacks and the other computers
// in the index. `status` is the connection status, where 0 means no session.
struct Case {
    const char* name;
    int32_t protocol;
    int signInState;
    bool rdpRunning;
    int32_t status;
    bool controllerFound;
    std::string machineId;
    std::vector<Neighbour> neighbours;
    // The action, with a launch split into asking first or not.
    std::string expected;
};

// Splits the launch case by NeedsConfirmation, so one string covers both the decision and the
// question that may precede it.
std::string Outcome(const LaunchDecision& decision, const std::shared_ptr<ServerContact>& contact, int signInState) {
    switch (decision.Decide(contact, signInState)) {
        case Open::kShowVncNotice:
            return "notice";
        case Open::kSignIn:
            return "sign in";
        case Open::kRaiseRdpClient:
            return "raise RDP client";
        case Open::kRaiseSessionWindows:
            return "raise windows";
        case Open::kNothing:
            return "nothing";
        case Open::kConfirmAndLaunch:
            return decision.NeedsConfirmation(*contact) ? "ask" : "launch";
    }
    // Reached only by a value outside the enum, as each enumerator returns above.
    return "?";
}

TEST(LaunchDecisionTest, TheFirstRuleThatAppliesDecides) {
    const int32_t rdp = protocol_type::kRdp;
    const int32_t vnc = protocol_type::kVnc;
    const int32_t corran = protocol_type::kCorran;
    // Rows come in pairs that differ in one fact. An RDP computer with status 2 gives "raise RDP
    // client" while its client runs and "nothing" when it does not, because the status rule is
    // then reached and no controller is found.
    const Case cases[] = {
        {"VNC while signed out", vnc, kSignedOut, false, 0, false, "", {}, "notice"},
        {"VNC with a session", vnc, kSignedIn, false, 3, true, "", {}, "notice"},
        {"VNC among machines of its name", vnc, kSignedIn, false, 0, false, "a", {{vnc, "b"}}, "notice"},
        {"direct Corran while signed out", corran, kSignedOut, false, 0, false, "", {}, "sign in"},
        {"RDP while signed out", rdp, kSignedOut, false, 0, false, "", {}, "sign in"},
        {"running RDP while signed out", rdp, kSignedOut, true, 2, false, "", {}, "sign in"},
        {"running RDP client", rdp, kSignedIn, true, 2, false, "", {}, "raise RDP client"},
        {"RDP without a client", rdp, kSignedIn, false, 0, false, "", {}, "launch"},
        {"RDP still marked as launching", rdp, kSignedIn, false, 2, false, "", {}, "nothing"},
        {"a live session", corran, kSignedIn, false, 3, true, "", {}, "raise windows"},
        {"a connecting session", corran, kSigningIn, false, 2, true, "", {}, "raise windows"},
        {"a status without a controller", corran, kSignedIn, false, 3, false, "", {}, "nothing"},
        {"a controller without a status", corran, kSignedIn, false, 0, true, "", {}, "launch"},
        {"while signing in", corran, kSigningIn, false, 0, false, "", {}, "launch"},
        {"two machines of the name", corran, kSignedIn, false, 0, false, "a1", {{corran, "b2"}}, "ask"},
        {"three machines of the name", rdp, kSignedIn, false, 0, false, "a1", {{rdp, "b2"}, {rdp, "c3"}}, "ask"},
        {"the name under other protocols", corran, kSignedIn, false, 0, false, "a1", {{rdp, "b2"}, {vnc, "c3"}}, "launch"},
        {"one machine twice", corran, kSignedIn, false, 0, false, "a1", {{corran, "a1"}}, "launch"},
        {"two without machine ids", corran, kSignedIn, false, 0, false, "", {{corran, ""}}, "launch"},
        {"unknown protocols fold together", 7, kSignedIn, false, 0, false, "a1", {{9, "b2"}}, "ask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made as one protocol and then overwritten, so a code without a type of its own, such as
        // 7, can be tested too.
        std::shared_ptr<ServerContact> contact = CreateServerContact(protocol_type::kCorran);
        contact->SetInt(keys::kProtocolTypeCode, c.protocol);
        contact->SetDisplayName("Office");
        contact->SetString(keys::kSorvelId, c.machineId);
        contact->SetInt(keys::kServerConnectionStatusNonPersisted, c.status);
        MachineIdIndex machines;
        // Brings codes to the form the index is searched with: 0 to 2 stay, all others become 3.
        // Thus 7 and 9 meet under 3, and the last row asks although the raw codes differ.
        const auto fold = [](int32_t protocol) { return protocol >= 0 && protocol <= 2 ? protocol : 3; };
        // The computer itself is in the index too, so one neighbour with another machine id makes
        // two. A neighbour with the same id "a1" adds no machine, and that row launches without
        // asking.
        machines.Add(contact->GetUniqueId(), "Office", c.machineId, fold(c.protocol));
        for (size_t i = 0; i < c.neighbours.size(); ++i) {
            // The made-up ids, "other0", "other1" and so on, keep the entries of one row apart.
            machines.Add("other" + std::to_string(i), "Office", c.neighbours[i].machineId,
                         fold(c.neighbours[i].protocol));
        }
        int rdpAsked = 0;
        // The callbacks capture by reference, so the decision must not outlive this pass of the
        // loop. They also check that they are handed the very contact and not a copy.
        const LaunchDecision decision({[&](const std::shared_ptr<ServerContact>& asked) {
                                           EXPECT_EQ(asked, contact);
                                           ++rdpAsked;
                                           return c.rdpRunning;
                                       },
                                       [&](const ServerContact& asked) {
                                           EXPECT_EQ(&asked, contact.get());
                                           return c.controllerFound;
                                       },
                                       &machines});
        EXPECT_EQ(Outcome(decision, contact, c.signInState), c.expected);
        // Only an RDP computer's client is looked for.
        if (c.protocol != rdp) EXPECT_EQ(rdpAsked, 0);
    }
}

// The decision keeps a pointer to the index, so entries added or removed later count without
// building it anew.
TEST(LaunchDecisionTest, TheMachineCountFollowsTheList) {
    MachineIdIndex machines;
    std::shared_ptr<ServerContact> contact = CreateServerContact(protocol_type::kCorran);
    contact->SetDisplayName("Office");
    contact->SetString(keys::kSorvelId, "a1");
    const LaunchDecision decision({[](const auto&) { return false; }, [](const auto&) { return false; }, &machines});
    // Nothing is in the index yet: the count comes from there and does not include the contact by
    // itself.
    EXPECT_EQ(decision.MachinesSharingTheName(*contact), 0u);
    machines.Add(contact->GetUniqueId(), "Office", "a1", protocol_type::kCorran);
    machines.Add("b", "Office", "b2", protocol_type::kCorran);
    EXPECT_EQ(decision.MachinesSharingTheName(*contact), 2u);
    // The same four values as in the matching Add. One machine is left, below the two that call
    // for a question.
    machines.Remove("b", "Office", "b2", protocol_type::kCorran);
    EXPECT_FALSE(decision.NeedsConfirmation(*contact));
}

}  // namespace
}  // namespace vopa
