/*
 * Runs AppendFile against real files in a temporary folder, covering content, permissions, failure
 * to open and detection of a deleted file.
 */
#include "platform/append_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/testing/file_status.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa::platform {
namespace {

using testing::ModeOf;
using testing::ReadWholeFile;
using testing::ScopedTempDir;

// Sets the process's umask for the lifetime of the object.
class ScopedUmask {
public:
    // umask() returns the mask it replaces, which the destructor puts back.
    explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
    ~ScopedUmask() { umask(previous_); }

private:
    const mode_t previous_;
};

TEST(AppendFileTest, AppendsToExistingContent) {
    ScopedTempDir dir;
    const auto path = dir.WriteFile("a.log", "old\n");
    auto file = AppendFile::Open(path, 0600);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Write("new\n"));
    EXPECT_TRUE(file->Write(""));
    // Unbuffered: visible before the file is closed.
    EXPECT_EQ(ReadWholeFile(path), "old\nnew\n");
}

TEST(AppendFileTest, GetsExactlyTheGivenModeWhateverTheUmaskOrOldMode) {
    ScopedTempDir dir;
    // A zero umask narrows nothing, so 0600 has to come from Open itself.
    const ScopedUmask openUmask(0);
    const auto created = dir.Child("new.log");
    ASSERT_NE(AppendFile::Open(created, 0600), nullptr);
    EXPECT_EQ(ModeOf(created), 0600u);

    const auto existing = dir.WriteFile("old.log");
    // Widened first because open() ignores its mode for an existing file; only the fchmod in Open
    // can bring 0666 down to 0600.
    chmod(existing.c_str(), 0666);
    ASSERT_NE(AppendFile::Open(existing, 0600), nullptr);
    EXPECT_EQ(ModeOf(existing), 0600u);
}

TEST(AppendFileTest, FailsWhereAFolderIsInTheWay) {
    ScopedTempDir dir;
    dir.WriteFile("plain");
    // A plain file cannot serve as a folder, and O_CREAT makes the file but no missing parent
    // folders.
    EXPECT_EQ(AppendFile::Open(dir.Child("plain/a.log"), 0600), nullptr);
    EXPECT_EQ(AppendFile::Open(dir.Child("missing/a.log"), 0600), nullptr);
}

TEST(AppendFileTest, TellsWhenTheFileWasDeleted) {
    ScopedTempDir dir;
    const auto path = dir.Child("a.log");
    auto file = AppendFile::Open(path, 0600);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->IsRemoved());
    // The open descriptor keeps the file alive with a link count of 0, which is what IsRemoved
    // looks for.
    unlink(path.c_str());
    EXPECT_TRUE(file->IsRemoved());
}

}  // namespace
}  // namespace vopa::platform
