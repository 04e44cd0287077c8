// The catalogue step: a list of files, from the command line and a list
// file, named by their paths below a base folder, written as one array by
// the object route or as mkarray's text, with its header and depfile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datatools-run/step_request.hpp"

// Where a name stands in a catalogue, or why the file has none: its path
// below base (both as given, relative ones taken from folder, the current
// one), its parts between '/'. The parts are taken as written: "." and ".."
// steps are resolved in the text, not through links. Writes the name into
// out (at least the length of folder and path, plus 2) and its size into
// size; false when base does not hold path.
bool name_below(const char* base, const char* path, const char* folder, char* out, std::size_t& size);

// Writes OUT (the object with --template, the text without), the header
// and the depfile, each as a temporary for keep_outputs; kNoProblem, or the
// problem. size is the catalogue's, once known.
StepProblem write_catalogue_step(const StepRequest& request, std::uint64_t& size);
