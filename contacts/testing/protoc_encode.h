#pragma once

#include <optional>
#include <string>

#include "base/testing/run_program.h"

namespace vopa::testing {

// The protocol compiler's own encoding of a message given in text form, for
// comparing our bytes with. `schema` is a file under contacts/proto/. Needs
// VOPA_PROTOC and VOPA_PROTO_ROOT from the build.
inline std::optional<std::string> ProtocEncode(const std::string& schema, const std::string& type,
                                               const std::string& text) {
    const auto result = RunProgram({VOPA_PROTOC, "--encode=" + type, std::string("-I") + VOPA_PROTO_ROOT,
                                    std::string(VOPA_PROTO_ROOT) + "/contacts/proto/" + schema},
                                   text);
    if (!result || result->exitCode != 0) return std::nullopt;
    return result->output;
}

}  // namespace vopa::testing
