#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

namespace vopa {

// What this client has authorised for flagged peer signals: auth codes,
// (peer, connection) pairs, and the first code each pair came with. Pairs
// are kept as pairs, so ("ab", "c") and ("a", "bc") stay apart.
class PeerAuthorization {
public:
    using Pair = std::pair<std::string, std::string>;  // peer id, connection id

    void AddCode(const std::string& code) { codes_.insert(code); }
    void RemoveCode(const std::string& code) { codes_.erase(code); }
    void AddConnection(const Pair& pair) { connections_.insert(pair); }
    // Forgets the pair and the code stored for it.
    void RemoveConnection(const Pair& pair);

    // A flagged signal passes when its pair is authorised, or when it brings
    // an authorised code, which then authorises the pair.
    bool Admit(const Pair& pair, const std::string& authCode);
    // Keeps the first non-empty code of a pair.
    void StoreCode(const Pair& pair, const std::string& authCode);
    // Empty when none is stored.
    std::string StoredCode(const Pair& pair) const;

private:
    std::set<std::string> codes_;
    std::set<Pair> connections_;
    std::map<Pair, std::string> storedCodes_;
};

}  // namespace vopa
