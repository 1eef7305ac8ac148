/*
 * Carries a computer's credentials from its record into a form and back, and keeps the "save
 * password" choice in the preferences. Load must be given a record, which Accept then writes to.
 */
#include "session/controller/credentials_prompt.h"

#include <utility>

#include "contacts/preferences.h"
#include "contacts/server_contact.h"

namespace vopa {
namespace {

constexpr char kShouldSaveCredential[] = "ShouldSaveCredential";

}  // namespace

CredentialsPrompt::Form CredentialsPrompt::Load(std::shared_ptr<ServerContact> record) {
    record_ = std::move(record);
    Form form;
    form.login = record_->GetFullUsername();
    form.password = record_->GetPassword();
    // Only a stored 1 ticks the box; with nothing stored the default differs from 1, so it starts
    // unticked.
    form.savePassword = preferences_.GetDword(kShouldSaveCredential, 0xFFFFFFFF) == 1;
    return form;
}

void CredentialsPrompt::Accept(const Form& form) {
    if (record_) {
        record_->SetFullUsername(form.login);
        if (form.savePassword) {
            record_->SetPassword(form.password);
        } else {
            record_->SetPasswordNonPersisted(form.password);
            // Clears a password stored earlier, which would otherwise remain in the record.
            record_->SetPassword("");
        }
    }
    preferences_.SetBool(kShouldSaveCredential, form.savePassword);
    cancelled_ = false;
}

void CredentialsPrompt::RequestScreenShare() {
    screenShareRequested = true;
    cancelled_ = false;
}

}  // namespace vopa
