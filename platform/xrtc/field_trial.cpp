#include <mutex>
#include <string>

#include "platform/xrtc/string.h"
#include "platform/xrtc/xrtc.h"
#include "system_wrappers/include/field_trial.h"

namespace vopa::platform::xrtc {
namespace {

// libwebrtc reads the text it was given for the life of the process.
std::mutex trialsMutex;
const std::string* trials = nullptr;

}  // namespace
}  // namespace vopa::platform::xrtc

extern "C" {

XRTC_ErrorOpaque* XRTC_FieldTrial_Set(const char* text) {
    using namespace vopa::platform::xrtc;
    if (!text) return Fail("no field trials");
    if (!webrtc::field_trial::FieldTrialsStringIsValid(text)) return Fail("malformed field trials");
    std::lock_guard lock(trialsMutex);
    if (trials) return Fail("field trials are already set");
    trials = new std::string(text);
    webrtc::field_trial::InitFieldTrialsFromString(trials->c_str());
    return nullptr;
}

}
