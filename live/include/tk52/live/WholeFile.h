// Files written whole or not at all, for whatever the console and tk52ctl
// save: a full disk, a size limit or a pulled stick leaves the file that was
// there as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tk52 {

// Writes all of `text` to `fd`, going on after a short write; 0 or the errno
// of the failure. `written`, when given, is what went in before it.
int WriteAll(int fd, std::string_view text, std::size_t* written = nullptr);

// Writes `text` to `path` through a new file beside it ("<path>.part"),
// flushed to the disk and then put in its place, with the old file's
// permissions. Returns "" on success, else what went wrong; the file at
// `path` is then as it was and the new one gone.
std::string WriteFileWhole(const std::string& path, std::string_view text);

}  // namespace tk52
