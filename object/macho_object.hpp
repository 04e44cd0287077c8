// The Mach-O object format: its reader of a template and writer of an array's object.
#pragma once

#include "object/object_target.hpp"

extern const ObjectFormatCodec kMachOObjectFormat;
