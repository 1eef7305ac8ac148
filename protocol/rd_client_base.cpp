/*
 * Expands action bits into ordered directions; unknown bits are ignored, so 0x7 gives press,
 * release.
 */
#include "protocol/rd_client_base.h"

std::vector<bool> RDKeyDirections(uint32_t action) {
    std::vector<bool> directions;
    if (action & kRDKeyPress) directions.push_back(true);
    if (action & kRDKeyRelease) directions.push_back(false);
    return directions;
}
