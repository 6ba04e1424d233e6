#pragma once

#include <map>
#include <string_view>

// The demo data compiled into the server: each file of server/data by its relative path
// ("users.json", "badges/star.svg").
namespace embedded {
const std::map<std::string_view, std::string_view> &files();
}
