// An input larger than mkarray takes in one run, made into mkarray's text
// piece by piece by mkarray's own writer and streamed on into the object:
// the definition the program would write had it no limit, in fixed memory.
#pragma once

#include <cstdint>

#include "datatools-run/step_request.hpp"
#include "mkarray/c_array_reader.hpp"
#include "mkarray/c_array_text.hpp"

// The largest piece the writer is given: the most whole lines of 16 values
// within mkarray's limit, so that the pieces' lines join into one definition.
inline constexpr std::uint64_t kPieceSize = kLargestDefinition / kValuesPerLine * kValuesPerLine;
static_assert(kPieceSize == 65520);

// Writes request.output, and request.object when asked, for an input of
// size bytes. Each is written beside its place and renamed into it, so that
// an output there before stays as it was unless the step succeeds; a target
// that cannot hold the array is refused before anything is written.
// kNoProblem, or the problem.
StepProblem write_by_pieces(const StepRequest& request);
