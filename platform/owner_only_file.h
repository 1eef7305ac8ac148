#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// File helpers for reading whole files and for state that belongs to the
// user alone. Each returns 0 on success or the errno value of the step that
// failed.
namespace vopa::platform {

// Creates `folder` and its missing parents with mode 0700.
int EnsureOwnerOnlyFolder(const std::filesystem::path& folder);

// The whole content of `path`; ENOENT when there is no such file.
int ReadWholeFile(const std::filesystem::path& path, std::string* out);

// The whole content of `path` when it is a regular file (links followed) of
// at most `maxBytes`; EINVAL for anything else, which is never waited on,
// EFBIG when it is larger, also when it grows while being read.
int ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string* out);

// Replaces `path` with a file of `mode` (0600 unless a file must be readable
// by others) holding `bytes`: written to a temporary file beside it, flushed,
// renamed over it, and the folder flushed, so that readers see the old
// content or the new one, never a part. Temporary files that saves of
// `path` killed in flight left over a minute ago are removed first.
int ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);

// Creates `path` as a 0600 file holding `bytes`, only when no such file
// exists (EEXIST then). Readers never see it partly written.
int CreateFileOnce(const std::filesystem::path& path, std::string_view bytes);

// Renames `from` to `to` unless `to` exists (EEXIST then).
int RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vopa::platform
