/*
 * Loads /proc/self/maps as text into a buffer mapped in advance, parses it line by line into an
 * array of regions and answers address queries from that array. Read refills the text and then
 * calls Parse; Find and IsReadable scan what the last Read left behind. Region paths are views
 * into the text buffer, so a new Read invalidates the paths of the one before.
 */
#include "platform/crash/process_maps.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace vopa::platform {
namespace {

// Pages come straight from the kernel, not the heap. MAP_FAILED becomes null so that callers can
// simply test the pointer.
void* MapStorage(size_t bytes) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

// A cursor over one line of the maps text.
class LineReader {
public:
    LineReader(const char* begin, const char* end) : at_(begin), end_(end) {}

    // Stops at the first character that is not a lower-case hex digit and leaves it unread: "1a-"
    // gives 26 and leaves '-' for Expect. False when there was no digit.
    bool Hex(uint64_t& value) {
        SkipSpaces();
        value = 0;
        const char* start = at_;
        for (; at_ < end_; ++at_) {
            const char c = *at_;
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else break;
            value = value << 4 | static_cast<uint64_t>(digit);
        }
        return at_ > start;
    }
    bool Expect(char c) {
        if (at_ >= end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    std::string_view Field() {
        SkipSpaces();
        const char* start = at_;
        while (at_ < end_ && *at_ != ' ') ++at_;
        return {start, static_cast<size_t>(at_ - start)};
    }
    // Unlike Field, keeps spaces inside the text, since a path may contain them.
    std::string_view Rest() {
        SkipSpaces();
        return {at_, static_cast<size_t>(end_ - at_)};
    }

private:
    void SkipSpaces() {
        while (at_ < end_ && *at_ == ' ') ++at_;
    }

    const char* at_;
    const char* end_;
};

}  // namespace

ProcessMaps::ProcessMaps(size_t textCapacity, size_t regionCapacity) {
    text_ = static_cast<char*>(MapStorage(textCapacity));
    // Capacity stays 0 when the mapping failed.
    if (text_) textCapacity_ = textCapacity;
    regions_ = static_cast<MappedRegion*>(MapStorage(regionCapacity * sizeof(MappedRegion)));
    if (regions_) regionCapacity_ = regionCapacity;
}

ProcessMaps::~ProcessMaps() {
    if (text_) munmap(text_, textCapacity_);
    if (regions_) munmap(regions_, regionCapacity_ * sizeof(MappedRegion));
}

bool ProcessMaps::Read() {
    // Cleared before anything can fail, so a failed Read leaves an empty map, not stale regions.
    textLength_ = 0;
    regionCount_ = 0;
    if (!text_ || !regions_) return false;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One read may return only part of the text, so reading goes on until 0, an error or a full
    // buffer.
    while (textLength_ < textCapacity_) {
        const ssize_t got = read(fd, text_ + textLength_, textCapacity_ - textLength_);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        textLength_ += static_cast<size_t>(got);
    }
    close(fd);
    // A full buffer may end inside a line: keep the whole lines.
    if (textLength_ == textCapacity_) {
        while (textLength_ > 0 && text_[textLength_ - 1] != '\n') --textLength_;
    }
    Parse();
    return textLength_ > 0;
}

void ProcessMaps::Parse() {
    const char* line = text_;
    const char* const textEnd = text_ + textLength_;
    while (line < textEnd && regionCount_ < regionCapacity_) {
        const char* lineEnd = line;
        while (lineEnd < textEnd && *lineEnd != '\n') ++lineEnd;
        LineReader reader(line, lineEnd);
        MappedRegion region;
        if (reader.Hex(region.start) && reader.Expect('-') && reader.Hex(region.end)) {
            const std::string_view permissions = reader.Field();
            region.readable = !permissions.empty() && permissions[0] == 'r';
            reader.Hex(region.offset);
            reader.Field();  // device
            reader.Field();  // inode
            region.path = reader.Rest();
            // The array is raw mapped memory, so each element is constructed in place.
            new (&regions_[regionCount_++]) MappedRegion(region);
        }
        line = lineEnd + 1;
    }
}

const MappedRegion* ProcessMaps::Find(uint64_t address) const {
    for (const MappedRegion& region : *this) {
        if (address >= region.start && address < region.end) return &region;
    }
    return nullptr;
}

bool ProcessMaps::IsReadable(uint64_t address, uint64_t length) const {
    uint64_t at = address;
    const uint64_t end = address + length;
    // The sum wrapped past the top of the address space.
    if (end < address) return false;
    while (at < end) {
        const MappedRegion* region = Find(at);
        if (!region || !region->readable) return false;
        // Hops from region to region, so a range may span adjacent ones. With 0x1000-0x2000 and
        // 0x2000-0x3000 readable, address 0x1800 and length 0x1000 step to 0x2000, then 0x3000,
        // past the end 0x2800. A gap makes Find return null. Length 0 is true without a lookup.
        at = region->end;
    }
    return true;
}

}  // namespace vopa::platform
