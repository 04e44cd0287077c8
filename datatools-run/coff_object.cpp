// COFF: the target read from a template's file header, and the writer of an
// object whose one data section holds the array's bytes, named by one
// external symbol, as Windows linkers take it.
#include <cstring>

#include "object_file.hpp"

namespace {

// Values of the COFF definitions, under their own names.
constexpr std::uint16_t IMAGE_FILE_MACHINE_AMD64 = 0x8664;
constexpr std::uint16_t IMAGE_FILE_MACHINE_I386 = 0x014C;
constexpr std::uint16_t IMAGE_FILE_MACHINE_ARM64 = 0xAA64;
constexpr std::uint16_t IMAGE_FILE_MACHINE_ARMNT = 0x01C4;
constexpr std::uint32_t IMAGE_SCN_CNT_INITIALIZED_DATA = 0x00000040;
constexpr std::uint32_t IMAGE_SCN_ALIGN_1BYTES = 0x00100000;
constexpr std::uint32_t IMAGE_SCN_MEM_READ = 0x40000000;
constexpr std::uint32_t IMAGE_SCN_MEM_WRITE = 0x80000000;
constexpr std::int16_t IMAGE_SYM_ABSOLUTE = -1;
constexpr std::uint16_t IMAGE_SYM_TYPE_NULL = 0;
constexpr std::uint8_t IMAGE_SYM_CLASS_EXTERNAL = 2;
constexpr std::uint8_t IMAGE_SYM_CLASS_STATIC = 3;

constexpr std::uint16_t kMachines[] = {IMAGE_FILE_MACHINE_AMD64, IMAGE_FILE_MACHINE_I386, IMAGE_FILE_MACHINE_ARM64,
                                       IMAGE_FILE_MACHINE_ARMNT};

constexpr std::uint32_t kFileHeaderSize = 20;
constexpr std::size_t kSizeOfOptionalHeaderOffset = 16;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::size_t kShortNameSize = 8;
constexpr std::uint64_t kSymbolRecordSize = 18;
// The string table's size field counts itself.
constexpr std::uint32_t kStringTableSizeField = 4;
constexpr std::int16_t kDataSectionNumber = 1;  // one-based

struct CoffFileHeader {
    std::uint16_t Machine;
    std::uint16_t NumberOfSections;
    std::uint32_t TimeDateStamp;
    std::uint32_t PointerToSymbolTable;
    std::uint32_t NumberOfSymbols;
    std::uint16_t SizeOfOptionalHeader;
    std::uint16_t Characteristics;
};

struct CoffSectionHeader {
    char Name[kShortNameSize];
    std::uint32_t VirtualSize;
    std::uint32_t VirtualAddress;
    std::uint32_t SizeOfRawData;
    std::uint32_t PointerToRawData;
    std::uint32_t PointerToRelocations;
    std::uint32_t PointerToLinenumbers;
    std::uint16_t NumberOfRelocations;
    std::uint16_t NumberOfLinenumbers;
    std::uint32_t Characteristics;
};

// A name of up to eight bytes stands in ShortName; a longer one lies in the
// string table, and the record holds four zero bytes and its offset there.
struct CoffSymbol {
    unsigned char ShortName[kShortNameSize];
    std::uint32_t Zeroes;
    std::uint32_t Offset;
    std::uint32_t Value;
    std::int16_t SectionNumber;
    std::uint16_t Type;
    std::uint8_t StorageClass;
    std::uint8_t NumberOfAuxSymbols;
};

enum class NameForm { short_name, in_string_table };

// The headers, the section's bytes, the symbol table, the string table.
struct CoffLayout {
    bool i386;
    const char* name_prefix;  // "_" on i386, where C names carry a leading underscore
    std::uint64_t symbol_name_size;
    NameForm name_form;
    std::uint32_t symbol_count;
    std::uint64_t raw_data_offset;
    std::uint64_t symbol_table_offset;
    std::uint64_t string_table_size;
    std::uint64_t end;
};

CoffLayout coff_layout(const ObjectTarget& target, const ArrayObject& array)
{
    CoffLayout layout{};
    layout.i386 = target.machine == IMAGE_FILE_MACHINE_I386;
    layout.name_prefix = layout.i386 ? "_" : "";
    layout.symbol_name_size = std::strlen(layout.name_prefix) + std::strlen(array.name);
    layout.name_form = layout.symbol_name_size > kShortNameSize ? NameForm::in_string_table : NameForm::short_name;
    layout.symbol_count = layout.i386 ? 2 : 1;
    layout.raw_data_offset = kFileHeaderSize + kSectionHeaderSize;
    layout.symbol_table_offset = layout.raw_data_offset + array.size;
    layout.string_table_size =
        kStringTableSizeField + (layout.name_form == NameForm::in_string_table ? layout.symbol_name_size + 1 : 0);
    layout.end = layout.symbol_table_offset + layout.symbol_count * kSymbolRecordSize + layout.string_table_size;
    return layout;
}

// IMAGE_SCN_ALIGN_1BYTES to IMAGE_SCN_ALIGN_8192BYTES: the power of two plus one, in bits 20 to 23.
std::uint32_t alignment_characteristic(std::uint32_t alignment)
{
    std::uint32_t power = 0;
    while ((std::uint32_t{1} << power) < alignment)
        ++power;
    return IMAGE_SCN_ALIGN_1BYTES * (power + 1);
}

CoffFileHeader file_header(const ObjectTarget& target, const CoffLayout& layout)
{
    CoffFileHeader header{};
    header.Machine = target.machine;
    header.NumberOfSections = 1;
    header.TimeDateStamp = 0;  // the same bytes at every build
    header.PointerToSymbolTable = static_cast<std::uint32_t>(layout.symbol_table_offset);
    header.NumberOfSymbols = layout.symbol_count;
    header.SizeOfOptionalHeader = 0;
    header.Characteristics = 0;
    return header;
}

CoffSectionHeader section_header(const CoffLayout& layout, const ArrayObject& array)
{
    CoffSectionHeader section{};
    const char* const name = array.access == DataAccess::read_only ? ".rdata" : ".data";
    std::memcpy(section.Name, name, std::strlen(name));
    section.SizeOfRawData = static_cast<std::uint32_t>(array.size);
    // An empty section has no bytes to point at.
    section.PointerToRawData = array.size > 0 ? static_cast<std::uint32_t>(layout.raw_data_offset) : 0;
    section.Characteristics = IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ |
                              alignment_characteristic(array.alignment) |
                              (array.access == DataAccess::read_only ? 0 : IMAGE_SCN_MEM_WRITE);
    return section;
}

// i386 linkers that make an image with registered exception handlers
// (/SAFESEH) take only objects that declare themselves compatible: bit 0 of
// the absolute symbol @feat.00. Data holds no handler, so it is.
CoffSymbol features_record()
{
    CoffSymbol symbol{};
    std::memcpy(symbol.ShortName, "@feat.00", kShortNameSize);
    symbol.Value = 1;
    symbol.SectionNumber = IMAGE_SYM_ABSOLUTE;
    symbol.Type = IMAGE_SYM_TYPE_NULL;
    symbol.StorageClass = IMAGE_SYM_CLASS_STATIC;
    symbol.NumberOfAuxSymbols = 0;
    return symbol;
}

CoffSymbol array_record(const CoffLayout& layout, const ArrayObject& array)
{
    CoffSymbol symbol{};
    if (layout.name_form == NameForm::in_string_table) {
        symbol.Zeroes = 0;
        symbol.Offset = kStringTableSizeField;
    } else {
        const std::size_t prefix_size = std::strlen(layout.name_prefix);
        std::memcpy(symbol.ShortName, layout.name_prefix, prefix_size);
        std::memcpy(symbol.ShortName + prefix_size, array.name, layout.symbol_name_size - prefix_size);
    }
    symbol.Value = 0;
    symbol.SectionNumber = kDataSectionNumber;
    symbol.Type = IMAGE_SYM_TYPE_NULL;
    symbol.StorageClass = IMAGE_SYM_CLASS_EXTERNAL;
    symbol.NumberOfAuxSymbols = 0;
    return symbol;
}

void put_file_header(ObjectOutput& output, const CoffFileHeader& header)
{
    put_u16(output, header.Machine);
    put_u16(output, header.NumberOfSections);
    put_u32(output, header.TimeDateStamp);
    put_u32(output, header.PointerToSymbolTable);
    put_u32(output, header.NumberOfSymbols);
    put_u16(output, header.SizeOfOptionalHeader);
    put_u16(output, header.Characteristics);
}

void put_section_header(ObjectOutput& output, const CoffSectionHeader& section)
{
    put_bytes(output, section.Name, sizeof section.Name);
    put_u32(output, section.VirtualSize);
    put_u32(output, section.VirtualAddress);
    put_u32(output, section.SizeOfRawData);
    put_u32(output, section.PointerToRawData);
    put_u32(output, section.PointerToRelocations);
    put_u32(output, section.PointerToLinenumbers);
    put_u16(output, section.NumberOfRelocations);
    put_u16(output, section.NumberOfLinenumbers);
    put_u32(output, section.Characteristics);
}

void put_symbol(ObjectOutput& output, const CoffSymbol& symbol, NameForm name_form)
{
    if (name_form == NameForm::in_string_table) {
        put_u32(output, symbol.Zeroes);
        put_u32(output, symbol.Offset);
    } else {
        put_bytes(output, symbol.ShortName, sizeof symbol.ShortName);
    }
    put_u32(output, symbol.Value);
    put_u16(output, static_cast<std::uint16_t>(symbol.SectionNumber));
    put_u16(output, symbol.Type);
    put_u8(output, symbol.StorageClass);
    put_u8(output, symbol.NumberOfAuxSymbols);
}

}  // namespace

const char* read_coff_target(const unsigned char* header, std::size_t size, ObjectTarget& target)
{
    if (size < kFileHeaderSize)
        return "the template is neither an ELF nor a COFF object";
    const std::uint16_t machine = load_u16(header, ByteOrder::little_endian);
    bool known = false;
    for (const std::uint16_t coff_machine : kMachines)
        known = known || machine == coff_machine;
    // An object has no optional header; an image (or anything else) would.
    if (!known || load_u16(header + kSizeOfOptionalHeaderOffset, ByteOrder::little_endian) != 0)
        return "the template is neither an ELF nor a COFF object of x86-64, i386, ARM64 or ARMNT";

    target = ObjectTarget{};
    target.format = ObjectFormat::coff;
    target.byte_order = ByteOrder::little_endian;
    target.address_size = machine == IMAGE_FILE_MACHINE_AMD64 || machine == IMAGE_FILE_MACHINE_ARM64
                              ? AddressSize::bits64
                              : AddressSize::bits32;
    target.machine = machine;
    return nullptr;
}

const char* write_coff_object(const char* path, const ObjectTarget& target, const ArrayObject& array)
{
    const CoffLayout layout = coff_layout(target, array);
    if (layout.end > UINT32_MAX)
        return "the name is too long for a COFF object file";

    ObjectOutput output{};
    if (const char* problem = open_object_output(output, path, ByteOrder::little_endian))
        return problem;
    put_file_header(output, file_header(target, layout));
    put_section_header(output, section_header(layout, array));
    put_bytes(output, array.bytes, array.size);
    if (layout.i386)
        put_symbol(output, features_record(), NameForm::short_name);
    put_symbol(output, array_record(layout, array), layout.name_form);
    put_u32(output, static_cast<std::uint32_t>(layout.string_table_size));
    if (layout.name_form == NameForm::in_string_table) {
        put_bytes(output, layout.name_prefix, std::strlen(layout.name_prefix));
        put_bytes(output, array.name, std::strlen(array.name));
        put_u8(output, 0);
    }
    return close_object_output(output);
}
