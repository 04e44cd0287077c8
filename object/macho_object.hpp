// The Mach-O object format: its reader of a template and writer of an array's object.
#pragma once

#include "object/format_codec.hpp"

extern const ObjectFormatCodec kMachOObjectFormat;
