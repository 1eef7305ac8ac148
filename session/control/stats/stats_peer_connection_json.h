#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vopa {

class LogComponent;

// One parsed peer-connection statistics report (a JSON array of entries with
// "type" and "id") and the questions the session and the overlay ask of it.
// Parsed once, then only read, so users share it without a lock.
class StatsPeerConnectionJSON {
public:
    // Pairs of member name and expected text; an entry matches when all hold.
    using StatsCriteria = std::set<std::pair<std::string, std::string>>;

    // A real report is some tens of KiB; a longer text is refused unparsed,
    // since its document would take about eight times its size.
    static constexpr size_t kMaxReportBytes = 1 << 20;

    explicit StatsPeerConnectionJSON(const std::shared_ptr<LogComponent>& parentLog);

    // False when the document is afterwards null, an empty array or an empty
    // object; a parse error or an oversized text is logged and leaves it null.
    bool Parse(const std::string& text);

    // Entries of the top-level array that match, in document order. Any other
    // top-level shape has no entries.
    std::vector<const nlohmann::json*> Find(const StatsCriteria& criteria) const;
    // A string member as it is, a number as decimal text ("%f" for floating
    // point), anything else or nothing as `fallback`.
    static std::string GetString(const nlohmann::json& entry, const std::string& member,
                                 const std::string& fallback = {});
    // One compact array of every match of each set, set after set.
    std::string DumpMatching(const std::vector<StatsCriteria>& criteriaSets) const;
    // The whole document, compact.
    std::string Dump() const;

    std::vector<std::string> GetInboundVideoTracks() const;
    std::string GetDecoderImplementation(const std::string& trackId) const;
    std::string GetOutboundForTrack(const std::string& trackId) const;
    std::string GetAudioChannels() const;
    std::string GetSelectedCandidatePairId() const;
    std::string GetLocalNetworkType() const;
    std::string GetLocalProtocol() const;
    // "Relay", "Direct NAT", "Direct" or "Unknown"; empty without a selected pair.
    std::string GetConnectionType() const;
    // "Local:{}, Remote: {}" with both candidates, their timestamps left out.
    std::string GetSelectedCandidates() const;

    const nlohmann::json& document() const { return document_; }

private:
    const nlohmann::json* First(const StatsCriteria& criteria) const;
    std::string FirstString(const StatsCriteria& criteria, const std::string& member) const;
    // The selected pair's local candidate, and its remote one when asked.
    const nlohmann::json* SelectedLocalCandidate(const nlohmann::json** remote = nullptr) const;

    nlohmann::json document_;
    const std::shared_ptr<LogComponent> log_;
};

using StatsPeerConnectionJSONPtr = std::shared_ptr<const StatsPeerConnectionJSON>;

}  // namespace vopa
