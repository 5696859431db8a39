// Web links: hands an address to the user's browser and returns at once.
#pragma once
#include <string>

void open_url(const std::string& url);
