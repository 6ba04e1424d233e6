#pragma once

#include <string>

// The server's console: one line at a time, whole lines even when several threads write.
// Nothing secret goes through here except the one-time codes, which stand in for the SMS.
namespace console {
void line(const std::string &text);
void error(const std::string &text);
} // namespace console
