// The kind of a template object told from its first bytes, and the writer
// for its format.
#include "object_file.hpp"

#include <cstring>

namespace {

// The largest header a target is read from: ELF64's.
constexpr std::size_t kTemplateHeaderSize = 64;

constexpr const char* kCannotRead = "cannot read the template object";

bool begins_with(const unsigned char* bytes, std::size_t size, const unsigned char* magic, std::size_t magic_size)
{
    return size >= magic_size && std::memcmp(bytes, magic, magic_size) == 0;
}

}  // namespace

const char* read_object_target(const char* template_path, ObjectTarget& target)
{
    unsigned char header[kTemplateHeaderSize] = {};
    std::FILE* file = std::fopen(template_path, "rb");
    if (file == nullptr)
        return kCannotRead;
    const std::size_t size = std::fread(header, 1, sizeof header, file);
    const bool failed = std::ferror(file) != 0;
    (void)std::fclose(file);  // read only
    if (failed)
        return kCannotRead;

    static const unsigned char kElfMagic[] = {0x7F, 'E', 'L', 'F'};
    if (begins_with(header, size, kElfMagic, sizeof kElfMagic))
        return read_elf_target(header, size, target);
    // Mach-O in either byte order and width, and the universal file that bundles them.
    static const unsigned char kMachOMagics[][4] = {{0xFE, 0xED, 0xFA, 0xCE},
                                                    {0xFE, 0xED, 0xFA, 0xCF},
                                                    {0xCE, 0xFA, 0xED, 0xFE},
                                                    {0xCF, 0xFA, 0xED, 0xFE},
                                                    {0xCA, 0xFE, 0xBA, 0xBE}};
    for (const auto& magic : kMachOMagics) {
        if (begins_with(header, size, magic, sizeof magic))
            return "the template is a Mach-O object; only ELF and COFF objects are made";
    }
    // What clang's -flto gives instead of an object: bare or wrapped bitcode.
    static const unsigned char kBitcode[] = {'B', 'C', 0xC0, 0xDE};
    static const unsigned char kBitcodeWrapper[] = {0xDE, 0xC0, 0x17, 0x0B};
    if (begins_with(header, size, kBitcode, sizeof kBitcode) ||
        begins_with(header, size, kBitcodeWrapper, sizeof kBitcodeWrapper))
        return "the template is LLVM bitcode (compiled with -flto?), not an object file";
    // COFF has no magic number: the machine field tells.
    return read_coff_target(header, size, target);
}

bool is_supported_alignment(std::uint64_t alignment)
{
    return alignment >= 1 && alignment <= kLargestAlignment && (alignment & (alignment - 1)) == 0;
}

const char* write_object_file(const char* path, const ObjectTarget& target, const ArrayObject& array)
{
    if (!is_supported_alignment(array.alignment))
        return "the alignment is not a power of two from 1 to 8192";
    if (array.name[0] == '\0')
        return "the array has no name";
    if (target.format == ObjectFormat::elf)
        return write_elf_object(path, target, array);
    return write_coff_object(path, target, array);
}
