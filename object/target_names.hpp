// The names a person reads for an object's format and machine.
#pragma once

#include <cstddef>

#include "object/object_target.hpp"

const char* format_name(ObjectFormat format);

// The machine's name ("x86-64", "wasm32"), or "machine 0x..." for one of no
// name here, written into block.
const char* machine_name(const ObjectTarget& target, char* block, std::size_t capacity);
