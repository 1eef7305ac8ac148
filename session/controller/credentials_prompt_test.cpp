/*
 * Tests the prompt's logic without a dialog: the helper Prompt plays one round of load, show,
 * answer and close, and returns what Closed reported. The tests then look at the record and the
 * preferences, or load the form again to see what the next prompt would start with.
 */
#include "session/controller/credentials_prompt.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "base/testing/temp_settings_folders.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"

namespace vopa {
namespace {

class CredentialsPromptTest : public ::testing::Test {
protected:
    CredentialsPromptTest() {
        computer_->SetFullUsername("ada");
        computer_->SetPassword("stored");
        prompt_.Closed.connect([this](bool cancelled) { closed_ = cancelled; });
    }
    // One prompt as the dialog runs it: shown, answered, closed.
    std::optional<bool> Prompt(const std::function<void(CredentialsPrompt::Form&)>& answer) {
        // Emptied first, so that a round in which Closed never fires returns no value instead of
        // the previous round's.
        closed_.reset();
        CredentialsPrompt::Form form = prompt_.Load(computer_);
        prompt_.Shown();
        // A null answer stands for a user who closes the dialog without choosing anything.
        if (answer) answer(form);
        prompt_.OnClosed();
        return closed_;
    }

    testing::TempSettingsFolders folders_;
    Preferences preferences_;
    std::shared_ptr<ServerContact> computer_ = CreateServerContact(2);
    CredentialsPrompt prompt_{preferences_};
    std::optional<bool> closed_;
};

TEST_F(CredentialsPromptTest, UncheckedSaveKeepsThePasswordForThisSessionOnly) {
    EXPECT_EQ(Prompt([&](CredentialsPrompt::Form& form) {
                  form.password = "typed";
                  form.savePassword = false;
                  prompt_.Accept(form);
              }),
              false);
    // The stored password "stored" is gone as well: unticking the box removes it and does not just
    // skip saving the new one.
    EXPECT_EQ(computer_->GetPassword(), "");
    EXPECT_EQ(computer_->GetPasswordNonPersisted(), "typed");
    // The default of 7 is neither choice, so reading 0 proves that the unticked box was written
    // and not merely absent.
    EXPECT_EQ(preferences_.GetDword("ShouldSaveCredential", 7), 0u);
    EXPECT_FALSE(prompt_.Load(computer_).savePassword) << "the next prompt starts unchecked";
}

TEST_F(CredentialsPromptTest, CheckedSaveStoresThePassword) {
    Prompt([&](CredentialsPrompt::Form& form) {
        form.password = "typed";
        form.savePassword = true;
        prompt_.Accept(form);
    });
    EXPECT_EQ(computer_->GetPassword(), "typed");
    EXPECT_EQ(preferences_.GetDword("ShouldSaveCredential", 7), 1u);
    EXPECT_TRUE(prompt_.Load(computer_).savePassword);
}

TEST_F(CredentialsPromptTest, ADomainUserIsSplitAndShownBackTheSameWay) {
    Prompt([&](CredentialsPrompt::Form& form) {
        form.login = "LAB\\grace";
        prompt_.Accept(form);
    });
    // The login is split at the backslash into domain and user name, and Load joins them again.
    EXPECT_EQ(computer_->GetDomain(), "LAB");
    EXPECT_EQ(computer_->GetUsername(), "grace");
    EXPECT_EQ(prompt_.Load(computer_).login, "LAB\\grace");
}

TEST_F(CredentialsPromptTest, ScreenSharingIsNotACancelAndLeavesTheRecord) {
    // The answer leaves the form alone and never calls Accept, so the record keeps its user name
    // and password.
    EXPECT_EQ(Prompt([&](CredentialsPrompt::Form&) { prompt_.RequestScreenShare(); }), false);
    EXPECT_TRUE(prompt_.screenShareRequested);
    EXPECT_EQ(computer_->GetFullUsername(), "ada");
    EXPECT_EQ(computer_->GetPassword(), "stored");
}

// Alternates unanswered and answered rounds on one prompt object, since an outcome left over from
// an earlier round would only show in a later one.
TEST_F(CredentialsPromptTest, EveryPromptClosedWithoutAnAnswerIsACancel) {
    EXPECT_EQ(Prompt(nullptr), true) << "the first prompt";
    EXPECT_EQ(Prompt([&](CredentialsPrompt::Form& form) { prompt_.Accept(form); }), false);
    EXPECT_EQ(Prompt(nullptr), true) << "a later prompt after an OK";
    EXPECT_EQ(Prompt([&](CredentialsPrompt::Form&) { prompt_.RequestScreenShare(); }), false);
    EXPECT_EQ(Prompt(nullptr), true) << "a later prompt after screen sharing";
}

TEST_F(CredentialsPromptTest, ARecordWithoutAPasswordShowsNone) {
    computer_->SetPassword("");
    EXPECT_EQ(prompt_.Load(computer_).password, "");
}

}  // namespace
}  // namespace vopa
