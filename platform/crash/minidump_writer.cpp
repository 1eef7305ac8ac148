/*
 * Writes a minidump of the running process from inside its own signal handler. The constructor
 * does the work that must not wait for a crash: it reserves memory and records the processor count
 * and kernel version. Write then reads the memory map, collects modules from it, and appends the
 * streams one after another through Output, which tracks the file offset. Data goes out before the
 * record that points to it, and the stream directory, reserved near the start, is filled in last.
 */
#include "platform/crash/minidump_writer.h"

#include <cpuid.h>
#include <elf.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/crash/minidump_format.h"

namespace vopa::platform {

namespace md = minidump;

namespace {

// These limits are fixed up front because nothing can be allocated during a crash. Modules beyond
// the capacity are left out of the dump.
constexpr size_t kMapsTextCapacity = 2 * 1024 * 1024;
constexpr size_t kRegionCapacity = 16384;
constexpr size_t kModuleCapacity = 2048;
constexpr size_t kMaxBuildIdBytes = 64;
// Must equal the number of AddStream calls in a complete Write: system info, thread list, memory
// list, exception, module list and maps. It sizes the directory both in the file and in Output.
constexpr uint32_t kStreamCount = 6;

// Moves text to the first character that is not a digit, so the caller can go on from there. Gives
// 0 when there is no digit at all.
uint32_t ParseNumber(const char*& text) {
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10 + static_cast<uint32_t>(*text++ - '0');
    return value;
}

// Decodes UTF-8 into UTF-16 code units, calling `sink` for each; invalid
// bytes become U+FFFD.
template <typename Sink>
void ForEachUtf16Unit(std::string_view text, Sink&& sink) {
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<uint8_t>(text[i]);
        // These defaults stand for an invalid sequence: one U+FFFD is emitted and decoding resumes
        // at the very next byte.
        uint32_t codePoint = 0xfffd;
        size_t length = 1;
        if (byte < 0x80) {
            codePoint = byte;
        } else {
            const size_t expected = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 0;
            if (expected && i + expected <= text.size()) {
                // Keeps the payload bits of the lead byte. For "é", bytes c3 a9, expected is 2 and
                // the mask 0x1f, leaving 3; the next byte makes it 3 << 6 | 0x29 = 0xe9.
                uint32_t value = byte & (0x7f >> expected);
                bool valid = true;
                for (size_t k = 1; k < expected; ++k) {
                    const auto next = static_cast<uint8_t>(text[i + k]);
                    if ((next & 0xc0) != 0x80) valid = false;
                    value = value << 6 | (next & 0x3f);
                }
                if (valid && value <= 0x10ffff) {
                    codePoint = value;
                    length = expected;
                }
            }
        }
        // Code points beyond 16 bits become a surrogate pair. U+1F600 leaves 0xf600 after the
        // subtraction, which gives 0xd83d and 0xde00.
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            sink(static_cast<uint16_t>(0xd800 | codePoint >> 10));
            sink(static_cast<uint16_t>(0xdc00 | (codePoint & 0x3ff)));
        } else {
            sink(static_cast<uint16_t>(codePoint));
        }
        i += length;
    }
}

// Counts with the same decoder that AppendString writes with, so the announced length matches the
// units written even for invalid input.
uint32_t Utf16Units(std::string_view text) {
    uint32_t units = 0;
    ForEachUtf16Unit(text, [&](uint16_t) { ++units; });
    return units;
}

}  // namespace

// What CollectModules learns about one mapped file and WriteModules later writes out. The path is
// a view, so the text behind it must stay unchanged between the two.
struct MinidumpWriter::ModuleEntry {
    uint64_t base;
    uint64_t size;
    std::string_view path;
    uint8_t buildId[kMaxBuildIdBytes];
    uint32_t buildIdSize;
};

// Sequential output that knows where it is, so that records can point at
// each other by offset (RVA).
class MinidumpWriter::Output {
public:
    explicit Output(int fd) : fd_(fd) {}

    uint32_t Position() const { return position_; }

    // Repeats after short writes and interrupted calls until everything is out. The position
    // advances only by bytes really written, and since it starts at 0, the descriptor must stand
    // at the start of the file.
    bool Append(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        while (size > 0) {
            // Straight to the kernel: a sanitizer's wrapper of write() would
            // check the stack copy against its own poisoned red zones.
            const long written = syscall(SYS_write, fd_, bytes, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            bytes += written;
            size -= static_cast<size_t>(written);
            position_ += static_cast<uint32_t>(written);
        }
        return true;
    }

    // pwrite leaves the file offset alone, so later appends still go to the end. A short write
    // counts as failure.
    bool PatchAt(uint32_t offset, const void* data, size_t size) {
        return syscall(SYS_pwrite64, fd_, data, size, static_cast<off_t>(offset)) == static_cast<long>(size);
    }

    // A MINIDUMP_STRING: its length in bytes, the UTF-16 units, a 0 unit.
    bool AppendString(std::string_view text, uint32_t& rva) {
        rva = position_;
        // The length leaves out the final 0 unit: "ab" announces 4 bytes but takes 4 + 4 + 2 = 10
        // in the file.
        const uint32_t bytes = Utf16Units(text) * 2;
        if (!Append(&bytes, sizeof(bytes))) return false;
        uint16_t chunk[256];
        size_t used = 0;
        bool ok = true;
        ForEachUtf16Unit(text, [&](uint16_t unit) {
            chunk[used++] = unit;
            if (used == 256) {
                ok = ok && Append(chunk, sizeof(chunk));
                // Flushing as soon as the chunk is full means there is always a free slot for the
                // final 0 below.
                used = 0;
            }
        });
        chunk[used++] = 0;
        return ok && Append(chunk, used * 2);
    }

    // Takes everything from rva to the current position as the stream, so it must be called right
    // after the stream's last byte is appended. There is no bounds check; kStreamCount has to
    // cover every call.
    void AddStream(uint32_t type, uint32_t rva) {
        directory_[streams_++] = {type, {position_ - rva, rva}};
    }

    bool WriteDirectory(uint32_t directoryRva) {
        return PatchAt(directoryRva, directory_, sizeof(md::Directory) * streams_);
    }

private:
    int fd_;
    uint32_t position_ = 0;
    md::Directory directory_[kStreamCount] = {};
    uint32_t streams_ = 0;
};

MinidumpWriter::MinidumpWriter() : maps_(kMapsTextCapacity, kRegionCapacity) {
    void* modules = mmap(nullptr, kModuleCapacity * sizeof(ModuleEntry), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Without this memory the writer still works, but modules_ stays null and the module list is
    // empty.
    if (modules != MAP_FAILED) {
        modules_ = static_cast<ModuleEntry*>(modules);
        moduleCapacity_ = kModuleCapacity;
    }
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, which becomes 1; a count of 300 becomes 255.
    processorCount_ = static_cast<uint8_t>(processors > 255 ? 255 : processors < 1 ? 1 : processors);
    utsname names{};
    if (uname(&names) == 0) {
        const char* release = names.release;
        // A release such as "6.8.0-45-generic" is read as 6, 8 and 0; the rest stays only in the
        // text form.
        kernelVersion_[0] = ParseNumber(release);
        if (*release == '.') ++release;
        kernelVersion_[1] = ParseNumber(release);
        if (*release == '.') ++release;
        kernelVersion_[2] = ParseNumber(release);
        snprintf(kernelText_, sizeof(kernelText_), "%s %s %s %s", names.sysname, names.release, names.version,
                 names.machine);
    }
}

MinidumpWriter::~MinidumpWriter() {
    if (modules_) munmap(modules_, moduleCapacity_ * sizeof(ModuleEntry));
}

bool MinidumpWriter::Write(int fd, const CrashSnapshot& crash) {
    // Everything below looks addresses up in this map, so it must be read first.
    maps_.Read();
    const size_t moduleCount = CollectModules();

    Output out(fd);
    md::Header header{md::kSignature, md::kVersion, kStreamCount, sizeof(md::Header), 0,
                      static_cast<uint32_t>(time(nullptr)), 0};
    // Reserves the directory's place with zeros. The header takes 32 bytes and six entries take
    // 72, so the first record lands at offset 104.
    md::Directory emptyDirectory[kStreamCount] = {};
    if (!out.Append(&header, sizeof(header)) || !out.Append(emptyDirectory, sizeof(emptyDirectory))) return false;

    bool ok = WriteSystemInfo(out) && WriteThreadAndException(out, crash) && WriteModules(out, moduleCount);
    if (ok) {
        const uint32_t mapsRva = out.Position();
        const std::string_view maps = maps_.Text();
        ok = out.Append(maps.data(), maps.size());
        out.AddStream(md::kLinuxMapsStream, mapsRva);
    }
    // The directory is written even after a failed step, so the streams finished before it can
    // still be found. The result is false all the same.
    return out.WriteDirectory(sizeof(md::Header)) && ok;
}

bool MinidumpWriter::WriteSystemInfo(Output& out) {
    uint32_t csdRva = 0;
    if (!out.AppendString(kernelText_, csdRva)) return false;

    md::SystemInfo info{};
    info.processorArchitecture = md::kArchitectureAmd64;
    info.numberOfProcessors = processorCount_;
    info.majorVersion = kernelVersion_[0];
    info.minorVersion = kernelVersion_[1];
    info.buildNumber = kernelVersion_[2];
    info.platformId = md::kPlatformLinux;
    info.csdVersionRva = csdRva;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        // CPUID returns the vendor text in the order ebx, edx, ecx, as in "Genu", "ineI", "ntel".
        info.vendorId[0] = ebx;
        info.vendorId[1] = edx;
        info.vendorId[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        info.versionInformation = eax;
        info.featureInformation = edx;
        // Bits 8 to 11 hold the base family: 0x000906ea gives level 6 and revision 0x06ea.
        info.processorLevel = static_cast<uint16_t>((eax >> 8) & 0xf);
        info.processorRevision = static_cast<uint16_t>(eax & 0xffff);
    }
    const uint32_t rva = out.Position();
    if (!out.Append(&info, sizeof(info))) return false;
    out.AddStream(md::kSystemInfoStream, rva);
    return true;
}

// Appends the registers and the stack first, then the thread list, memory list and exception
// streams that point to them. The thread and the exception share one copy of the registers.
bool MinidumpWriter::WriteThreadAndException(Output& out, const CrashSnapshot& crash) {
    md::ContextAmd64 context{};
    context.contextFlags = md::kContextFull;
    if (crash.context) {
        const greg_t* registers = crash.context->uc_mcontext.gregs;
        context.rax = registers[REG_RAX];
        context.rcx = registers[REG_RCX];
        context.rdx = registers[REG_RDX];
        context.rbx = registers[REG_RBX];
        context.rsp = registers[REG_RSP];
        context.rbp = registers[REG_RBP];
        context.rsi = registers[REG_RSI];
        context.rdi = registers[REG_RDI];
        context.r8 = registers[REG_R8];
        context.r9 = registers[REG_R9];
        context.r10 = registers[REG_R10];
        context.r11 = registers[REG_R11];
        context.r12 = registers[REG_R12];
        context.r13 = registers[REG_R13];
        context.r14 = registers[REG_R14];
        context.r15 = registers[REG_R15];
        context.rip = registers[REG_RIP];
        context.eFlags = static_cast<uint32_t>(registers[REG_EFL]);
        // Linux packs cs, gs and fs into this one slot, 16 bits each from the bottom up.
        const auto segments = static_cast<uint64_t>(registers[REG_CSGSFS]);
        context.segCs = static_cast<uint16_t>(segments);
        context.segGs = static_cast<uint16_t>(segments >> 16);
        context.segFs = static_cast<uint16_t>(segments >> 32);
        // The kernel may give no floating-point state, and the zeroed area then stays as it is.
        if (const auto* fpu = crash.context->uc_mcontext.fpregs) {
            static_assert(sizeof(*fpu) == sizeof(context.floatSave));
            memcpy(context.floatSave, fpu, sizeof(context.floatSave));
            context.mxCsr = fpu->mxcsr;
        }
    }
    const uint32_t contextRva = out.Position();
    if (!out.Append(&context, sizeof(context))) return false;

    // The stack from below the red zone up to the end of its mapping; when
    // the stack pointer stands in the guard page (an overflow), the stack
    // mapping just above it.
    md::MemoryDescriptor stack{};
    // Code may keep live data just below the stack pointer without moving it, so the copy starts
    // lower. The test avoids wrapping below 0.
    uint64_t start = context.rsp > kRedZone ? context.rsp - kRedZone : 0;
    const MappedRegion* region = maps_.Find(start);
    // The lowered start may fall into an unreadable page while the stack pointer itself is still
    // in the stack.
    if (!region || !region->readable) region = maps_.Find(context.rsp);
    if (region && !region->readable) region = maps_.Find(region->end);
    if (region && region->readable) {
        if (start < region->start) start = region->start;
        uint64_t end = region->end;
        // Cuts at the high end, which keeps the frames nearest to the crash.
        if (end - start > kMaxStackBytes) end = start + kMaxStackBytes;
        stack.startOfMemoryRange = start;
        stack.memory = {static_cast<uint32_t>(end - start), out.Position()};
        // The kernel reads the live stack here; if a page is gone, the call fails with an error
        // instead of raising a second fault.
        if (!out.Append(reinterpret_cast<const void*>(start), end - start)) return false;
    }

    const uint32_t threadListRva = out.Position();
    const uint32_t threadCount = 1;
    md::Thread thread{};
    thread.threadId = static_cast<uint32_t>(crash.threadId);
    thread.stack = stack;
    thread.threadContext = {sizeof(context), contextRva};
    if (!out.Append(&threadCount, sizeof(threadCount)) || !out.Append(&thread, sizeof(thread))) return false;
    out.AddStream(md::kThreadListStream, threadListRva);

    // Debuggers look memory up in the memory list, so the stack is listed there too.
    const uint32_t memoryListRva = out.Position();
    // With no stack found the list is still written, with a count of 0 and no descriptor after it.
    const uint32_t rangeCount = stack.memory.dataSize ? 1 : 0;
    if (!out.Append(&rangeCount, sizeof(rangeCount)) || !out.Append(&stack, sizeof(stack) * rangeCount)) return false;
    out.AddStream(md::kMemoryListStream, memoryListRva);

    md::ExceptionStream exception{};
    exception.threadId = thread.threadId;
    exception.exceptionRecord.exceptionCode = static_cast<uint32_t>(crash.signal);
    if (crash.info) {
        exception.exceptionRecord.exceptionFlags = static_cast<uint32_t>(crash.info->si_code);
        exception.exceptionRecord.exceptionAddress = reinterpret_cast<uint64_t>(crash.info->si_addr);
    }
    exception.threadContext = thread.threadContext;
    const uint32_t exceptionRva = out.Position();
    if (!out.Append(&exception, sizeof(exception))) return false;
    out.AddStream(md::kExceptionStream, exceptionRva);
    return true;
}

size_t MinidumpWriter::CollectModules() {
    size_t count = 0;
    if (!modules_) return 0;
    const MappedRegion* regions = maps_.begin();
    const size_t regionCount = maps_.size();
    for (size_t i = 0; i < regionCount && count < moduleCapacity_; ++i) {
        const MappedRegion& first = regions[i];
        // A module begins where a file is mapped from offset 0. Anonymous memory and names like
        // "[stack]" are passed over, as are the later segments of a file already taken.
        if (first.offset != 0 || first.path.empty() || first.path[0] != '/') continue;
        ModuleEntry& module = modules_[count];
        module.base = first.start;
        module.path = first.path;
        module.buildIdSize = 0;
        uint64_t end = first.end;
        // Extends the module over the directly following regions of the same file and stops at the
        // first region with another path.
        for (size_t k = i + 1; k < regionCount && regions[k].path == first.path; ++k) end = regions[k].end;
        module.size = end - first.start;

        // The GNU build id, read from the ELF notes of the loaded image.
        if (!maps_.IsReadable(module.base, sizeof(Elf64_Ehdr))) {
            ++count;
            continue;
        }
        const auto* elf = reinterpret_cast<const Elf64_Ehdr*>(module.base);
        // Readable but not a 64-bit ELF image, such as a mapped data file: count stays put and the
        // next candidate reuses the slot. Files whose headers cannot be read are listed, only
        // without a build id.
        if (memcmp(elf->e_ident, ELFMAG, SELFMAG) != 0 || elf->e_ident[EI_CLASS] != ELFCLASS64) continue;
        const uint64_t headers = module.base + elf->e_phoff;
        if (!maps_.IsReadable(headers, uint64_t{elf->e_phnum} * sizeof(Elf64_Phdr))) {
            ++count;
            continue;
        }
        const auto* programHeaders = reinterpret_cast<const Elf64_Phdr*>(headers);
        // The distance between the addresses in the file and those in memory. An image linked at 0
        // gets its base as bias; one linked and loaded at 0x400000 gets 0.
        uint64_t bias = module.base;
        for (uint16_t h = 0; h < elf->e_phnum; ++h) {
            if (programHeaders[h].p_type == PT_LOAD && programHeaders[h].p_offset == 0) {
                bias = module.base - (programHeaders[h].p_vaddr & ~uint64_t{0xfff});
                break;
            }
        }
        for (uint16_t h = 0; h < elf->e_phnum && module.buildIdSize == 0; ++h) {
            const Elf64_Phdr& note = programHeaders[h];
            if (note.p_type != PT_NOTE) continue;
            const uint64_t begin = bias + note.p_vaddr;
            if (!maps_.IsReadable(begin, note.p_memsz)) continue;
            uint64_t at = begin;
            // Each note is a 12-byte header, a name and a descriptor, both padded to 4 bytes. A
            // GNU note with a 20-byte id puts the next one at 12 + 4 + 20 = 36. A note that would
            // run past the segment ends the walk.
            while (at + sizeof(Elf64_Nhdr) <= begin + note.p_memsz) {
                const auto* entry = reinterpret_cast<const Elf64_Nhdr*>(at);
                const uint64_t name = at + sizeof(Elf64_Nhdr);
                const uint64_t descriptor = name + ((entry->n_namesz + 3) & ~3u);
                const uint64_t next = descriptor + ((entry->n_descsz + 3) & ~3u);
                if (next > begin + note.p_memsz) break;
                if (entry->n_type == NT_GNU_BUILD_ID && entry->n_namesz == 4 &&
                    memcmp(reinterpret_cast<const void*>(name), "GNU", 4) == 0) {
                    const uint32_t size = entry->n_descsz < kMaxBuildIdBytes ? entry->n_descsz : kMaxBuildIdBytes;
                    memcpy(module.buildId, reinterpret_cast<const void*>(descriptor), size);
                    module.buildIdSize = size;
                    break;
                }
                at = next;
            }
        }
        ++count;
    }
    return count;
}

bool MinidumpWriter::WriteModules(Output& out, size_t count) {
    // The names and CodeView records go first, so that the list can point at them.
    const uint32_t recordsStart = out.Position();
    for (size_t i = 0; i < count; ++i) {
        uint32_t nameRva = 0;
        if (!out.AppendString(modules_[i].path, nameRva)) return false;
        const uint32_t signature = md::kCodeViewElfSignature;
        if (!out.Append(&signature, sizeof(signature)) ||
            !out.Append(modules_[i].buildId, modules_[i].buildIdSize)) {
            return false;
        }
    }

    const uint32_t listRva = out.Position();
    const auto moduleCount = static_cast<uint32_t>(count);
    if (!out.Append(&moduleCount, sizeof(moduleCount))) return false;
    // Retraces the first pass instead of storing offsets, so both must agree on every size. For
    // the path "/a" with a 20-byte id, the name takes 4 + 3 * 2 = 10 bytes and the CodeView record
    // 24, so the next module's name starts 34 bytes on.
    uint32_t recordAt = recordsStart;
    for (size_t i = 0; i < count; ++i) {
        md::Module module{};
        module.baseOfImage = modules_[i].base;
        module.sizeOfImage = static_cast<uint32_t>(modules_[i].size);
        module.moduleNameRva = recordAt;
        recordAt += 4 + (Utf16Units(modules_[i].path) + 1) * 2;
        module.cvRecord = {4 + modules_[i].buildIdSize, recordAt};
        recordAt += module.cvRecord.dataSize;
        if (!out.Append(&module, sizeof(module))) return false;
    }
    out.AddStream(md::kModuleListStream, listRva);
    return true;
}

}  // namespace vopa::platform
