// Data files carried inside the program. After registration the name opens
// read-only wherever a file path is accepted (open_read, load_image, load_font,
// load_sound, path_kind).
#pragma once
#include <cstddef>
#include <string>

void register_embedded_file(const std::string& name, const unsigned char* data, size_t size);
// Looks a registered name up; the data stay valid for the whole run.
bool find_embedded_file(const std::string& name, const unsigned char** data, size_t* size);
