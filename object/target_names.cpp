// The names of the formats and of the machines a build is likeliest to name.
#include "object/target_names.hpp"

#include <cstdint>
#include <cstdio>

namespace {

// Looked up by format and number together, since each format numbers machines its own way: i386 is
// 3 in ELF, 0x14C in COFF and 7 in Mach-O.
struct MachineName {
    ObjectFormat format;
    // 32 bits wide for Mach-O CPU types such as 0x01000007, which the 16-bit ObjectTarget::machine
    // could not hold.
    std::uint32_t machine;
    const char* name;
};

// The machines a build is likeliest to name; any other is given by number.
constexpr MachineName kMachineNames[] = {
    {ObjectFormat::elf, 3, "i386"},
    {ObjectFormat::elf, 8, "MIPS"},
    {ObjectFormat::elf, 20, "PowerPC"},
    {ObjectFormat::elf, 21, "PowerPC64"},
    {ObjectFormat::elf, 22, "S390"},
    {ObjectFormat::elf, 40, "ARM"},
    {ObjectFormat::elf, 62, "x86-64"},
    {ObjectFormat::elf, 183, "AArch64"},
    {ObjectFormat::elf, 243, "RISC-V"},
    {ObjectFormat::elf, 258, "LoongArch"},
    {ObjectFormat::coff, 0x14C, "i386"},
    {ObjectFormat::coff, 0x1C4, "ARMNT"},
    {ObjectFormat::coff, 0x8664, "x86-64"},
    {ObjectFormat::coff, 0xAA64, "ARM64"},
    {ObjectFormat::macho, 7, "i386"},
    {ObjectFormat::macho, 12, "arm"},
    {ObjectFormat::macho, 0x01000007, "x86_64"},
    {ObjectFormat::macho, 0x0100000C, "arm64"},
    {ObjectFormat::macho, 0x0200000C, "arm64_32"},
};

}  // namespace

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
    // Reached only by a value outside the enumerators.
    return "unknown";
}

// The result is either a constant string or block itself, so block must live as long as the name
// is used; it is written only when no name is known.
const char* machine_name(const ObjectTarget& target, char* block, std::size_t capacity)
{
    // WebAssembly has no row in the table; its name comes from the memory's width alone.
    if (target.format == ObjectFormat::wasm)
        return target.wasm.memory64 ? "wasm64" : "wasm32";
    const std::uint32_t machine = target.format == ObjectFormat::macho ? target.macho.cpu_type : target.machine;
    for (const MachineName& known : kMachineNames) {
        if (known.format == target.format && known.machine == machine)
            return known.name;
    }
    (void)std::snprintf(block, capacity, "machine 0x%X", static_cast<unsigned>(machine));
    // An ELF machine 2, for example, reads "machine 0x2", cut short if capacity is too small.
    return block;
}
