#pragma once

// The entries a DOS search yields, for tests over any host.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_services.h"

namespace test_support {

// A request that offers every kind of entry a directory holds.
inline constexpr std::uint8_t all_entries =
    platform::attr_hidden | platform::attr_system | platform::attr_directory;

struct Found {
  std::string name;
  std::uint8_t attribute;
};

// Every entry a search yields, in order, through a record of its own at the
// transfer address; the caller's transfer address is given back.
inline std::vector<Found> find_all(const std::string& pattern, std::uint8_t attribute,
                                   std::uint8_t required = 0) {
  platform::FindRecord record{};
  platform::FindRecord* const caller = platform::get_transfer_area();
  platform::set_transfer_area(&record);
  std::vector<Found> found;
  for (auto code = platform::find_first(pattern.c_str(), attribute, required);
       code == platform::dos_ok; code = platform::find_next()) {
    found.push_back({record.name, record.attribute});
  }
  platform::set_transfer_area(caller);
  return found;
}

// The names of the entries a search yields, in order.
inline std::vector<std::string> find_names(const std::string& pattern, std::uint8_t attribute = 0) {
  std::vector<std::string> names;
  for (const Found& f : find_all(pattern, attribute)) names.push_back(f.name);
  return names;
}

}  // namespace test_support
