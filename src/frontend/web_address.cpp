// Help-page addresses. The path comes from a game's info file, outside
// input: it is checked as the browser and the server would read it (once
// percent-decoded, "\" and "/" both separators) and written so that the
// browser takes it byte for byte as a path under the site root.
#include "frontend/web_address.h"

#include <cctype>
#include <cstring>

#include "frontend/startup.h"

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_escape_at(const std::string& text, size_t at)
{
    return at + 2 < text.size() && text[at] == '%' && hex_value(text[at + 1]) >= 0 && hex_value(text[at + 2]) >= 0;
}

// Every "%XY" replaced by its byte, once; a lone "%" stays.
std::string percent_decoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (is_escape_at(text, i)) {
            out.push_back(char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

bool has_parent_segment(const std::string& path)
{
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || is_separator(path[i])) {
            if (path.compare(start, i - start, "..") == 0)
                return true;
            start = i + 1;
        }
    }
    return false;
}

// "name:" before any separator, query or fragment: an address of its own.
bool has_scheme(const std::string& path)
{
    if (path.empty() || !std::isalpha(static_cast<unsigned char>(path[0])))
        return false;
    for (char c : path) {
        if (c == ':')
            return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

bool leaves_site_root(const std::string& path)
{
    const std::string decoded = percent_decoded(path);
    return (!decoded.empty() && is_separator(decoded[0])) || has_parent_segment(decoded) || has_scheme(decoded);
}

// What may stand as it is in a path segment (RFC 3986 pchar, less escapes).
bool is_path_char(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 128 && std::isalnum(byte)) || (c != '\0' && std::strchr("-._~!$&'()*+,;=:@", c) != nullptr);
}

void append_escape(std::string& out, char c)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    out.push_back('%');
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
}

// The path as the browser must take it: separators as "/", escapes kept,
// everything else that may not stand in a path, query or fragment escaped.
std::string address_text(const std::string& path)
{
    enum { in_path, in_query, in_fragment } part = in_path;
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (is_path_char(c) || c == '/' || is_escape_at(path, i)) {
            out.push_back(c);
        } else if (c == '\\' && part == in_path) {
            out.push_back('/');
        } else if (c == '?') {
            out.push_back(c);
            part = part == in_path ? in_query : part;
        } else if (c == '#' && part != in_fragment) {
            out.push_back(c);
            part = in_fragment;
        } else {
            append_escape(out, c);
        }
    }
    return out;
}

} // namespace

std::string help_page_address(const std::string& path)
{
    const std::string root = std::string(site_root) + "/";
    if (leaves_site_root(path))
        return root;
    return root + address_text(path);
}
