/*
 * Runs the service as a Python child process and talks to it in text lines. The constructor reads
 * the port lines first, so that LineAt later meets only reports. LineAt stores each line in
 * events_, which WaitForEvent and NextReceived walk with separate cursors. Both turn their limit
 * into one deadline, so lines they skip do not prolong the wait.
 */
#include "connect/testing/fake_connect_service.h"

#include <algorithm>

#include "base/strings/hex.h"
#include "proto/testing/hex.h"

namespace vopa::testing {
namespace {

std::vector<std::string> CommandLine(const std::string& certs, const std::vector<FakeConnectService::Device>& devices,
                                     const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {
        VOPA_SYSTEM_PYTHON3, "-c",
        "import asyncio, sys; sys.path.insert(0, '" VOPA_PEERS_DIR "'); "
        "from fake_connect.__main__ import main; asyncio.run(main(sys.argv[1:]))",
        "--port", "0", "--cert-dir", certs, "--report-received"};
    for (const auto& device : devices) {
        arguments.push_back("--device");
        arguments.push_back(device.id + ":" + device.token +
                            (device.email.empty() ? "" : ":" + device.account + ":" + device.email));
    }
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

}  // namespace

// certs_ must stay declared before process_, because the command line needs the folder's path.
FakeConnectService::FakeConnectService(const std::vector<Device>& devices, const std::vector<std::string>& options)
    : process_(CommandLine(certs_.path(), devices, options)) {
    if (!process_.started()) return;
    if (const auto line = process_.ReadLine(std::chrono::seconds(20))) port_ = std::stoi(*line);
    // Without the option no second line is due, and reading one would swallow the first event or
    // wait for nothing.
    if (port_ == 0 || std::find(options.begin(), options.end(), "--auth-port") == options.end()) return;
    const std::string prefix = "auth_port ";
    if (const auto line = process_.ReadLine(std::chrono::seconds(10)); line && line->rfind(prefix, 0) == 0)
        authPort_ = std::stoi(line->substr(prefix.size()));
}

// A line already stored is returned even after the deadline; time matters only when more must be
// read. Running out of time or getting no line gives nullopt.
std::optional<std::string> FakeConnectService::LineAt(size_t index, std::chrono::steady_clock::time_point deadline) {
    while (index >= events_.size()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto line = process_.ReadLine(left);
        if (!line) return std::nullopt;
        events_.push_back(*line);
    }
    return events_[index];
}

bool FakeConnectService::WaitForEvent(const std::string& line, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (const auto next = LineAt(eventCursor_, deadline)) {
        // Skipped lines are used up for later waits: if A arrived before B, waiting for B and then
        // for A times out.
        ++eventCursor_;
        if (*next == line) return true;
    }
    return false;
}

std::optional<connect::ConnectClientMesg> FakeConnectService::NextReceived(
    const std::string& device, const std::function<bool(const connect::ConnectClientMesg&)>& accept,
    std::chrono::milliseconds limit) {
    // The closing space keeps device "d1" from matching lines of "d10".
    const std::string prefix = "received " + device + " ";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (const auto next = LineAt(receivedCursor_, deadline)) {
        // Also moves past messages of other devices and those accept turns down, so a later call
        // will not find them.
        ++receivedCursor_;
        if (next->rfind(prefix, 0) != 0) continue;
        connect::ConnectClientMesg message;
        if (message.ParseFromString(HexDecode(next->substr(prefix.size())).value_or(std::string())) && accept(message)) return message;
    }
    return std::nullopt;
}

void FakeConnectService::Write(const std::string& device, const std::string& bytes) {
    // Hex keeps line breaks and zero bytes from cutting the command short.
    process_.WriteLine("write " + device + " " + HexEncode(bytes, LetterCase::Lower));
}

void FakeConnectService::Send(const std::string& device, const std::vector<connect::ConnectServerMesg>& messages) {
    std::string bytes;
    for (const auto& message : messages) bytes += proto::testing::Framed(message.SerializeAsString());
    Write(device, bytes);
}

bool FakeConnectService::SetFault(const std::string& device, const std::string& fault) {
    const std::string command = "fault " + device + " " + fault;
    // The program repeats the command as an event once it has applied it. False means that the
    // write failed or the echo did not come within WaitForEvent's default limit.
    return process_.WriteLine(command) && WaitForEvent(command);
}

// Does not wait for the program to act; a test that depends on the effect has to watch for it.
void FakeConnectService::Close(const std::string& device) { process_.WriteLine("close " + device); }

void FakeConnectService::Corrupt(const std::string& device) { process_.WriteLine("corrupt " + device); }

void FakeConnectService::End(const std::string& device, const std::string& bytes) {
    // Bytes and ending travel in one command, where a Write and a Close would be two.
    process_.WriteLine("end " + device + " " + HexEncode(bytes, LetterCase::Lower));
}

}  // namespace vopa::testing
