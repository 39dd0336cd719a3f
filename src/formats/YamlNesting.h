#pragma once
// How deeply a YAML text nests its collections, found by a scan of the text alone (no parser), so that
// a file can be refused before a reader that recurses per level (OpenCV's FileStorage) sees it.

#include <cstddef>
#include <string_view>

namespace vorn::formats {

// The deepest nesting of block and flow collections, counted conservatively: a text may count a level
// deeper than a parser would see it (a bracket in a plain scalar), never shallower. The scan stops
// once the depth exceeds `stopAbove`.
std::size_t yamlNestingDepth(std::string_view text, std::size_t stopAbove);

} // namespace vorn::formats
