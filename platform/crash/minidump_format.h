/*
 * Lays out the dump file's records byte for byte, so that the writer can copy a struct straight to
 * the file. A Header leads to an array of Directory entries, and each entry gives the type, size
 * and place of one stream. Streams refer to further data, such as stacks, contexts and names, by
 * file offset. Field order, widths and packing are the format itself and cannot be rearranged.
 */
#pragma once

// The records of a Microsoft minidump for AMD64, as debuggers (LLDB, the
// Breakpad and Crashpad processors) read them. All little-endian and packed.

#include <cstdint>

namespace vopa::platform::minidump {

// Stored little-endian, the bytes 4d 44 4d 50 read "MDMP" in the file.
constexpr uint32_t kSignature = 0x504d444d;  // "MDMP"
constexpr uint32_t kVersion = 0xa793;

enum StreamType : uint32_t {
    kThreadListStream = 3,
    kModuleListStream = 4,
    kMemoryListStream = 5,
    kExceptionStream = 6,
    kSystemInfoStream = 7,
    kLinuxMapsStream = 0x47670009,
};

constexpr uint16_t kArchitectureAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201;
constexpr uint32_t kContextAmd64 = 0x00100000;
// Comes to 0x0010000f: the low bits tell a debugger which register groups of ContextAmd64 are
// filled.
constexpr uint32_t kContextFull = kContextAmd64 | 0x1 | 0x2 | 0x4 | 0x8;  // control, integer, segments, floating point
constexpr uint32_t kCodeViewElfSignature = 0x4c457042;                   // "BpEL": GNU build id follows

#pragma pack(push, 1)

struct LocationDescriptor {
    uint32_t dataSize;
    // Offset from the start of the file, not a memory address.
    uint32_t rva;
};

// Ties a range of the process's memory to the place of its copy in the file.
struct MemoryDescriptor {
    uint64_t startOfMemoryRange;
    LocationDescriptor memory;
};

struct Header {
    uint32_t signature;
    uint32_t version;
    uint32_t numberOfStreams;
    uint32_t streamDirectoryRva;
    uint32_t checkSum;
    uint32_t timeDateStamp;
    uint64_t flags;
};

struct Directory {
    uint32_t streamType;
    LocationDescriptor location;
};

struct SystemInfo {
    uint16_t processorArchitecture;
    uint16_t processorLevel;
    uint16_t processorRevision;
    // One byte, so larger counts must be capped before they are stored.
    uint8_t numberOfProcessors;
    uint8_t productType;
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;
    uint32_t csdVersionRva;
    uint16_t suiteMask;
    uint16_t reserved2;
    uint32_t vendorId[3];
    uint32_t versionInformation;
    uint32_t featureInformation;
    uint32_t amdExtendedCpuFeatures;
};

struct Thread {
    uint32_t threadId;
    uint32_t suspendCount;
    uint32_t priorityClass;
    uint32_t priority;
    uint64_t teb;
    MemoryDescriptor stack;
    LocationDescriptor threadContext;
};

struct Uint128 {
    uint64_t low;
    uint64_t high;
};

struct ContextAmd64 {
    uint64_t p1Home, p2Home, p3Home, p4Home, p5Home, p6Home;
    uint32_t contextFlags;
    uint32_t mxCsr;
    uint16_t segCs, segDs, segEs, segFs, segGs, segSs;
    uint32_t eFlags;
    uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
    uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip;
    // Starts at byte 256 of the struct; the fields before it add up to exactly that.
    uint8_t floatSave[512];  // the FXSAVE area
    Uint128 vectorRegister[26];
    uint64_t vectorControl;
    uint64_t debugControl;
    uint64_t lastBranchToRip, lastBranchFromRip, lastExceptionToRip, lastExceptionFromRip;
};

struct FixedFileInfo {
    uint32_t words[13];
};

struct Module {
    uint64_t baseOfImage;
    uint32_t sizeOfImage;
    uint32_t checkSum;
    uint32_t timeDateStamp;
    uint32_t moduleNameRva;
    FixedFileInfo versionInfo;
    // Locates the signature and build id by which a debugger matches the module to its symbols.
    LocationDescriptor cvRecord;
    LocationDescriptor miscRecord;
    uint64_t reserved0;
    uint64_t reserved1;
};

struct Exception {
    uint32_t exceptionCode;
    uint32_t exceptionFlags;
    uint64_t exceptionRecord;
    uint64_t exceptionAddress;
    uint32_t numberParameters;
    uint32_t unusedAlignment;
    uint64_t exceptionInformation[15];
};

struct ExceptionStream {
    uint32_t threadId;
    uint32_t alignment;
    Exception exceptionRecord;
    LocationDescriptor threadContext;
};

#pragma pack(pop)

static_assert(sizeof(Header) == 32);
static_assert(sizeof(Directory) == 12);
static_assert(sizeof(SystemInfo) == 56);
static_assert(sizeof(Thread) == 48);
static_assert(sizeof(ContextAmd64) == 1232);
static_assert(sizeof(Module) == 108);
static_assert(sizeof(ExceptionStream) == 168);

}  // namespace vopa::platform::minidump
