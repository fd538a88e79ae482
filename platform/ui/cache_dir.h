// Answers kept in the user's cache directory between starts, each under a fingerprint of what it
// was worked out from, so a start reads the answer instead of working it out again.
#pragma once

#include <string>

namespace korvane::platform::detail {

// $XDG_CACHE_HOME/korvane/<name> (or the platform's cache directory); "" when there is none.
std::string cacheFilePath(const char* name);
// Appends one line of a fingerprint: what stat says of `path` (inode, size, modification time),
// or that it does not exist.
void addFileState(std::string& out, const std::string& path);
// The environment variable's value; "" when it is not set.
std::string environmentValue(const char* name);
// The file's text (at most 1 MB); "" when it cannot be read.
std::string readSmallFile(const std::string& path);
// Replaces the file whole (its directory made first); a failure leaves the old file as it was.
void replaceFile(const std::string& path, const std::string& text);

}  // namespace korvane::platform::detail
