/*
 * Feeds hand-written statistics reports to Parse and checks what the queries make of the resulting
 * document, ending with a report taken from two connected engines. Most tests go through Parsed,
 * which drops the result of Parse, so a text that failed to parse would show there as empty
 * answers; the tests of parsing itself call Parse and check what it returns. The logger writes
 * into a capture sink, so tests can count log lines as well as read them. Many cases follow ids
 * from the transport entry to the candidate pair and on to both candidates, or break that chain at
 * one link.
 */
#include "session/control/stats/stats_peer_connection_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/heap_bytes.h"
#include "session/control/testing/engine_stats_reports.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using json = nlohmann::json;

class StatsPeerConnectionJSONTest : public ::testing::Test {
protected:
    // Members are initialized before the constructor body runs, so the sink declared further down
    // already exists here.
    StatsPeerConnectionJSONTest() { logger->SetSinks({sink}); }

    StatsPeerConnectionJSON Parsed(const std::string& text) {
        StatsPeerConnectionJSON report(logger->GetComponent("session"));
        report.Parse(text);
        return report;
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
};

// A selected pair whose two candidates carry the given members.
std::string PairReport(const json& local, const json& remote) {
    // The caller's members are copied first and type and id are written over them, so no case can
    // break the links by accident: CP1 always finds L1 and R1.
    json localEntry = local;
    localEntry["type"] = "local-candidate";
    localEntry["id"] = "L1";
    json remoteEntry = remote;
    remoteEntry["type"] = "remote-candidate";
    remoteEntry["id"] = "R1";
    // CP0 comes first as a decoy. A query that took the first candidate pair instead of the one
    // the transport names would look for L0, which no entry carries.
    return json::array({{{"type", "transport"}, {"id", "T1"}, {"selectedCandidatePairId", "CP1"}},
                        {{"type", "candidate-pair"}, {"id", "CP0"}, {"localCandidateId", "L0"}},
                        {{"type", "candidate-pair"}, {"id", "CP1"}, {"localCandidateId", "L1"}, {"remoteCandidateId", "R1"}},
                        localEntry, remoteEntry})
        .dump();
}

TEST_F(StatsPeerConnectionJSONTest, ParseCountsOnlyDocumentsWithContent) {
    struct Case {
        const char* text;
        bool parsed;
    };
    // An empty array, an empty object and null are valid JSON but give false just like malformed
    // text, while a bare scalar such as 5 counts as content.
    for (const Case& c : {Case{"[]", false}, Case{"{}", false}, Case{"null", false}, Case{"[{\"type\":\"codec\"}]", true},
                          Case{"{\"a\":1}", true}, Case{"5", true}, Case{"[1,", false}, Case{"", false}}) {
        SCOPED_TRACE(c.text);
        StatsPeerConnectionJSON report(logger->GetComponent("session"));
        EXPECT_EQ(report.Parse(c.text), c.parsed);
    }
}

TEST_F(StatsPeerConnectionJSONTest, InvalidTextLogsAndAnswersNothing) {
    StatsPeerConnectionJSON report(logger->GetComponent("session"));
    // A good report goes in first, so the checks below also prove that a failed parse throws away
    // the earlier document: the pair id x must not be answered any more.
    ASSERT_TRUE(report.Parse("[{\"type\":\"transport\",\"selectedCandidatePairId\":\"x\"}]"));
    EXPECT_FALSE(report.Parse("[{\"type\":"));
    const auto entries = sink->entries();
    // One entry after two parses, so the successful one logs nothing.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].component, "stats_json");
    EXPECT_EQ(entries[0].level, LogLevel::Error);
    EXPECT_THAT(entries[0].text, HasSubstr("Could not parse json: [json.exception.parse_error"));
    EXPECT_TRUE(report.document().is_null());
    EXPECT_EQ(report.GetSelectedCandidatePairId(), "");
    EXPECT_TRUE(report.GetInboundVideoTracks().empty());
    EXPECT_EQ(report.GetConnectionType(), "");
    EXPECT_EQ(report.DumpMatching({{{"type", "codec"}}}), "[]");
}

TEST_F(StatsPeerConnectionJSONTest, RefusesTextNestedTooDeeply) {
    // The outer array and the object take two levels, so depth - 2 arrays are added: 62 for
    // nested(64), 63 for nested(65). The depth must be at least 2, as a negative count would turn
    // into a huge length. Member x holds a bracket, a brace and an escaped quote; if those two
    // openers counted, nested(64) would reach 66 levels and be refused, and a scan that ended the
    // string at the escaped quote would misread what follows.
    const auto nested = [](int depth) {
        return R"([{"type":"codec","x":"[{\"","y":)" + std::string(depth - 2, '[') + std::string(depth - 2, ']') +
               "}]";
    };
    StatsPeerConnectionJSON report(logger->GetComponent("session"));
    // Brackets inside strings do not count.
    EXPECT_TRUE(report.Parse(nested(64)));
    EXPECT_FALSE(report.Parse(nested(65)));
    // This text is also incomplete, yet the expected message is the one about depth and not a
    // syntax error.
    EXPECT_FALSE(report.Parse(std::string(100000, '[')));
    EXPECT_THAT(sink->texts(), ElementsAre("Could not parse json: nested more than 64 levels deep",
                                           "Could not parse json: nested more than 64 levels deep"));
}

TEST_F(StatsPeerConnectionJSONTest, AReportOverOneMebibyteIsDroppedUnparsedWithOneLine) {
    // "[0,0,...,0]" of an odd length.
    const auto zeros = [](size_t bytes) {
        // Commas fill the text, zeros overwrite the odd positions and brackets the two ends, so 5
        // bytes give [0,0]. An even length would end in a comma before the closing bracket, which
        // is not valid JSON.
        std::string text(bytes, ',');
        for (size_t i = 1; i < bytes; i += 2) text[i] = '0';
        text.front() = '[';
        text.back() = ']';
        return text;
    };
    StatsPeerConnectionJSON report(logger->GetComponent("session"));
    // Two brackets and two quotes make up the 4 bytes taken off, so this text is exactly
    // kMaxReportBytes long: the limit itself is still accepted.
    EXPECT_TRUE(report.Parse("[\"" + std::string(StatsPeerConnectionJSON::kMaxReportBytes - 4, 'x') + "\"]"));
    // 32 * 1048576 + 1 is 33554433, which is odd as zeros needs it and is the size that the log
    // line must name.
    const std::string huge = zeros((32 << 20) + 1);
    // Measured once the text exists, so its own 32 MiB do not count as growth. The 1 MiB of slack
    // below leaves room for small allocations such as the log line.
    const size_t before = testing::HeapBytesInUse();
    EXPECT_FALSE(report.Parse(huge));
    // Parsed, it would hold a document of about 256 MiB.
    EXPECT_LT(testing::HeapBytesInUse(), before + (1 << 20));
    // The document accepted by the first parse is gone as well, not just the new one refused.
    EXPECT_TRUE(report.document().is_null());
    EXPECT_THAT(sink->texts(), ElementsAre("Stats report of 33554433 bytes dropped: over 1048576 bytes"));
}

TEST(StatsPeerConnectionJSONGetStringTest, TextOfEachKindOfValue) {
    const json entry = json::parse(R"({"s":"text","u":2,"n":-7,"f":0.5,"b":true,"z":null,"a":[1],"o":{"x":1}})");
    struct Case {
        const char* member;
        std::string text;
    };
    // Strings come back unchanged and numbers as decimal text, fractions with six decimals.
    // Booleans, null and containers have no text form here and give the fallback, just as a
    // missing member does.
    for (const Case& c : {Case{"s", "text"}, Case{"u", "2"}, Case{"n", "-7"}, Case{"f", "0.500000"}, Case{"b", "dflt"},
                          Case{"z", "dflt"}, Case{"a", "dflt"}, Case{"o", "dflt"}, Case{"missing", "dflt"}}) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(StatsPeerConnectionJSON::GetString(entry, c.member, "dflt"), c.text);
    }
    // Neither an array nor a binary value has named members. The fallback must come back here too,
    // where a plain lookup by key in the json library would throw.
    EXPECT_EQ(StatsPeerConnectionJSON::GetString(json::array({1}), "s", "dflt"), "dflt");
    EXPECT_EQ(StatsPeerConnectionJSON::GetString(json::binary({1, 2}), "s", "dflt"), "dflt");
}

TEST_F(StatsPeerConnectionJSONTest, SelectedPairRules) {
    struct Case {
        json local;
        json remote;
        const char* networkType;
        const char* protocol;
        const char* connectionType;
    };
    // A relay on either side makes the connection a relay: the fourth case has it on the local
    // side, the fifth on the remote side. A relayProtocol goes before protocol, so the fourth case
    // answers TLS although protocol says udp, and in the seventh the unrecognized quic gives
    // Unknown without falling back to udp. The third and sixth show that a host on one side is not
    // enough for a direct connection.
    const Case cases[] = {
        {{{"candidateType", "host"}, {"networkType", "ethernet"}, {"protocol", "udp"}},
         {{"candidateType", "host"}}, "Ethernet", "UDP", "Direct"},
        {{{"candidateType", "host"}, {"networkType", "wifi"}, {"protocol", "tcp"}},
         {{"candidateType", "srflx"}}, "Wifi", "TCP", "Direct NAT"},
        {{{"candidateType", "prflx"}, {"networkType", "vpn"}, {"protocol", "sctp"}},
         {{"candidateType", "host"}}, "VPN", "Unknown", "Unknown"},
        {{{"candidateType", "relay"}, {"networkType", "cellular"}, {"relayProtocol", "tls"}, {"protocol", "udp"}},
         {{"candidateType", "srflx"}}, "Cellular", "Relay TCP-TLS", "Relay"},
        {{{"candidateType", "srflx"}, {"networkType", "bluetooth"}, {"relayProtocol", "tcp"}},
         {{"candidateType", "relay"}}, "Bluetooth", "Relay TCP", "Relay"},
        {{{"networkType", "wimax"}, {"relayProtocol", "udp"}}, {{"candidateType", "host"}}, "WiMAX", "Relay UDP",
         "Unknown"},
        {{{"networkType", "lan"}, {"relayProtocol", "quic"}, {"protocol", "udp"}}, json::object(), "Unknown",
         "Unknown", "Unknown"},
        {{{"relayProtocol", ""}}, {{"candidateType", "host"}}, "Unknown", "", "Unknown"},
    };
    for (const Case& c : cases) {
        // The local members name the failing case in the output, since all cases share the same
        // assertions.
        SCOPED_TRACE(c.local.dump());
        const auto report = Parsed(PairReport(c.local, c.remote));
        EXPECT_EQ(report.GetSelectedCandidatePairId(), "CP1");
        EXPECT_EQ(report.GetLocalNetworkType(), c.networkType);
        EXPECT_EQ(report.GetLocalProtocol(), c.protocol);
        EXPECT_EQ(report.GetConnectionType(), c.connectionType);
    }
}

TEST_F(StatsPeerConnectionJSONTest, SelectedCandidatesLeaveOutTheirTimestamps) {
    const auto report = Parsed(PairReport({{"timestamp", 17.5}, {"port", 5000}, {"address", "10.0.0.2"}},
                                          {{"timestamp", 18}, {"candidateType", "host"}}));
    // The match is exact, down to the space that follows "Remote:" but not "Local:". Members come
    // in alphabetical order because the json library keeps object keys sorted.
    EXPECT_EQ(report.GetSelectedCandidates(),
              R"(Local:{"address":"10.0.0.2","id":"L1","port":5000,"type":"local-candidate"}, )"
              R"(Remote: {"candidateType":"host","id":"R1","type":"remote-candidate"})");
}

TEST_F(StatsPeerConnectionJSONTest, BrokenChainAnswersEmpty) {
    // The transport names a pair that does not exist while a complete pair CP1 is present; the
    // queries must not fall back to that one.
    const std::string noPair = R"([{"type":"transport","selectedCandidatePairId":"nope"},
        {"type":"candidate-pair","id":"CP1","localCandidateId":"L1","remoteCandidateId":"R1"},
        {"type":"local-candidate","id":"L1","candidateType":"host"},
        {"type":"remote-candidate","id":"R1","candidateType":"host"}])";
    // Here the pair is found but its remote id R9 leads nowhere, so the answers that need both
    // candidates fail at the last link.
    const std::string noRemote = R"([{"type":"transport","selectedCandidatePairId":"CP1"},
        {"type":"candidate-pair","id":"CP1","localCandidateId":"L1","remoteCandidateId":"R9"},
        {"type":"local-candidate","id":"L1","candidateType":"host","protocol":"udp"}])";
    for (const std::string& text : {noPair, noRemote}) {
        const auto report = Parsed(text);
        EXPECT_EQ(report.GetConnectionType(), "");
        EXPECT_EQ(report.GetSelectedCandidates(), "");
    }
    EXPECT_EQ(Parsed(noPair).GetLocalNetworkType(), "");
    EXPECT_EQ(Parsed(noPair).GetLocalProtocol(), "");
    // Network type and protocol need only the local side.
    EXPECT_EQ(Parsed(noRemote).GetLocalProtocol(), "UDP");
}

TEST_F(StatsPeerConnectionJSONTest, TrackQueries) {
    const auto report = Parsed(R"([
        {"type":"inbound-rtp","id":"I1","kind":"video","trackIdentifier":"desktopvideo","decoderImplementation":"libvpx"},
        {"type":"inbound-rtp","id":"I2","kind":"video"},
        {"type":"inbound-rtp","id":"I3","kind":"audio","trackIdentifier":"desktopaudio","codecId":5},
        {"type":"codec","id":5,"channels":2},
        {"type":"media-source","id":"M1","trackIdentifier":"peervideo"},
        {"type":"outbound-rtp","id":"O1","mediaSourceId":"M1","encoderImplementation":"VopaVP8"}])");
    // I2 has no trackIdentifier and is still listed, as "unknown"; I3 is left out because its kind
    // is audio.
    EXPECT_THAT(report.GetInboundVideoTracks(), ElementsAre("desktopvideo", "unknown"));
    EXPECT_EQ(report.GetDecoderImplementation("desktopvideo"), "libvpx");
    EXPECT_EQ(report.GetDecoderImplementation("other"), "");
    // The track leads to media source M1, and M1 to the outbound entry whose mediaSourceId names
    // it. The track desktopvideo exists only as an inbound entry, so no media source starts the
    // chain.
    EXPECT_EQ(report.GetOutboundForTrack("peervideo"), "VopaVP8");
    EXPECT_EQ(report.GetOutboundForTrack("desktopvideo"), "");
    // The numeric codec id 5 matches the text "5".
    EXPECT_EQ(report.GetAudioChannels(), "2");
    // A codec that is found but gives no channel count answers "Unknown"; a codecId that matches
    // no entry, as in the next check, answers with empty text.
    EXPECT_EQ(Parsed(R"([{"type":"inbound-rtp","trackIdentifier":"desktopaudio","codecId":"C"},
                         {"type":"codec","id":"C"}])")
                  .GetAudioChannels(),
              "Unknown");
    EXPECT_EQ(Parsed(R"([{"type":"inbound-rtp","trackIdentifier":"desktopaudio","codecId":"C"}])").GetAudioChannels(),
              "");
}

TEST_F(StatsPeerConnectionJSONTest, DumpMatchingGroupsBySetInDocumentOrder) {
    const auto report = Parsed(R"([{"type":"codec","id":"c1"},{"type":"outbound-rtp","id":"o1"},
        {"type":"media-source","id":"m1"},{"type":"transport","id":"t"},{"type":"outbound-rtp","id":"o2"},
        {"type":"codec","id":"c2"}])");
    // The order of the sets decides first and the document's order only within a set: o1 and o2
    // lead although c1 opens the document.
    EXPECT_EQ(report.DumpMatching({{{"type", "outbound-rtp"}}, {{"type", "media-source"}}, {{"type", "codec"}}}),
              R"([{"id":"o1","type":"outbound-rtp"},{"id":"o2","type":"outbound-rtp"},)"
              R"({"id":"m1","type":"media-source"},{"id":"c1","type":"codec"},{"id":"c2","type":"codec"}])");
    // An entry in two sets comes twice; a set with an empty expectation also
    // takes entries without the member.
    EXPECT_EQ(report.DumpMatching({{{"id", "t"}}, {{"type", "transport"}, {"kind", ""}}}),
              R"([{"id":"t","type":"transport"},{"id":"t","type":"transport"}])");
    // No match still gives a valid JSON array and not empty text.
    EXPECT_EQ(report.DumpMatching({{{"type", "remote-candidate"}}}), "[]");
}

TEST_F(StatsPeerConnectionJSONTest, ObjectDocumentHasNoEntries) {
    // The object looks just like a transport entry, but the queries search only the elements of an
    // array. It is still kept as the document, so Dump returns it, with its keys sorted.
    const auto report = Parsed(R"({"type":"transport","selectedCandidatePairId":"x"})");
    EXPECT_EQ(report.GetSelectedCandidatePairId(), "");
    EXPECT_EQ(report.Dump(), R"({"selectedCandidatePairId":"x","type":"transport"})");
}

// Two engines connected over loopback report a direct host pair on UDP.
TEST_F(StatsPeerConnectionJSONTest, ReportOfTheEngine) {
    const auto& reports = testing::EngineStatsReports::Shared();
    // The reports are filled only after a successful connection, so the test stops here before
    // reading one that never came.
    ASSERT_EQ(reports.error, "");
    const std::string text = reports.caller.ToJSON().GetData();
    const auto report = Parsed(text);
    ASSERT_TRUE(report.document().is_array());
    EXPECT_FALSE(report.GetSelectedCandidatePairId().empty());
    EXPECT_EQ(report.GetConnectionType(), "Direct");
    EXPECT_EQ(report.GetLocalProtocol(), "UDP");
    // The type that the engine gives a loopback interface is left open; it only has to be present.
    EXPECT_FALSE(report.GetLocalNetworkType().empty());
    EXPECT_THAT(report.GetSelectedCandidates(), HasSubstr("\"address\":\"127.0.0.1\""));
    EXPECT_THAT(report.GetSelectedCandidates(), ::testing::Not(HasSubstr("timestamp")));
    // Compared as parsed values, so differences in key order or spacing between the two texts do
    // not matter.
    EXPECT_EQ(json::parse(report.Dump()), json::parse(text));
}

}  // namespace
}  // namespace vopa
