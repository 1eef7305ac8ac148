#pragma once

#include <QString>

#include <cstdint>

// What a key typed into a key list stands for: one character.
namespace vopa {

// The last character of `text`, upper-cased.
QString LastCharacterUpperCased(const QString& text);
// The code of the first character of `text` in lower case; 0 for no text.
uint32_t KeyCodeOfText(const QString& text);

}  // namespace vopa
