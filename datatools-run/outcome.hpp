// What a run of the tool came to, told from how it ended and what it printed.
#pragma once

#include <cstddef>

#include "datatools-run/step_request.hpp"
#include "platform/process.hpp"
#include "platform/text_buffer.hpp"

enum class Reason {
    success,
    usage,
    cannot_read,
    cannot_write,
    too_large,
    no_memory,
    ended_by_status,
    ended_by_signal,
    cannot_start,
};

struct Outcome {
    Reason reason;
    int number;         // the status, the signal or the error code, where the reason has one
    bool shows_output;  // the tool's output is not one of its known texts: pass it on
};

// Room for everything the tool prints: its longest message (the usage text)
// holding the longest argument a command line can give it, twice over.
inline constexpr std::size_t kToolOutputCapacity = 2 * kLongestArgument + 4096;

// Success is status 1 with nothing printed; a failure is named by the tool's
// own message (Shift_JIS, CR LF) when it is one of its known texts.
Outcome classify_run(const StepRequest& request, ProcessEnding ending, const TextBuffer& output);

// The words of a reason in the failure line ("cannot read").
const char* reason_words(Reason reason);
