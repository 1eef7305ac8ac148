#include "base/system/url_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/logging/log_level.h"
#include "base/testing/instance_capture.h"
#include "platform/file_system.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"

namespace vopa {
namespace {

using ::testing::HasSubstr;
using platform::testing::ReadWholeFile;
using platform::testing::RunProgram;
using platform::testing::ScopedEnvironment;
using platform::testing::ScopedTempDir;
using platform::testing::WaitFor;

// A user whose home holds spaces, with no desktop environment that would
// answer xdg-mime in its own way.
class RegisterUrlProtocolTest : public ::testing::Test {
protected:
    RegisterUrlProtocolTest() { std::filesystem::create_directories(home_); }

    std::string EntryPath(const std::string& scheme = "vopa") const {
        return home_ + "/.local/share/applications/" + UrlProtocolDesktopFileName(scheme);
    }

    // A program that writes its arguments, one a line after their count,
    // into the file "args".
    std::string MakeProgram(const std::string& relativePath) const {
        const std::string path = dir_.Child(relativePath);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        dir_.WriteFile(relativePath, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + dir_.Child("args") + "'\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    // Runs desktop-file-validate on the entry and fails the test with its
    // complaints.
    void ExpectValidEntry(const std::string& scheme = "vopa") const {
        const auto result = RunProgram({"desktop-file-validate", EntryPath(scheme)});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->exitCode, 0) << result->output;
        EXPECT_EQ(result->output, "");
    }

    static std::string Output(const std::vector<std::string>& command) {
        const auto result = RunProgram(command);
        return result && result->exitCode == 0 ? result->output : "(failed)";
    }

    const ScopedTempDir dir_;
    const std::string home_ = dir_.Child("home of a user");
    const ScopedEnvironment homeVariable_{"HOME", home_};
    const ScopedEnvironment dataHome_{"XDG_DATA_HOME", std::nullopt};
    const ScopedEnvironment configHome_{"XDG_CONFIG_HOME", std::nullopt};
    const ScopedEnvironment desktop_{"XDG_CURRENT_DESKTOP", std::nullopt};
    const ScopedEnvironment kde_{"KDE_FULL_SESSION", std::nullopt};
};

TEST_F(RegisterUrlProtocolTest, WritesAValidEntryThatXdgMimeNamesAsTheDefault) {
    // xdg-mime's own lookup cuts the Exec value at its first space and does
    // not unquote, so this program's path has none; the home folder has.
    const std::string program = MakeProgram("bin/vopa-client");
    ASSERT_TRUE(RegisterUrlProtocol("vopa", program));
    const std::string entry = ReadWholeFile(EntryPath());
    EXPECT_NE(entry.find("\nExec=" + program + " %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/vopa;\n"), std::string::npos) << entry;
    ExpectValidEntry();
    EXPECT_EQ(Output({"xdg-mime", "query", "default", "x-scheme-handler/vopa"}), "vopa-desktop-client-vopa.desktop\n");
}

TEST_F(RegisterUrlProtocolTest, AProgramPathWithSpacesAndQuotesReceivesTheLinkAsItsOneArgument) {
    const std::string program = MakeProgram(R"(Vopa Desktop/it's "odd" $HOME `x` \ ; & |/vopa client)");
    ASSERT_TRUE(RegisterUrlProtocol("vopa", program));
    ExpectValidEntry();
    // GLib reads desktop entries as the desktop environments do.
    EXPECT_THAT(Output({"gio", "mime", "x-scheme-handler/vopa"}), HasSubstr(": vopa-desktop-client-vopa.desktop\n"));
    const std::string link = "vopa://host/a%20b?protocol=2&x=$(id)";
    ASSERT_EQ(Output({"gio", "launch", EntryPath(), link}), "");
    const std::string expected = "1\n" + link + "\n";
    WaitFor([&] { return ReadWholeFile(dir_.Child("args")) == expected; });
    EXPECT_EQ(ReadWholeFile(dir_.Child("args")), expected);
}

TEST_F(RegisterUrlProtocolTest, RegisteringAgainLeavesTheSameState) {
    const std::string program = MakeProgram("bin/vopa-client");
    ASSERT_TRUE(RegisterUrlProtocol("vopa", program));
    const std::string entry = ReadWholeFile(EntryPath());
    const std::string defaults = ReadWholeFile(home_ + "/.config/mimeapps.list");
    ASSERT_TRUE(RegisterUrlProtocol("vopa", program));
    EXPECT_EQ(ReadWholeFile(EntryPath()), entry);
    EXPECT_EQ(ReadWholeFile(home_ + "/.config/mimeapps.list"), defaults);
}

TEST_F(RegisterUrlProtocolTest, APercentSignIsEscapedAsTheFormatAsks) {
    ASSERT_TRUE(RegisterUrlProtocol("vdz", dir_.Child("100% client")));
    ExpectValidEntry("vdz");
    EXPECT_NE(ReadWholeFile(EntryPath("vdz")).find("100%% client\" %u\n"), std::string::npos);
}

TEST_F(RegisterUrlProtocolTest, EachFailingStepIsOneErrorOnUrlprotoreg) {
    const std::string program = dir_.Child("Vopa Desktop/vopa client");
    const testing::InstanceCapture capture;
    // A scheme becomes part of a file name and a MIME type.
    EXPECT_FALSE(RegisterUrlProtocol("../vopa", program));
    EXPECT_FALSE(RegisterUrlProtocol("vopa", program + "\nX-Injected=1"));
    {
        // A regular file where the data folder belongs.
        dir_.WriteFile("home of a user/.local");
        EXPECT_FALSE(RegisterUrlProtocol("vopa", program));
        std::filesystem::remove(home_ + "/.local");
    }
    {
        const ScopedTempDir emptyBin;
        const ScopedEnvironment path("PATH", emptyBin.path());
        EXPECT_FALSE(RegisterUrlProtocol("vopa", program));
    }

    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 4u);
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.component, "urlprotoreg");
        EXPECT_EQ(entry.level, LogLevel::Error);
    }
    EXPECT_EQ(entries[0].text, "Invalid URL scheme: ../vopa");
    EXPECT_EQ(entries[1].text, "Program path cannot stand in a desktop entry: " + program + "\nX-Injected=1");
    EXPECT_EQ(entries[2].text, "Could not make the applications folder: " + home_ + "/.local/share/applications");
    EXPECT_EQ(entries[3].text, "xdg-mime default failed: start error 2, exit code -1");
    // The entry of the last try was written before xdg-mime was wanted.
    EXPECT_TRUE(platform::StatPath(EntryPath()));
}

}  // namespace
}  // namespace vopa
