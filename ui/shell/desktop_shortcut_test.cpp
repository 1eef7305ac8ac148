/*
 * Writes real shortcuts into temporary folders and reads them back, checking the text, the file
 * name, the mode bits and each kind of refusal. The first test also needs the
 * desktop-file-validate program.
 */
#include "ui/shell/desktop_shortcut.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using platform::testing::ScopedTempDir;

// Gives an empty string for a file that cannot be opened.
std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DesktopShortcutTest, AnAwkwardNameMakesAValidExecutableEntry) {
    const ScopedTempDir folder;
    // A quote, a dollar sign and a backslash at once. The file name turns the quotes and the
    // backslash into underscores, while the Name value keeps the quotes and doubles the backslash.
    const std::string name = "Bob's \"Office\" $HOME\\x";
    ASSERT_EQ(WriteDesktopShortcut(folder.path(), name, "/opt/Vopa Desktop/vopa-client", "/data/Servers/a b.vopa"),
              ShortcutResult::kWritten);
    const std::string path = folder.Child("Bob's _Office_ $HOME_x.desktop");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(Read(path),
              "[Desktop Entry]\nType=Application\nName=Bob's \"Office\" $HOME\\\\x\n"
              "Exec=\"/opt/Vopa Desktop/vopa-client\" \"/data/Servers/a b.vopa\"\n");
    const auto valid = platform::testing::RunProgram({"desktop-file-validate", path});
    ASSERT_TRUE(valid) << "desktop-file-validate (desktop-file-utils)";
    EXPECT_EQ(valid->exitCode, 0) << valid->output;
    EXPECT_EQ(valid->output, "");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The lower nine mode bits: all rights for the owner, read and execute for the rest.
    EXPECT_EQ(status.st_mode & 0777, 0755u);
}

TEST(DesktopShortcutTest, ANameThatClimbsOutStaysInTheFolder) {
    const ScopedTempDir folder;
    ASSERT_EQ(WriteDesktopShortcut(folder.path(), "../../.config/autostart/x",
                                   "/usr/bin/vopa-client", "/data/x.vopa"),
              ShortcutResult::kWritten);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename());
    }
    // The seven characters before "config" and the two later slashes each become an underscore, so
    // one plain file results.
    EXPECT_EQ(names, std::vector<std::string>{"_______config_autostart_x.desktop"});
}

TEST(DesktopShortcutTest, AnExistingFileIsKeptAndBadInputWritesNothing) {
    const ScopedTempDir folder;
    const std::string path = folder.WriteFile("Office.desktop", "mine");
    EXPECT_EQ(WriteDesktopShortcut(folder.path(), "Office", "/usr/bin/vopa-client", "/data/x.vopa"),
              ShortcutResult::kExists);
    EXPECT_EQ(Read(path), "mine");
    EXPECT_EQ(WriteDesktopShortcut(folder.path(), "", "/usr/bin/vopa-client", "/data/x.vopa"), ShortcutResult::kFailed);
    EXPECT_EQ(WriteDesktopShortcut(folder.path(), "Home", "/usr/bin/vopa-client", ""), ShortcutResult::kFailed);
    // No Exec argument can carry a line break, so there is no text and nothing is created.
    EXPECT_EQ(WriteDesktopShortcut(folder.path(), "Home", "/usr/bin/vopa-client", "/data/x\n.vopa"),
              ShortcutResult::kFailed);
    // The folder is not created on demand.
    EXPECT_EQ(WriteDesktopShortcut(folder.Child("missing"), "Home", "/usr/bin/vopa-client", "/data/x.vopa"),
              ShortcutResult::kFailed);
    // The file from the start of the test is still the folder's only entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
}  // namespace vopa
