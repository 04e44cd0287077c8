// Bytes of any number, made into mkarray's text piece by piece by mkarray's
// own writer and streamed on into the object: the definition the program
// would write had it no limit, in fixed memory. The bytes come from a
// source: an input larger than mkarray takes in one run, or a catalogue.
#pragma once

#include <cstdint>

#include "datatools-run/step_request.hpp"
#include "mkarray/c_array_reader.hpp"
#include "mkarray/c_array_text.hpp"
#include "object/array_object.hpp"

// The largest piece the writer is given: the most whole lines of 16 values
// within mkarray's limit, so that the pieces' lines join into one definition.
inline constexpr std::uint64_t kPieceSize = kLargestDefinition / kValuesPerLine * kValuesPerLine;
static_assert(kPieceSize == 65520);

// Where the pieces' bytes come from: size bytes pulled from source; and the
// alignment the definition asks of the compiler, or 0 for none (mkarray's
// own text).
struct PieceBytes {
    ArraySource source;
    std::uint64_t size;
    unsigned long alignment;
};

// Writes request.output, and request.object when asked, both opened by the
// caller, for the bytes of from (at least one). A source that gives fewer
// bytes than its size fails the step: the caller then names its problem.
// kNoProblem, or the problem.
StepProblem write_by_pieces(const StepRequest& request, const PieceBytes& from);
