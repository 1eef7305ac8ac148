/*
 * Gates, tags and forwards log calls, and passes tags down a tree of components. A call that meets
 * the level goes to the shared logger with the component's name and current tags; a hex dump is
 * split into lines that each take that same path. Parents hold their children through weak
 * pointers and so do not keep them alive. Mutexes are taken parent first, both in CreateChild and
 * when AddTags descends.
 */
#include "base/logging/log_component.h"

#include <algorithm>
#include <span>

#include "base/strings/hex.h"

namespace vopa {

LogComponent::LogComponent(std::string name, int32_t level, std::shared_ptr<Logger> logger)
    : name_(std::move(name)), level_(level), logger_(std::move(logger)) {}

LogTags LogComponent::tags() const {
    std::lock_guard lock(mutex_);
    return tags_;
}

void LogComponent::AddTags(const LogTags& tags) {
    std::lock_guard lock(mutex_);
    tags_.insert(tags_.end(), tags.begin(), tags.end());
    // One pass tags the live children and drops the expired ones; the locked pointer keeps a child
    // alive until its own AddTags has returned.
    std::erase_if(children_, [&](const std::weak_ptr<LogComponent>& weakChild) {
        const auto child = weakChild.lock();
        if (child) child->AddTags(tags);
        return !child;
    });
}

void LogComponent::AddTag(const std::pair<std::string, std::string>& tag) { AddTags({tag}); }

std::shared_ptr<LogComponent> LogComponent::CreateChild(const std::string& fullName, const LogTags& extraTags) {
    auto child = logger_->GetComponent(fullName);
    {
        // The tags are copied and the child registered under one lock, so a concurrent AddTags is
        // either already in the copy or finds the child in the list. With two separate locks its
        // tags could miss the child.
        std::lock_guard parentLock(mutex_);
        {
            std::lock_guard childLock(child->mutex_);
            child->tags_ = tags_;
        }
        // Children made one per report or connection die as fast as they come.
        std::erase_if(children_, [](const std::weak_ptr<LogComponent>& weakChild) { return weakChild.expired(); });
        children_.push_back(child);
    }
    child->AddTags(extraTags);
    return child;
}

std::shared_ptr<LogComponent> LogComponent::CreateSubComponent(const std::string& name, const LogTags& extraTags) {
    return CreateChild(name_ + "." + name, extraTags);
}

void LogComponent::Log(int32_t callLevel, const char* text) {
    if (!IsEnabled(callLevel)) return;
    std::lock_guard lock(mutex_);
    logger_->Log(name_, tags_, callLevel, text);
}

void LogComponent::LogHexDump(int32_t callLevel, const uint8_t* data, std::size_t length) {
    constexpr std::size_t kBytesPerLine = 16;
    const std::span<const uint8_t> bytes(data, length);
    for (std::size_t offset = 0; offset < length; offset += kBytesPerLine) {
        const auto line = bytes.subspan(offset, std::min(kBytesPerLine, length - offset));
        std::string characters;
        for (const uint8_t byte : line) {
            // A space, 0x20, lies outside the range and so shows as a dot too.
            const bool printable = byte >= 0x21 && byte <= 0x7E;
            characters.push_back(printable ? static_cast<char>(byte) : '.');
        }
        Log(callLevel, "{:05X} {} {}", offset, HexEncode(line, LetterCase::Upper, " "), characters);
    }
}

}  // namespace vopa
