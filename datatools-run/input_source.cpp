// The input read in pieces, straight from its file.
#include "datatools-run/input_source.hpp"

#include <cstdio>
#include <cstring>

#include "platform/files.hpp"

namespace {

struct InputRead {
    std::FILE* file;
    std::uint64_t size;
    std::uint64_t done;  // bytes handed on
    std::size_t held;    // bytes of a non-regular input in held_block
    StepProblem problem;
};

InputRead input{};
// A pipe's or a device's bytes, read whole before the step writes anything,
// so that its size is known; one byte more tells one that is too large.
unsigned char held_block[kLargestHeldInput + 1];

void fail(const char* words)
{
    if (input.problem.words == nullptr)
        input.problem = StepProblem{words, nullptr};
}

std::size_t next_bytes(void*, unsigned char* block, std::size_t capacity)
{
    return read_input(block, capacity);
}

}  // namespace

StepProblem open_input(const char* path, std::uint64_t largest)
{
    input = InputRead{};
    input.file = std::fopen(path, "rb");
    if (input.file == nullptr)
        return StepProblem{"cannot read", nullptr};
    if (open_file_size(input.file, input.size))
        return kNoProblem;
    const std::uint64_t room = largest < kLargestHeldInput ? largest : kLargestHeldInput;
    input.held = std::fread(held_block, 1, static_cast<std::size_t>(room) + 1, input.file);
    if (std::ferror(input.file) != 0)
        return StepProblem{"cannot read", nullptr};
    if (input.held > room)
        return StepProblem{"too large", nullptr};
    input.size = input.held;
    return kNoProblem;
}

std::uint64_t input_size()
{
    return input.size;
}

std::size_t read_input(unsigned char* block, std::size_t capacity)
{
    if (input.problem.words != nullptr || input.done >= input.size)
        return 0;
    const std::uint64_t left = input.size - input.done;
    const std::size_t wanted = left < capacity ? static_cast<std::size_t>(left) : capacity;
    std::size_t got = 0;
    if (input.held > 0) {
        std::memcpy(block, held_block + input.done, wanted);
        got = wanted;
    } else {
        got = std::fread(block, 1, wanted, input.file);
    }
    input.done += got;
    if (got < wanted)
        fail(std::ferror(input.file) != 0 ? "cannot read" : "the input became shorter while it was read");
    return got;
}

ArraySource input_source()
{
    return ArraySource{next_bytes, nullptr};
}

StepProblem close_input()
{
    if (input.file == nullptr)
        return input.problem;
    if (input.problem.words == nullptr && input.held == 0 && input.done == input.size && std::fgetc(input.file) != EOF)
        fail("the input grew while it was read");
    (void)std::fclose(input.file);  // read only
    input.file = nullptr;
    return input.problem;
}
