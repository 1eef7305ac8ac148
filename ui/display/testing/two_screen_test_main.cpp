// The main of window tests that need two local screens side by side: Xvnc
// of their own with two RandR outputs, a left one of 1024x768 and a right
// one of 1280x1024 beside it (Xvfb's Xinerama puts its screens on top of
// each other), openbox on it, and a QApplication.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/private_x_server.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"
#include "ui/display/testing/openbox_test_run.h"

// Qt's D-Bus connection keeps buffers until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

bool ReadAll(int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(fd, bytes, size);
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

void Put16(std::string& out, uint16_t value) {
    const uint16_t big = htons(value);
    out.append(reinterpret_cast<const char*>(&big), 2);
}
void Put32(std::string& out, uint32_t value) {
    const uint32_t big = htonl(value);
    out.append(reinterpret_cast<const char*>(&big), 4);
}

// Xvnc makes an output per screen a viewer asks for: one RFB session on its
// socket, without authentication, asks for the two.
bool AskForTwoScreens(const std::string& socketPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    bool done = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    char version[12];
    uint8_t count = 0;
    done = done && ReadAll(fd, version, sizeof(version)) && write(fd, "RFB 003.008\n", 12) == 12 &&
           ReadAll(fd, &count, 1) && count > 0;
    std::vector<char> types(count);
    uint32_t result = 1;
    char serverInit[20];
    uint32_t nameLength = 0;
    done = done && ReadAll(fd, types.data(), count) && write(fd, "\x01", 1) == 1 && ReadAll(fd, &result, 4) &&
           result == 0 && write(fd, "\x01", 1) == 1 && ReadAll(fd, serverInit, sizeof(serverInit)) &&
           ReadAll(fd, &nameLength, 4);
    std::string name(done ? ntohl(nameLength) : 0, '\0');
    done = done && ReadAll(fd, name.data(), name.size());
    std::string request;
    // SetEncodings: ExtendedDesktopSize.
    request += std::string("\x02\x00", 2);
    Put16(request, 1);
    Put32(request, static_cast<uint32_t>(-308));
    // SetDesktopSize: 2304x1024 as two screens.
    request += std::string("\xfb\x00", 2);
    Put16(request, 2304);
    Put16(request, 1024);
    request += std::string("\x02\x00", 2);
    for (const auto& [id, x, width, height] : {std::tuple{1u, 0, 1024, 768}, std::tuple{2u, 1024, 1280, 1024}}) {
        Put32(request, id);
        Put16(request, static_cast<uint16_t>(x));
        Put16(request, 0);
        Put16(request, static_cast<uint16_t>(width));
        Put16(request, static_cast<uint16_t>(height));
        Put32(request, 0);
    }
    done = done && write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
    // Xvnc has made the outputs once xrandr lists both.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done && std::chrono::steady_clock::now() < deadline) {
        const auto answer = vopa::platform::testing::RunProgram({"xrandr", "--listmonitors"});
        if (answer && answer->output.find("Monitors: 2") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    close(fd);
    return done && std::chrono::steady_clock::now() < deadline;
}


}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The build lists the cases without starting a display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    vopa::platform::testing::ScopedTempDir folder;
    const std::string socketPath = folder.Child("rfb");
    vopa::platform::testing::PrivateXServer server(std::vector<std::string>{
        "Xvnc", "-geometry", "2304x1024", "-depth", "24", "-SecurityTypes", "None", "-rfbunixpath", socketPath,
        "-rfbport", "-1", "-nolisten", "tcp", "-noreset"});
    if (!server.ok()) {
        std::cerr << "Xvnc did not start (apt-get install tigervnc-standalone-server)\n";
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    if (!AskForTwoScreens(socketPath)) {
        std::cerr << "Xvnc did not make two screens\n";
        return 1;
    }
    return vopa::testing::RunTestsUnderOpenbox(argc, argv);
}
