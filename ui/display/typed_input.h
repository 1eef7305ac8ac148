#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace vopa {

// The remote key taps (each a press and a release) that input from outside
// the key path becomes: one per character, counted in code points, so that
// a character beyond the Basic Multilingual Plane is one key.

inline constexpr int32_t kRemoteBackSpace = 0x200FF08;
inline constexpr int32_t kRemoteReturn = 0x200FF0D;

// An input-method update typed on the remote computer: the previous preedit
// erased, the new preedit typed, then the committed text.
std::vector<int32_t> InputMethodTaps(const QString& previousPreedit, const QString& preedit, const QString& commit);

// A password (UTF-8) typed on the remote computer, then Return.
std::vector<int32_t> PasswordTaps(const std::string& password);

// The mouse flag words of one wheel turn: a step per 40 units of angle delta
// (begun), each word carrying at most one step of each axis.
std::vector<uint32_t> WheelFlagWords(int deltaX, int deltaY);

}  // namespace vopa
