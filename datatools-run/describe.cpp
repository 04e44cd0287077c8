// datatools-run --describe-template: the template read as the object step
// reads it, so that a build system's probe and the step never disagree on
// which compilers the object route serves.
#include "describe.hpp"

#include <cstdint>
#include <cstdio>

#include "step.hpp"
#include "template_reader.hpp"

namespace {

ObjectTarget target;

struct MachineName {
    ObjectFormat format;
    std::uint32_t machine;
    const char* name;
};

// The machines a build is likeliest to name; any other is given by number.
constexpr MachineName kMachineNames[] = {
    {ObjectFormat::elf, 3, "i386"},        {ObjectFormat::elf, 8, "MIPS"},
    {ObjectFormat::elf, 20, "PowerPC"},    {ObjectFormat::elf, 21, "PowerPC64"},
    {ObjectFormat::elf, 22, "S390"},       {ObjectFormat::elf, 40, "ARM"},
    {ObjectFormat::elf, 62, "x86-64"},     {ObjectFormat::elf, 183, "AArch64"},
    {ObjectFormat::elf, 243, "RISC-V"},    {ObjectFormat::elf, 258, "LoongArch"},
    {ObjectFormat::coff, 0x14C, "i386"},   {ObjectFormat::coff, 0x1C4, "ARMNT"},
    {ObjectFormat::coff, 0x8664, "x86-64"}, {ObjectFormat::coff, 0xAA64, "ARM64"},
    {ObjectFormat::macho, 7, "i386"},      {ObjectFormat::macho, 12, "arm"},
    {ObjectFormat::macho, 0x01000007, "x86_64"}, {ObjectFormat::macho, 0x0100000C, "arm64"},
    {ObjectFormat::macho, 0x0200000C, "arm64_32"},
};

const char* format_name(ObjectFormat format)
{
    switch (format) {
    case ObjectFormat::elf:
        return "ELF";
    case ObjectFormat::coff:
        return "COFF";
    case ObjectFormat::macho:
        return "Mach-O";
    case ObjectFormat::wasm:
        return "WebAssembly";
    }
    return "unknown";
}

void print_machine(const ObjectTarget& read)
{
    if (read.format == ObjectFormat::wasm) {
        (void)std::fputs(read.wasm.memory64 ? "wasm64" : "wasm32", stdout);
        return;
    }
    const std::uint32_t machine = read.format == ObjectFormat::macho ? read.macho.cpu_type : read.machine;
    for (const MachineName& known : kMachineNames) {
        if (known.format == read.format && known.machine == machine) {
            (void)std::fputs(known.name, stdout);
            return;
        }
    }
    (void)std::printf("machine 0x%X", static_cast<unsigned>(machine));
}

}  // namespace

int describe_template(const char* template_path)
{
    if (const char* reason = read_object_target(template_path, target); reason != nullptr) {
        (void)std::fprintf(stderr, "datatools-run: %s: '%s'\n", reason, template_path);
        return step_status::failure;
    }
    (void)std::fputs(format_name(target.format), stdout);
    (void)std::fputs(" ", stdout);
    print_machine(target);
    (void)std::fputs("\n", stdout);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? step_status::success : step_status::failure;
}
