#include "platform/rtc/log_redaction.h"

#include <algorithm>
#include <string_view>

namespace vopa::platform {
namespace {

constexpr std::string_view kRedacted = "[redacted]";

struct Secret {
    std::string_view marker;
    // A fingerprint is the algorithm and the digest, to the line's end.
    bool toLineEnd;
};

constexpr Secret kSecrets[] = {
    {"pwd:", false},
    {"pwd=", false},
    {"fingerprint:", true},
};

void RedactAfter(std::string& line, const Secret& secret) {
    for (size_t found = line.find(secret.marker); found != std::string::npos;
         found = line.find(secret.marker, found + 1)) {
        const size_t start = line.find_first_not_of(' ', found + secret.marker.size());
        if (start == std::string::npos) return;
        const size_t end = secret.toLineEnd ? line.size() : std::min(line.find_first_of(" \"\r\n", start), line.size());
        if (end > start) line.replace(start, end - start, kRedacted);
    }
}

// libwebrtc's candidate text "Cand[...:username:password:network:cost:generation]";
// the address before may hold colons itself, so the password is counted from the end.
void RedactCandidatePasswords(std::string& line) {
    constexpr std::string_view kCandidate = "Cand[";
    constexpr int kFieldsAfterPassword = 3;
    for (size_t found = line.find(kCandidate); found != std::string::npos; found = line.find(kCandidate, found + 1)) {
        // An IPv6 address is bracketed too, but its bracket is followed by the port.
        size_t close = line.find(']', found);
        while (close != std::string::npos && close + 1 < line.size() && line[close + 1] == ':') {
            close = line.find(']', close + 1);
        }
        if (close == std::string::npos) return;
        size_t end = close;
        for (int field = 0; field < kFieldsAfterPassword && end != std::string::npos; ++field) {
            end = line.rfind(':', end - 1);
        }
        if (end == std::string::npos || end <= found) continue;
        const size_t start = line.rfind(':', end - 1);
        if (start == std::string::npos || start <= found) continue;
        line.replace(start + 1, end - start - 1, kRedacted);
    }
}

}  // namespace

std::string RedactSecrets(std::string line) {
    for (const Secret& secret : kSecrets) RedactAfter(line, secret);
    RedactCandidatePasswords(line);
    return line;
}

}  // namespace vopa::platform
