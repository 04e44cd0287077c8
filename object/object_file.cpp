// The table from a template's first bytes to its format's reader and writer.
#include "object/object_file.hpp"

#include <cstring>

#include "object/bounded_reads.hpp"
#include "object/coff_object.hpp"
#include "object/elf_object.hpp"
#include "object/macho_object.hpp"
#include "object/static_library.hpp"
#include "object/wasm_object.hpp"
#include "platform/files.hpp"

namespace {

// The template's bytes, mapped (or, where the system cannot map, in a block
// sized to it): a fixed block of the largest was read whole by the leak
// checker at every exit, and the whole template copied by every step,
// where the readers look at its headers and tables alone.
FileBytes template_bytes{nullptr, 0, nullptr};
ObjectTarget template_target;

// Tried in order: COFF has no magic number (its machine field tells), so it
// comes last.
const ObjectFormatCodec* const kFormats[] = {&kElfObjectFormat, &kMachOObjectFormat, &kWasmObjectFormat,
                                             &kCoffObjectFormat};

// Files that begin as an object might but hold none.
struct Refusal {
    unsigned char magic[4];
    const char* reason;
};

// These are looked for before the formats are tried, because a format with no magic number takes
// whatever bytes reach it and would hide these clearer reasons.
const Refusal kRefusals[] = {
    {{0xCA, 0xFE, 0xBA, 0xBE}, "the template is a universal Mach-O file of several architectures; compile it for one"},
    // What clang's -flto gives instead of an object: bare or wrapped bitcode.
    {{'B', 'C', 0xC0, 0xDE}, "the template is LLVM bitcode (compiled with -flto?), not an object file"},
    {{0xDE, 0xC0, 0x17, 0x0B}, "the template is LLVM bitcode (compiled with -flto?), not an object file"},
};

const ObjectFormatCodec* codec_of(const unsigned char* bytes, std::size_t size)
{
    for (const ObjectFormatCodec* codec : kFormats) {
        if (codec->magic_count == 0)
            return codec;
        for (std::size_t i = 0; i < codec->magic_count; ++i) {
            if (begins_with(bytes, size, codec->magics[i], sizeof codec->magics[i]))
                return codec;
        }
    }
    return nullptr;
}

// The writing side finds its codec by the format kept in the target, as it has no template bytes
// to look at.
const ObjectFormatCodec* codec_for(ObjectFormat format)
{
    for (const ObjectFormatCodec* codec : kFormats) {
        if (codec->format == format)
            return codec;
    }
    return nullptr;
}

}  // namespace

const char* read_template(const unsigned char* bytes, std::size_t size, ObjectTarget& target)
{
    target = ObjectTarget{};
    for (const Refusal& refusal : kRefusals) {
        if (begins_with(bytes, size, refusal.magic, sizeof refusal.magic))
            return refusal.reason;
    }
    const ObjectFormatCodec* codec = codec_of(bytes, size);
    if (codec == nullptr)
        return "the template is no object file of a known format";
    return codec->read(bytes, size, target);
}

constexpr LimitLine kTemplateTooLarge =
    limit_line("the template is larger than ", kLargestTemplateMiB, " MiB, far more than any template object");

const char* read_template_file(const char* template_path, const unsigned char*& bytes, std::size_t& size)
{
    release_file_bytes(template_bytes);
    const WholeRead read = read_file_bytes(template_path, kLargestTemplate, template_bytes);
    bytes = template_bytes.bytes;
    size = template_bytes.size;
    switch (read) {
    case WholeRead::done:
        return nullptr;
    case WholeRead::not_regular:
        return "the template is not a regular file";
    case WholeRead::cannot_read:
        return "cannot read the template object";
    case WholeRead::too_large:
        return kTemplateTooLarge.text;
    }
    return "cannot read the template object";
}

ObjectTarget& held_target()
{
    return template_target;
}

const char* read_object_target(const char* template_path, ObjectTarget& target)
{
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    if (const char* reason = read_template_file(template_path, bytes, size))
        return reason;
    if (!is_static_library(bytes, size))
        return read_template(bytes, size, target);
    const unsigned char* member = nullptr;
    std::size_t member_size = 0;
    if (const char* reason = first_archive_member(bytes, size, member, member_size); reason != nullptr)
        return reason;
    return read_template(member, member_size, target);
}

ArrayLimit array_limit(const ObjectTarget& target)
{
    const ObjectFormatCodec* codec = codec_for(target.format);
    // A largest size of 0 leaves no room for any array that holds a byte.
    return codec == nullptr ? ArrayLimit{0, "an unknown target"} : codec->limit(target);
}

const char* write_object(std::FILE* file, const ObjectTarget& target, const ArrayObject& array)
{
    if (!is_supported_alignment(array.minimum_alignment))
        return kAlignmentOutOfRange.text;
    if (array.name[0] == '\0')
        return "the array has no name";
    if (const char* problem = check_template_arrays(target))
        return problem;
    const ObjectFormatCodec* codec = codec_for(target.format);
    if (codec == nullptr)
        return "the template's format is unknown";
    return codec->write(file, target, array);
}

const char* write_object_file(const char* path, const ObjectTarget& target, const ArrayObject& array)
{
    // Only a file this call made goes again after a failure.
    const bool existed = snapshot_name(path).exists;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return "cannot create the object file";
    const char* reason = write_object(file, target, array);
    if (std::fclose(file) != 0 && reason == nullptr)
        reason = "cannot write the object file";
    if (reason != nullptr && !existed)
        remove_regular_file(path);
    return reason;
}
