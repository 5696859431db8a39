// Embedded files: a registry from name to the data carried inside the program.
// Names use "/" separators; a lookup accepts "\" as well.
#include "platform/embedded.h"

#include <map>

namespace {

struct embedded_tag {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// Function-local so that registration from other static initialisers is safe.
std::map<std::string, embedded_tag>& embedded_files()
{
    static std::map<std::string, embedded_tag> files;
    return files;
}

std::string embedded_key(const std::string& name)
{
    std::string key = name;
    for (char& c : key)
        if (c == '\\')
            c = '/';
    return key;
}

} // namespace

void register_embedded_file(const std::string& name, const unsigned char* data, size_t size)
{
    if (name.empty())
        return;
    embedded_files()[embedded_key(name)] = embedded_tag{data, data ? size : 0};
}

bool find_embedded_file(const std::string& name, const unsigned char** data, size_t* size)
{
    if (name.empty())
        return false;
    auto& files = embedded_files();
    auto found = files.find(embedded_key(name));
    if (found == files.end())
        return false;
    if (data)
        *data = found->second.data;
    if (size)
        *size = found->second.size;
    return true;
}
