// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/binary_reader.hpp"

#include <fmt/format.h>

namespace sorrelwick::dat {

// Formats two pieces of error text, one placing a failure at a field of a record, one reporting a
// count.
std::string field_context(std::string_view record, std::string_view field) {
  return fmt::format("While parsing field '{}' in {}", field, record);
}

std::string count_out_of_range_message(std::int64_t count) { return fmt::format("count {} out of range", count); }

}  // namespace sorrelwick::dat
