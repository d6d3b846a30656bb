#pragma once

#include <string>

// The part of url after its last "/": the whole text without one, empty when it ends in "/".
std::string URLFileName(const std::string& url);
