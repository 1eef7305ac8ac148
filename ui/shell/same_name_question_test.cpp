#include "ui/shell/same_name_question.h"

#include <gtest/gtest.h>

#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

std::unique_ptr<ServerContact> Computer(const std::string& name) {
    auto contact = CreateServerContact(protocol_type::kCorran);
    contact->SetDisplayName(name);
    contact->SetString(keys::kSorvelId, "a1b2-c3d4-e5f6-0718");
    contact->SetInt(keys::kOSTypeCode, os_type::kWindows);
    contact->SetString(keys::kOSVersion, "10.0");
    contact->SetUsername("ada");
    return contact;
}

TEST(SameNameQuestionTest, TheQuestionNamesTheMachineItsSystemAndUser) {
    EXPECT_EQ(SameNameQuestionText(2, *Computer("Office")).toStdString(),
              "You have 2 computers with the name \"Office\".\nThe computer you chose has,\n\n"
              "Machine ID:\t A1B2 C3D4 E5F6 0718\nOS:\t\t Windows (10.0)\nUsername:\t ada\n\n"
              "Are you sure you want to connect to this computer?");
    EXPECT_EQ(SameNameQuestionTitle(), "Different Computers With Same Name");
}

TEST(SameNameQuestionTest, PlaceMarksInANameStayAsTyped) {
    const std::string text = SameNameQuestionText(12, *Computer("50%3 %6 off")).toStdString();
    EXPECT_NE(text.find("You have 12 computers with the name \"50%3 %6 off\"."), std::string::npos) << text;
    EXPECT_NE(text.find("Machine ID:\t A1B2 C3D4 E5F6 0718\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vopa
