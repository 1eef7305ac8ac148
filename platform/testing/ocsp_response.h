#pragma once

#include <optional>
#include <string>

#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa::platform::testing {

// An OCSP response about the certificate `leafPem` (a PEM file) that the CA
// (`caPem`, `caKeyPem`) signs as its own responder, made by `openssl ocsp`
// from a one-line CA index: good, or revoked. Written into `folder` as
// `name`, DER, for `openssl s_server -status_file`; its path, or nothing.
inline std::optional<std::string> MakeOcspResponse(const ScopedTempDir& folder, const std::string& name,
                                                   const std::string& caPem, const std::string& caKeyPem,
                                                   const std::string& leafPem, bool revoked) {
    const auto serial = RunProgram({"/usr/bin/openssl", "x509", "-in", leafPem, "-noout", "-serial"});
    const std::string prefix = "serial=";
    if (!serial || serial->exitCode != 0 || serial->output.rfind(prefix, 0) != 0) return std::nullopt;
    std::string number = serial->output.substr(prefix.size());
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    const std::string index = folder.WriteFile(
        name + ".index",
        std::string(revoked ? "R" : "V") + "\t491231235959Z\t" + (revoked ? "240101000000Z" : "") + "\t" + number +
            "\tunknown\t/CN=leaf\n");
    const std::string request = folder.Child(name + ".request");
    const std::string response = folder.Child(name);
    const auto asked = RunProgram({"/usr/bin/openssl", "ocsp", "-issuer", caPem, "-cert", leafPem, "-no_nonce",
                                   "-reqout", request});
    if (!asked || asked->exitCode != 0) return std::nullopt;
    const auto answered = RunProgram({"/usr/bin/openssl", "ocsp", "-index", index, "-rsigner", caPem, "-rkey",
                                      caKeyPem, "-CA", caPem, "-reqin", request, "-respout", response, "-ndays", "1"});
    if (!answered || answered->exitCode != 0) return std::nullopt;
    return response;
}

}  // namespace vopa::platform::testing
