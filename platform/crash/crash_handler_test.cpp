/*
 * Crashes a separate helper program in several ways and checks what the crash handler leaves
 * behind, because a crash ends the process it happens in. RunHelper starts the helper and collects
 * its signal and printed output. The tests then compare three sources: the facts the helper
 * printed, the dump as parsed by ReadMinidump, and what nm and readelf say about the helper
 * binary. A small shell script stands in for the relaunch program and records its starts. The last
 * test hands the dump to LLDB.
 */
#include "platform/crash/crash_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/crash/testing/minidump_reader.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"

extern char** environ;

namespace vopa::platform {
namespace {

using testing::ReadWholeFile;
using testing::ScopedTempDir;

struct HelperRun {
    // Stays false when the helper could not be started or was killed at the timeout; the other
    // fields then mean nothing.
    bool ended = false;
    int signal = 0;  // the signal that ended it, 0 for a normal exit
    std::string output;
};

// Runs the crash helper with stdout into a file; kills it after `timeout`.
HelperRun RunHelper(const ScopedTempDir& folder, const std::string& how, const std::string& dumpPath,
                    const std::string& relaunch, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    // A file, unlike a pipe, cannot fill up and block the helper while nobody reads.
    const std::string out = folder.Child("helper.out");
    std::vector<std::string> args = {CRASH_HELPER_PATH, how, dumpPath, relaunch};
    std::vector<char*> argv;
    // These pointers lead into args, which must not change until the helper is started.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    HelperRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // With WNOHANG, 0 means the helper is still running, so the loop polls every 10 ms until it
    // ends or the deadline passes.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed helper so that no zombie is left.
            waitpid(pid, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.ended = true;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.output = ReadWholeFile(out);
    return run;
}

// Finds the number printed after a label at the start of a line. From "function 0x401a20" and the
// label "function" it gives 0x401a20; base 0 lets stoul take both the hexadecimal and the decimal
// form. Empty when no line matches.
std::optional<unsigned long> Printed(const std::string& output, const std::string& label) {
    const std::regex line("(^|\n)" + label + " (0x[0-9a-f]+|[0-9]+)");
    std::smatch match;
    if (!std::regex_search(output, match, line)) return std::nullopt;
    return std::stoul(match[2].str(), nullptr, 0);
}

std::vector<std::filesystem::path> DumpsIn(const std::string& folder) {
    std::vector<std::filesystem::path> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The folder also holds the helper's output and the relaunch script, so only the extension
        // tells dumps apart.
        if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
    }
    return dumps;
}

// A relaunch program that records each start with its arguments.
std::string WriteRelaunchStub(const ScopedTempDir& folder) {
    // Each start appends one line to a file beside the script, so two starts would show as two
    // lines.
    const std::string stub = folder.WriteFile("upload-stub.sh", "#!/bin/sh\necho \"$@\" >> \"$0.starts\"\n");
    chmod(stub.c_str(), 0700);
    return stub;
}

// The crashing process does not wait for the program it starts, so the record may appear after the
// helper has ended. This polls for up to 10 seconds and returns an empty string when nothing was
// started.
std::string WaitForStarts(const std::string& stub) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string starts;
    while (std::chrono::steady_clock::now() < deadline) {
        starts = ReadWholeFile(stub + ".starts");
        if (!starts.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A second start, if any, would come right after the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return ReadWholeFile(stub + ".starts");
}

// The size of `symbol` in the helper, from its symbol table.
std::optional<unsigned long> FunctionSize(const std::string& symbolPart) {
    const auto listed = testing::RunProgram({"nm", "-S", "-C", "--defined-only", CRASH_HELPER_PATH});
    if (!listed) return std::nullopt;
    std::istringstream lines(listed->output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(symbolPart) == std::string::npos) continue;
        std::istringstream fields(line);
        std::string address, size;
        // With -S, nm prints the address, then the size, both in hexadecimal. A line such as
        // "0000000000401a20 0000000000000015 T CrashByNullWrite()" gives 0x15, or 21 bytes. The
        // first line containing symbolPart decides.
        fields >> address >> size;
        return std::stoul(size, nullptr, 16);
    }
    return std::nullopt;
}

// Reads the id with an independent tool, to compare with the one the dump writer took from memory.
// Empty when readelf cannot run or reports no id.
std::string HelperBuildId() {
    const auto notes = testing::RunProgram({"readelf", "-n", CRASH_HELPER_PATH});
    if (!notes) return {};
    std::smatch match;
    static const std::regex buildId("Build ID: ([0-9a-f]+)");
    return std::regex_search(notes->output, match, buildId) ? match[1].str() : std::string();
}

struct CrashCase {
    // Passed to the helper as its first argument, and also the source of the test's name.
    const char* how;
    int signal;
    const char* function;  // the faulting function's name in the symbol table, or null
};

class CrashHandlerTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashHandlerTest, EndsByItsSignalWithOneCheckedDumpAndOneUploadStart) {
    const CrashCase& crash = GetParam();
    const ScopedTempDir folder;
    const std::string dumpPath = folder.Child("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0.dmp");
    const std::string stub = WriteRelaunchStub(folder);

    const HelperRun run = RunHelper(folder, crash.how, dumpPath, stub);
    ASSERT_TRUE(run.ended) << "the helper hung";
    EXPECT_EQ(run.signal, crash.signal) << run.output;
    // The handler may run while the heap is locked or damaged, so even one allocation is a
    // failure.
    EXPECT_EQ(Printed(run.output, "handler mallocs"), 0ul) << run.output;

    const auto dumps = DumpsIn(folder.path());
    ASSERT_EQ(dumps.size(), 1u);
    struct stat info {};
    ASSERT_EQ(stat(dumpPath.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string error;
    const auto dump = testing::ReadMinidump(dumpPath, error);
    ASSERT_TRUE(dump) << error;
    for (uint32_t stream : {minidump::kSystemInfoStream, minidump::kThreadListStream, minidump::kModuleListStream,
                            minidump::kExceptionStream, minidump::kLinuxMapsStream}) {
        EXPECT_TRUE(dump->streams.count(stream)) << "stream " << stream;
    }
    // The records are packed: copy their fields before comparing.
    const uint16_t architecture = dump->systemInfo.processorArchitecture;
    const uint32_t platform = dump->systemInfo.platformId;
    const long processors = dump->systemInfo.numberOfProcessors;
    const uint32_t exceptionCode = dump->exception.exceptionRecord.exceptionCode;
    const unsigned long exceptionThread = dump->exception.threadId;
    const unsigned long thread = dump->threadId;
    const uint64_t rsp = dump->context.rsp;
    const uint64_t rip = dump->context.rip;
    EXPECT_EQ(architecture, minidump::kArchitectureAmd64);
    EXPECT_EQ(platform, minidump::kPlatformLinux);
    // The dump stores the count in one byte, so the writer caps it at 255.
    EXPECT_EQ(processors, std::min<long>(255, sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(exceptionCode, static_cast<uint32_t>(crash.signal));
    EXPECT_EQ(exceptionThread, thread);
    if (std::string(crash.how) != "two-threads") {
        EXPECT_EQ(thread, Printed(run.output, "tid"));
    }

    // The stack covers the stack pointer (or, past an overflow, starts just above it).
    ASSERT_FALSE(dump->stack.empty());
    EXPECT_LE(dump->stack.size(), 256u * 1024);
    if (std::string(crash.how) == "overflow-on-worker") {
        // The subtraction is unsigned: a stack starting below rsp would wrap to a huge number and
        // fail. The check therefore demands a start from 0 to 16384 bytes above rsp.
        EXPECT_LE(dump->stackStart - rsp, 4096u * 4);
    } else {
        EXPECT_LE(dump->stackStart, rsp);
        EXPECT_GT(dump->stackStart + dump->stack.size(), rsp);
    }
    if (crash.function) {
        const auto start = Printed(run.output, "function");
        const auto size = FunctionSize(crash.function);
        ASSERT_TRUE(start && size) << run.output;
        // The instruction pointer must lie inside the function: at or after its start, and before
        // start plus size.
        EXPECT_GE(rip, *start);
        EXPECT_LT(rip, *start + *size);
    }

    // The memory map names files by their resolved path, so symbolic links must be resolved before
    // comparing.
    const std::string helperPath = std::filesystem::canonical(CRASH_HELPER_PATH).string();
    bool helperListed = false;
    for (const auto& module : dump->modules) {
        if (module.name != helperPath) continue;
        helperListed = true;
        EXPECT_EQ(module.buildIdHex, HelperBuildId());
        EXPECT_NE(dump->maps.find(helperPath), std::string::npos);
    }
    EXPECT_TRUE(helperListed);

    // Comparing the whole record also fails on a second start, which would add another line.
    EXPECT_EQ(WaitForStarts(stub), "--crashreport\n");
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashHandlerTest,
    ::testing::Values(CrashCase{"null-write", SIGSEGV, "CrashByNullWrite"}, CrashCase{"abort", SIGABRT, nullptr},
                      CrashCase{"trap", SIGILL, nullptr}, CrashCase{"divide", SIGFPE, "CrashByDivision"},
                      CrashCase{"bus", SIGBUS, "CrashByTruncatedMapping"},
                      CrashCase{"overflow-on-worker", SIGSEGV, "Recurse"},
                      CrashCase{"pure-virtual", SIGABRT, nullptr}, CrashCase{"two-threads", SIGSEGV, nullptr}),
    [](const ::testing::TestParamInfo<CrashCase>& info) {
        std::string name = info.param.how;
        // GoogleTest allows only letters, digits and underscores in these names, so "null-write"
        // becomes "null_write".
        for (char& c : name) {
            if (c == '-') c = '_';
        }
        return name;
    });

// Passes "-" where the parameterized test passes a script; the helper must still die by SIGSEGV
// and leave exactly one dump.
TEST(CrashHandlerUploadModeTest, WritesItsDumpAndStartsNoCopy) {
    const ScopedTempDir folder;
    const std::string dumpPath = folder.Child("upload.dmp");
    const HelperRun run = RunHelper(folder, "null-write", dumpPath, "-");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_EQ(DumpsIn(folder.path()).size(), 1u);
}

// The debugger finds the crashing function in our dump.
TEST(CrashHandlerLldbTest, BacktraceNamesTheCrashingFunction) {
    for (const CrashCase crash : {CrashCase{"null-write", SIGSEGV, "CrashByNullWrite"},
                                  CrashCase{"overflow-on-worker", SIGSEGV, "Recurse"}}) {
        const ScopedTempDir folder;
        const std::string dumpPath = folder.Child("lldb.dmp");
        ASSERT_TRUE(RunHelper(folder, crash.how, dumpPath, "-").ended);
        const auto backtrace =
            testing::RunProgram({"timeout", "30", "lldb", "-b", "-c", dumpPath, CRASH_HELPER_PATH, "-o", "bt"});
        ASSERT_TRUE(backtrace) << "lldb is missing";
        EXPECT_NE(backtrace->output.find(crash.function), std::string::npos) << backtrace->output;
    }
}

}  // namespace
}  // namespace vopa::platform
