#pragma once
// Slide numbers written back as the short range text a person types.

#include <string>
#include <vector>

namespace tavisk {

// Runs of consecutive numbers become ranges, in the order given:
// {1,2,3,7} -> "1-3,7"; {7,1,2} -> "7,1-2". `separator` goes between parts.
std::string CompactSlideRange(const std::vector<int>& slides, const std::string& separator = ",");

} // namespace tavisk
