#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Key paths are key names joined by "\" (the Windows separator, kept in
// this store's paths); the empty path is a hive's root key. Key and value
// names compare case-insensitively.
namespace vopa::platform {

// Windows' limits, which also keep every hive and each call on it small.
inline constexpr std::size_t kMaxKeyNameCharacters = 255;
inline constexpr std::size_t kMaxKeyDepth = 512;

// True when no name of the path is empty or longer than
// kMaxKeyNameCharacters (counted as UTF-8 characters) and the path has at
// most kMaxKeyDepth names (the empty path is valid).
bool IsValidKeyPath(std::string_view path);

// `parent` and `child` joined with "\"; either may be empty.
std::string JoinKeyPath(std::string_view parent, std::string_view child);

// The form under which names are compared: Unicode case folding of the
// UTF-8 text, so "SOFTWARE" and "Software" are one name.
std::string FoldRegistryName(std::string_view name);

// FoldRegistryName's result for a lookup, made on the stack for the ASCII
// names of ordinary length that nearly every lookup is for.
class FoldedName {
public:
    explicit FoldedName(std::string_view name);
    FoldedName(const FoldedName&) = delete;
    FoldedName& operator=(const FoldedName&) = delete;

    std::string_view view() const { return onStack_ ? std::string_view(buffer_.data(), size_) : std::string_view(long_); }

private:
    std::array<char, 256> buffer_;
    std::size_t size_ = 0;
    bool onStack_ = false;
    std::string long_;  // the rest
};

}  // namespace vopa::platform
