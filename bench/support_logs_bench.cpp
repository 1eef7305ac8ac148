// Building the support text from three 16 KiB logs (agent, service, viewer):
// reading their tails and running every anonymising rule over the result.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "base/diagnostics/support_logs.h"
#include "base/logging/latest_log.h"
#include "bench/second_thread.h"
#include "platform/testing/scoped_temp_dir.h"

namespace {

// Log lines as the client writes them, with the personal data the rules look for.
std::string TypicalLog() {
    const std::string lines[] = {
        "2024-03-05 12:34:56.789 [4711:7388] INFO  rtc_sess{sessid=4711}: Connected to 10.1.2.3:35384\r\n",
        "2024-03-05 12:34:56.790 [4711:7388] DEBUG connect: Signed on as alice@example.org\r\n",
        "2024-03-05 12:34:56.791 [4711:7390] INFO  pc_server: Candidate fe80::1c2b:3a4d:5e6f:7a8b udp\r\n",
        "2024-03-05 12:34:56.792 [4711:7390] INFO  main: Computer 1a2b3c4d-5e6f-7a8b-9c0d-1e2f3a4b5c6d\r\n",
        "2024-03-05 12:34:56.793 [4711:7388] INFO  main: Config C:\\Users\\alice\\AppData\\Local\\Vopa\r\n",
        "2024-03-05 12:34:56.794 [4711:7388] INFO  rdc: Frame 1920x1080 decoded in 3 ms by ve_dec\r\n",
    };
    std::string text;
    for (std::size_t i = 0; text.size() < vopa::kLogTailBytes; ++i) text += lines[i % std::size(lines)];
    return text.substr(0, vopa::kLogTailBytes);
}

// One line without a single space, the worst case for backtracking engines.
std::string OneLongLine() { return std::string(vopa::kLogTailBytes - 2, 'a') + "\r\n"; }

void Run(benchmark::State& state, const std::string& content) {
    const vopa::platform::testing::ScopedTempDir dir;
    const vopa::SupportLogFolders folders{dir.Child("user"), dir.Child("service")};
    std::filesystem::create_directories(folders.user);
    std::filesystem::create_directories(folders.service);
    dir.WriteFile("user/Agent_2024_03_05.log", content);
    dir.WriteFile("user/Viewer_2024_03_05.log", content);
    dir.WriteFile("service/Service_2024_03_05.log", content);
    for (auto _ : state) benchmark::DoNotOptimize(vopa::CollectSupportLogs(folders, "alice"));
    state.SetBytesProcessed(state.iterations() * 3 * static_cast<int64_t>(content.size()));
}

void BM_CollectSupportLogsTypical(benchmark::State& state) { Run(state, TypicalLog()); }
BENCHMARK(BM_CollectSupportLogsTypical)->Unit(benchmark::kMillisecond);

void BM_CollectSupportLogsOneLongLine(benchmark::State& state) { Run(state, OneLongLine()); }
BENCHMARK(BM_CollectSupportLogsOneLongLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
