/*
 * Turns a list of account entries into JSON and back, and merges newly received tokens into it.
 * FromJson and ApplyTokens build entries through the SignedInAccount constructor, so ids come from
 * the token text and not from the stored "id". ApplyTokens looks old entries up by that id, which
 * is how a renewed token keeps its e-mail, names and last connect time. An empty e-mail marks a
 * token-only entry: ExtractWithEmail leaves those behind, and GetSubjectClaim reads the first of
 * them.
 */
#include "contacts/connect_tokens.h"

#include <json/writer.h>

#include <algorithm>
#include <optional>

#include "base/strings/parse_json.h"
#include "contacts/token_payload.h"

namespace vopa {
namespace {

// Texts of different length are unequal, and bytes outside A-Z must match exactly. Two empty texts
// are equal, which AddOrReplace depends on.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Numbers and booleans come back as their text (12 as "12"), a missing or null member as empty.
// Arrays and objects need the check, since asString throws on them.
std::string TextMember(const Json::Value& object, const char* name) {
    const Json::Value& member = object[name];
    return member.isConvertibleTo(Json::stringValue) ? member.asString() : std::string();
}

// Negative numbers, texts and missing members give a zero time. 1700000000123 becomes 1700000000
// seconds and 123000 microseconds.
TimeVal MillisecondsMember(const Json::Value& object, const char* name) {
    const Json::Value& member = object[name];
    if (!member.isUInt64()) return {};
    const uint64_t milliseconds = member.asUInt64();
    return TimeVal{static_cast<int64_t>(milliseconds / 1000), static_cast<int32_t>((milliseconds % 1000) * 1000)};
}

Json::UInt64 ToMilliseconds(const TimeVal& time) {
    // A negative time would wrap to a huge unsigned number.
    if (time.seconds < 0) return 0;
    return static_cast<Json::UInt64>(time.seconds) * 1000 + static_cast<Json::UInt64>(time.microseconds / 1000);
}

}  // namespace

std::string ConnectTokens::ToJson() const {
    // Made an array up front so that an empty list is written as [] and not as null, which
    // FromJson refuses.
    Json::Value root(Json::arrayValue);
    for (const auto& entry : entries_) {
        Json::Value object(Json::objectValue);
        object["id"] = entry.id;
        object["email"] = entry.email;
        object["token"] = entry.token;
        object["firstname"] = entry.firstname;
        object["lastname"] = entry.lastname;
        object["avatarurl"] = entry.avatarurl;
        object["lastconnect"] = ToMilliseconds(entry.lastconnect);
        object["teamname"] = entry.teamname;
        root.append(object);
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    // Bytes as they are: by default the writer decodes texts as UTF-8 without
    // checking, which turns invalid bytes (and a byte after them) into U+FFFD.
    builder["emitUTF8"] = true;
    return Json::writeString(builder, root);
}

bool ConnectTokens::FromJson(std::string_view text) {
    const std::optional<Json::Value> root = ParseJson(text, JsonSyntax::Relaxed);
    if (!root || !root->isArray()) return false;
    entries_.clear();
    for (const Json::Value& element : *root) {
        if (!element.isObject()) continue;
        entries_.emplace_back(TextMember(element, "email"), TextMember(element, "token"),
                              TextMember(element, "firstname"), TextMember(element, "lastname"),
                              TextMember(element, "avatarurl"), TextMember(element, "teamname"),
                              MillisecondsMember(element, "lastconnect"));
    }
    return true;
}

ConnectTokens ConnectTokens::ExtractWithEmail() {
    ConnectTokens extracted;
    std::vector<SignedInAccount> remaining;
    for (auto& entry : entries_) {
        (entry.email.empty() ? remaining : extracted.entries_).push_back(std::move(entry));
    }
    // What is left in entries_ was moved from, so the whole vector is replaced.
    entries_ = std::move(remaining);
    return extracted;
}

void ConnectTokens::AddOrReplace(const SignedInAccount& account) {
    for (auto& entry : entries_) {
        if (entry.token == account.token) {
            // Compared exactly, so an e-mail that differs only in case is stored too.
            if (!account.email.empty() && account.email != entry.email) entry.email = account.email;
            return;
        }
        // An account without e-mail matches an entry without one here and hands it its token.
        if (EqualIgnoringAsciiCase(entry.email, account.email)) {
            entry.token = account.token;
            return;
        }
    }
    entries_.push_back(account);
}

std::vector<std::string> ConnectTokens::CollectEmails() const {
    std::vector<std::string> emails;
    for (const auto& entry : entries_) {
        if (!entry.email.empty()) emails.push_back(entry.email);
    }
    return emails;
}

// The result follows the order of `tokens`; old entries whose id none of them has are dropped, so
// an empty list clears everything.
void ConnectTokens::ApplyTokens(const std::vector<std::string>& tokens) {
    std::vector<SignedInAccount> fresh;
    for (const auto& token : tokens) {
        if (token.empty()) continue;
        const std::string id = SignedInAccountId(token);
        const auto old = std::find_if(entries_.begin(), entries_.end(),
                                      [&](const SignedInAccount& entry) { return entry.id == id; });
        if (old == entries_.end()) {
            fresh.emplace_back(std::string(), token, std::string(), std::string(), std::string(), std::string(),
                               TimeVal{});
        } else {
            // Copied rather than moved, because a second token with the same id finds this old
            // entry again.
            fresh.emplace_back(old->email, token, old->firstname, old->lastname, old->avatarurl, old->teamname,
                               old->lastconnect);
        }
    }
    entries_ = std::move(fresh);
}

std::string ConnectTokens::GetSubjectClaim() const {
    for (const auto& entry : entries_) {
        if (entry.email.empty()) return TokenClaim(DecodeTokenPayload(entry.token), "sub");
    }
    return {};
}

}  // namespace vopa
