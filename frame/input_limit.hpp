// The largest input a tool takes: one limit for the frame that reads it and
// for the readers of what the tools write from it.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kLargestInput = 65535;
