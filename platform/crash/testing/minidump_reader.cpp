/*
 * Loads a whole minidump into memory and decodes it into a Minidump. ReadMinidump checks the
 * header, walks the stream directory into a map from stream type to location, then looks up in
 * that map the streams it can decode. An absent stream is no error: its fields keep their
 * defaults. File contents are reached through DumpBytes, which compares each requested range with
 * the file size.
 */
#include "platform/crash/testing/minidump_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace vopa::platform::testing {
namespace {

namespace md = minidump;

// Owns the file's bytes. A read that would pass the end returns false and leaves the output as it
// was.
class DumpBytes {
public:
    explicit DumpBytes(std::string bytes) : bytes_(std::move(bytes)) {}

    template <typename T>
    bool Read(uint64_t offset, T& out) const {
        if (offset + sizeof(T) > bytes_.size()) return false;
        // Copied rather than cast, because a record may start at an offset that does not suit its
        // type's alignment.
        std::memcpy(&out, bytes_.data() + offset, sizeof(T));
        return true;
    }
    bool Slice(uint64_t offset, uint64_t size, std::string& out) const {
        if (offset + size > bytes_.size()) return false;
        out = bytes_.substr(offset, size);
        return true;
    }
    // A MINIDUMP_STRING as UTF-8 (the module paths are ASCII in tests).
    bool String(uint32_t rva, std::string& out) const {
        // The length counts bytes, not characters: "ab" is stored with length 4, and its units are
        // read at rva + 4 and rva + 6. Units from 0x80 up become '?'.
        uint32_t length = 0;
        if (!Read(rva, length) || rva + 4ull + length > bytes_.size()) return false;
        out.clear();
        for (uint32_t i = 0; i < length; i += 2) {
            uint16_t unit = 0;
            Read(rva + 4ull + i, unit);
            out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        }
        return true;
    }

private:
    std::string bytes_;
};

// High nibble first, so byte 0x0f becomes "0f".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xf]);
    }
    return text;
}

}  // namespace

std::optional<Minidump> ReadMinidump(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    const DumpBytes bytes(std::string(std::istreambuf_iterator<char>(file), {}));
    Minidump dump;
    if (!bytes.Read(0, dump.header) || dump.header.signature != md::kSignature) {
        error = "no MDMP header";
        return std::nullopt;
    }
    for (uint32_t i = 0; i < dump.header.numberOfStreams; ++i) {
        md::Directory entry{};
        if (!bytes.Read(dump.header.streamDirectoryRva + i * sizeof(md::Directory), entry)) {
            error = "stream directory cut short";
            return std::nullopt;
        }
        std::string contents;
        // The copy is thrown away; slicing serves to prove that the stream lies inside the file
        // before its location is recorded.
        if (!bytes.Slice(entry.location.rva, entry.location.dataSize, contents)) {
            error = "stream " + std::to_string(entry.streamType) + " lies outside the file";
            return std::nullopt;
        }
        // If a type occurs twice, the later entry replaces the earlier one.
        dump.streams[entry.streamType] = entry.location;
    }
    auto stream = [&](uint32_t type) -> const md::LocationDescriptor* {
        const auto found = dump.streams.find(type);
        return found == dump.streams.end() ? nullptr : &found->second;
    };

    if (const auto* info = stream(md::kSystemInfoStream)) bytes.Read(info->rva, dump.systemInfo);
    if (const auto* threads = stream(md::kThreadListStream)) {
        uint32_t count = 0;
        md::Thread thread{};
        // Accepts exactly one thread. Its record follows the 4-byte count, while the registers and
        // the stack bytes lie elsewhere in the file, at offsets the record gives.
        if (!bytes.Read(threads->rva, count) || count != 1 || !bytes.Read(threads->rva + 4, thread) ||
            !bytes.Read(thread.threadContext.rva, dump.context) ||
            !bytes.Slice(thread.stack.memory.rva, thread.stack.memory.dataSize, dump.stack)) {
            error = "bad thread list";
            return std::nullopt;
        }
        dump.threadId = thread.threadId;
        dump.stackStart = thread.stack.startOfMemoryRange;
    }
    if (const auto* exception = stream(md::kExceptionStream)) bytes.Read(exception->rva, dump.exception);
    if (const auto* modules = stream(md::kModuleListStream)) {
        uint32_t count = 0;
        bytes.Read(modules->rva, count);
        for (uint32_t i = 0; i < count; ++i) {
            md::Module record{};
            MinidumpModule module;
            std::string codeView;
            uint32_t signature = 0;
            // Records are packed after the 4-byte count, so record i starts at 4 + i *
            // sizeof(Module). The CodeView data must hold at least the 4 signature bytes copied
            // below.
            if (!bytes.Read(modules->rva + 4 + i * sizeof(md::Module), record) ||
                !bytes.String(record.moduleNameRva, module.name) ||
                !bytes.Slice(record.cvRecord.rva, record.cvRecord.dataSize, codeView) || codeView.size() < 4) {
                error = "bad module " + std::to_string(i);
                return std::nullopt;
            }
            std::memcpy(&signature, codeView.data(), 4);
            if (signature != md::kCodeViewElfSignature) {
                error = "module " + module.name + " has no BpEL record";
                return std::nullopt;
            }
            module.base = record.baseOfImage;
            module.size = record.sizeOfImage;
            // Everything after the signature is the build id: a 24-byte record gives 20 bytes, or
            // 40 hex digits, and a 4-byte record gives an empty string.
            module.buildIdHex = Hex(codeView.substr(4));
            dump.modules.push_back(module);
        }
    }
    // Kept as raw text, without parsing.
    if (const auto* maps = stream(md::kLinuxMapsStream)) bytes.Slice(maps->rva, maps->dataSize, dump.maps);
    return dump;
}

}  // namespace vopa::platform::testing
