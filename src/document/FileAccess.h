#pragma once

// Reading a whole file and replacing a file safely. Names are UTF-8.

#include <string>
#include <string_view>

namespace xml::file {

// The name made absolute and normal, as the failure texts show it.
std::string FullPath(const std::string& name);

// Throws EDocumentError 'Cannot open file "<full path>". <system reason>'.
std::string ReadAll(const std::string& name);

// Writes bytes to a new file in the target's folder, flushes it to disk and renames it
// over the target, keeping the target's permission bits. A failure at any step removes
// the new file, leaves the target as it was and throws EDocumentError
// 'Cannot create file "<full path>". <system reason>'.
void Replace(const std::string& name, std::string_view bytes);

}  // namespace xml::file
