// Start-up time of the computer list: listing the folder, reading, parsing
// and upgrading every computer file, looking up each computer's secrets in
// secure storage, and indexing the computers; against the floor of any such
// list, listing the folder with readdir, reading each file with read() and
// parsing it with JsonCpp.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <json/reader.h>
#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/files/path.h"
#define VOPA_BENCH_COUNT_HEAP_BYTES
#include "bench/allocation_counter.h"
#include "bench/second_thread.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_list.h"
#include "contacts/testing/fake_preference_blobs.h"
#include "contacts/write_contact_file.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/temp_config_folders.h"

namespace {

namespace keys = vopa::contact_keys;

// `before` must be read just ahead of the benchmark loop. The growth since then covers all
// iterations; it is divided by `files` here and by the iteration count through kAvgIterations:
// 50000 allocations over 10 loads of 100 files report 50.
void ReportAllocations(benchmark::State& state, uint64_t before, int files) {
    state.counters["allocs/file"] = benchmark::Counter(
        static_cast<double>(vopa::bench::allocations - before) / files, benchmark::Counter::kAvgIterations);
}

// The heap of one load: what the loaded list keeps, and the most in use
// while loading, above what was in use before.
class HeapOfALoad {
public:
    HeapOfALoad() : before_(vopa::bench::heapBytes) { vopa::bench::ResetPeakHeapBytes(); }
    // Call this while the loaded data is still alive, otherwise its heap is already given back and
    // kept_ misses it.
    void Loaded() { kept_ = vopa::bench::heapBytes - before_; }
    void Report(benchmark::State& state) const {
        constexpr double kMiB = 1 << 20;
        // Plain counters are overwritten by each load, so the reported figures are those of the
        // last one, not an average.
        state.counters["kept_MiB"] = static_cast<double>(kept_) / kMiB;
        state.counters["peak_MiB"] = static_cast<double>(vopa::bench::peakHeapBytes - before_) / kMiB;
    }

private:
    const int64_t before_;
    int64_t kept_ = 0;
};

// `count` computers of all three protocols as users keep them: some reached
// through the cloud, a quarter with a stored password.
void WriteComputerFiles(const std::string& folder, int count) {
    // The moduli make values repeat across computers: with 1000 of them, "Office 0" to "Office
    // 199" each occur three times and the other names twice. Host names stay unique. Every
    // computer with a password also has a kSorvelId, since a multiple of 4 is even.
    for (int i = 0; i < count; ++i) {
        const auto contact = vopa::CreateServerContact(i % 3);
        contact->SetDisplayName("Office " + std::to_string(i % 400));
        contact->SetTcpHostName("host-" + std::to_string(i) + ".example");
        if (i % 2 == 0) contact->SetString(keys::kSorvelId, "9f3c0a61" + std::to_string(i % 300));
        contact->SetStringList(keys::kTags, {"site-" + std::to_string(i % 7)});
        if (i % 4 == 0) contact->SetPassword("password " + std::to_string(i));
        vopa::WriteContactFile(vopa::PathJoin(folder, contact->FileName()), contact->ToJson());
    }
}

void BM_LoadComputerFiles(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const vopa::platform::testing::TempConfigFolders config;
    const vopa::platform::testing::ScopedTempDir folder;
    WriteComputerFiles(folder.path(), count);
    vopa::testing::FakePreferenceBlobs preferences;
    // Read after the files are written, so that writing them does not count as loading.
    const uint64_t before = vopa::bench::allocations;
    for (auto _ : state) {
        // Declared ahead of the list so that its baseline excludes everything the list allocates.
        HeapOfALoad heap;
        vopa::ServerContactList list(preferences, [] { return std::string(); });
        list.SetFolder(folder.path());
        list.LoadContacts();
        // Guards the figures: a load that dropped files would look faster than it is.
        if (list.GetAllServerContacts().size() != static_cast<std::size_t>(count)) {
            state.SkipWithError("not every computer was loaded");
        }
        heap.Loaded();
        heap.Report(state);
    }
    ReportAllocations(state, before, count);
    state.SetItemsProcessed(state.iterations() * count);
}
// Two sizes show whether the cost per file stays level as the list grows.
BENCHMARK(BM_LoadComputerFiles)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

std::string ReadWithSystemCalls(const std::string& path) {
    std::string text;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return text;
    char buffer[16384];
    // Reads until end of file or an error, keeping what came before: a file of 20000 bytes takes
    // reads of 16384, 3616 and 0. A file that can't be opened gives an empty text, which fails to
    // parse and so shows up in the caller's count check.
    for (ssize_t got; (got = ::read(file, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    ::close(file);
    return text;
}

void BM_LoadComputerFilesFloor(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const vopa::platform::testing::TempConfigFolders config;
    const vopa::platform::testing::ScopedTempDir folder;
    WriteComputerFiles(folder.path(), count);
    const uint64_t before = vopa::bench::allocations;
    for (auto _ : state) {
        HeapOfALoad heap;
        // Lives inside the loop, like the list in BM_LoadComputerFiles, so each pass starts empty
        // and the time includes freeing the records.
        std::vector<Json::Value> records;
        DIR* listing = ::opendir(folder.path().c_str());
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            // Also skips the "." and ".." entries that readdir returns.
            if (!name.ends_with(".vopa")) continue;
            const std::string text = ReadWithSystemCalls(vopa::PathJoin(folder.path(), name));
            Json::Value record;
            Json::Reader reader;
            // The false turns off comment collection in JsonCpp. Moving the record avoids a second
            // copy of its tree, which would raise the floor.
            if (reader.parse(text.data(), text.data() + text.size(), record, false)) records.push_back(std::move(record));
        }
        ::closedir(listing);
        if (records.size() != static_cast<std::size_t>(count)) state.SkipWithError("not every file was parsed");
        // Measured while `records` still holds every parsed tree, so kept_MiB compares with that
        // of the real list.
        heap.Loaded();
        heap.Report(state);
    }
    ReportAllocations(state, before, count);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LoadComputerFilesFloor)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
