/*
 * Decides whether a flagged peer signal passes, looking up its pair first and its code second, so
 * a pair needs an authorised code just once.
 */
#include "connect/peer_authorization.h"

namespace vopa {

void PeerAuthorization::RemoveConnection(const Pair& pair) {
    connections_.erase(pair);
    storedCodes_.erase(pair);
}

bool PeerAuthorization::Admit(const Pair& pair, const std::string& authCode) {
    if (connections_.contains(pair)) return true;
    // Tested apart from the lookup, so an empty code fails even if AddCode was given one.
    if (authCode.empty() || !codes_.contains(authCode)) return false;
    connections_.insert(pair);
    return true;
}

void PeerAuthorization::StoreCode(const Pair& pair, const std::string& authCode) {
    if (!authCode.empty()) storedCodes_.emplace(pair, authCode);
}

std::string PeerAuthorization::StoredCode(const Pair& pair) const {
    const auto found = storedCodes_.find(pair);
    return found == storedCodes_.end() ? std::string() : found->second;
}

}  // namespace vopa
