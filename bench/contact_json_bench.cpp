// Cost of one computer file's text: printing a record's JSON value with our
// writer, and parsing the text back (what saving and loading a computer do
// besides the file system).

#include <benchmark/benchmark.h>

#include <json/value.h>

#include <string>

#include "base/strings/parse_json.h"
#include "bench/second_thread.h"
#include "contacts/styled_json_writer.h"

namespace {

// A computer as a user sets it up: the 48 members of a computer file with
// the usual mix of texts, numbers, flags and lists.
Json::Value TypicalRecord() {
    // The order of the assignments matters: the loops below derive values from the number of
    // members so far, so a member added early changes the later numbers and flags.
    Json::Value record(Json::objectValue);
    record["UniqueId"] = "0f8fad5b-d9cb-469f-a165-70867728950e";
    record["TypeCode"] = 1;
    // The escapes are UTF-8 for an en dash and a u with umlaut, so the record also exercises text
    // beyond ASCII.
    record["DisplayName"] = "Lab PC \xE2\x80\x93 B\xC3\xBCro 2";
    record["ConnectDisplayName"] = "lab-pc";
    record["TcpHostName"] = "lab-pc.example";
    record["TcpPort"] = 3389;
    record["OSVersion"] = "10.0.22631";
    record["SelectedDisplayId"] = "primary";
    record["MaxFrameRate"] = 29.97;
    // Each backslash has to be escaped in the JSON text, so this value covers the writer's and the
    // parser's escape handling.
    record["Icon"] = "C:\\Icons\\lab.png";
    record["SorvelId"] = "a1b2c3d4e5f6";
    record["KeyboardInputProfileId"] = "3d2c1b0a-1111-4222-8333-944445555666";
    record["ColorQuality"] = "444_8bit";
    record["VideoEncoderID"] = "av1";
    for (const char* name : {"RDGatewayUniqueId", "UsernameCode"}) record[name] = "";
    for (const char* name : {"SettingsUpgrade", "OSTypeCode", "ProtocolTypeCode", "ConnectionTypeCode",
                             "ColorDepthCode", "RdpPerformanceFlags", "AudioPlaybackCode", "ResolutionWidth",
                             "ResolutionHeight", "ServerStartInWindowType", "MaxTargetBitrateBPS",
                             "NumberOfVirtualMonitors"}) {
        // The right side is evaluated before the member is inserted. Sixteen members exist at the
        // start, so the values run from 16 * 37 = 592 to 27 * 37 = 999.
        record[name] = static_cast<int>(record.size()) * 37;
    }
    for (const char* name : {"WindowPerMonitor", "RdpConsoleSession", "RdpDisableBitmapCaching",
                             "RdpPrinterRedirection", "RdpDriveRedirection", "LockRemoteScren", "RdpDisableNLA",
                             "ClipboardRedirection", "KeyboardAutomaticLocaleDetection", "MatchScreenResolution",
                             "ChangeResolution", "RDPConnectionBarInFullscreen", "MouseCursorUpdates",
                             "UseInteractiveAuth", "UseVirtualMonitors", "UseStylusRemoting", "SupportsRtcV1",
                             "SupportsRtcV2"}) {
        // The size grows by one each time, so the flags alternate, beginning with true at 28
        // members.
        record[name] = record.size() % 2 == 0;
    }
    // Appending to a member that does not exist yet creates it as null and turns it into an array.
    record["MacAddresses"].append("00:1a:2b:3c:4d:5e");
    record["MacAddresses"].append("02:42:ac:11:00:02");
    record["Tags"].append("lab");
    return record;
}

void BM_WriteRecordText(benchmark::State& state) {
    const Json::Value record = TypicalRecord();
    const vopa::StyledJsonWriter writer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = writer.Write(record);
        // Sums the real output sizes, so the throughput is in bytes of JSON text.
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteRecordText);

void BM_ParseRecordText(benchmark::State& state) {
    // Parses exactly what the writer prints, prepared once outside the timed loop.
    const std::string text = vopa::StyledJsonWriter().Write(TypicalRecord());
    for (auto _ : state) {
        auto value = vopa::ParseJson(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseRecordText);

}  // namespace
