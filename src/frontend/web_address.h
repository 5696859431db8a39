// Addresses of web pages under the site root.
#pragma once
#include <string>

// The site root, "/" and a game's help-page path (line 2 of its info file),
// which always stays under the site root: a path holding a ".." segment (also
// percent-encoded, with "/" or "\" between segments), a scheme, or a leading
// "/" or "\" gives the site root and "/" instead. A "\" in the path is a
// separator, as everywhere, and becomes "/"; bytes that may not stand in an
// address (blanks, controls, quotes, bytes above 127 ...) are
// percent-encoded. A query ("?") and a fragment ("#") are kept.
std::string help_page_address(const std::string& path);
