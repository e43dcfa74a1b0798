// A Windows path as a URI, for the SARIF log's artifact locations.
#pragma once

#include <string>

// "file:///C:/setup%20disk/setup.ini"; a UNC path \\server\share\x as "file://server/share/x".
// A long-path prefix is dropped: \\?\C:\x as "file:///C:/x", \\?\UNC\server\share\x as
// "file://server/share/x". A folder's URI ends with a slash when folder is true.
std::wstring FileUri(const std::wstring& path, bool folder);

// The path as a URI relative to the folder ("disk%201/setup.ini"), or empty when the path
// does not lie under the folder. Compared without regard to case, as Windows compares paths.
std::wstring RelativeUri(const std::wstring& path, const std::wstring& folder);
