/*
 * Turns input that does not come as plain key presses into what is sent to the remote computer.
 * Text from an input method or a password becomes a list of key codes, one per code point, and a
 * wheel turn becomes a list of flag words.
 */
#include "ui/display/typed_input.h"

#include <QVector>

#include <cstdlib>

namespace vopa {
namespace {

constexpr int kDeltaPerStep = 40;
constexpr uint32_t kWheel = 0x80;
constexpr uint32_t kWheelUp = 0x20;
constexpr uint32_t kWheelDown = 0x40;
constexpr uint32_t kWheelLeft = 0x100;
constexpr uint32_t kWheelRight = 0x200;

void AppendCodePoints(const QString& text, std::vector<int32_t>& taps) {
    for (const uint codePoint : text.toUcs4()) taps.push_back(static_cast<int32_t>(codePoint));
}

}  // namespace

std::vector<int32_t> InputMethodTaps(const QString& previousPreedit, const QString& preedit, const QString& commit) {
    // The count is taken after conversion to code points, since a surrogate pair is two QString
    // units but one character to erase.
    std::vector<int32_t> taps(previousPreedit.toUcs4().size(), kRemoteBackSpace);
    AppendCodePoints(preedit, taps);
    AppendCodePoints(commit, taps);
    return taps;
}

std::vector<int32_t> PasswordTaps(const std::string& password) {
    std::vector<int32_t> taps;
    AppendCodePoints(QString::fromStdString(password), taps);
    taps.push_back(kRemoteReturn);
    return taps;
}

std::vector<uint32_t> WheelFlagWords(int deltaX, int deltaY) {
    // Rounds up, so even a delta of 1 gives a step: 41 gives (41 + 39) / 40 = 2.
    int stepsX = (std::abs(deltaX) + kDeltaPerStep - 1) / kDeltaPerStep;
    int stepsY = (std::abs(deltaY) + kDeltaPerStep - 1) / kDeltaPerStep;
    std::vector<uint32_t> words;
    while (stepsX > 0 || stepsY > 0) {
        uint32_t word = kWheel;
        // The shorter axis runs out first and its count goes below zero, so each axis is tested
        // before its bit is set.
        if (stepsX > 0) word |= deltaX > 0 ? kWheelRight : kWheelLeft;
        if (stepsY > 0) word |= deltaY > 0 ? kWheelUp : kWheelDown;
        words.push_back(word);
        --stepsX;
        --stepsY;
    }
    return words;
}

}  // namespace vopa
