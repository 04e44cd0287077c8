// COFF: the target read from a template (its file header, regular or big,
// where its arrays lie, its @feat.00), and the writer of an object whose one
// data section holds the array's bytes, named by one external symbol, as
// Windows linkers take it.
#include "object/coff_object.hpp"

#include <cstring>

#include "object/array_placement.hpp"
#include "object/bounded_reads.hpp"

namespace {

// Values of the COFF definitions, under their own names.
constexpr std::uint16_t IMAGE_FILE_MACHINE_AMD64 = 0x8664;
constexpr std::uint16_t IMAGE_FILE_MACHINE_I386 = 0x014C;
constexpr std::uint16_t IMAGE_FILE_MACHINE_ARM64 = 0xAA64;
constexpr std::uint16_t IMAGE_FILE_MACHINE_ARMNT = 0x01C4;
constexpr std::uint32_t IMAGE_SCN_CNT_INITIALIZED_DATA = 0x00000040;
constexpr std::uint32_t IMAGE_SCN_LNK_COMDAT = 0x00001000;
constexpr std::uint32_t IMAGE_SCN_ALIGN_1BYTES = 0x00100000;
constexpr std::uint32_t IMAGE_SCN_ALIGN_MASK = 0x00F00000;
constexpr std::int16_t IMAGE_SYM_ABSOLUTE = -1;
constexpr std::uint16_t IMAGE_SYM_TYPE_NULL = 0;
constexpr std::uint8_t IMAGE_SYM_CLASS_EXTERNAL = 2;
constexpr std::uint8_t IMAGE_SYM_CLASS_STATIC = 3;
constexpr std::uint16_t IMAGE_FILE_MACHINE_UNKNOWN = 0;
constexpr std::uint16_t kBigObjectSignature = 0xFFFF;
// {D1BAA1C7-BAEE-4BA9-AF20-FAF66AA4DCB8} as a big object's header stores it.
constexpr unsigned char kBigObjectClassId[16] = {0xC7, 0xA1, 0xBA, 0xD1, 0xEE, 0xBA, 0xA9, 0x4B,
                                                 0xAF, 0x20, 0xFA, 0xF6, 0x6A, 0xA4, 0xDC, 0xB8};
constexpr std::size_t kBigObjectHeaderSize = 56;
constexpr std::uint64_t kBigSymbolRecordSize = 20;
// With no alignment stated, linkers align a section's data to 16 bytes.
constexpr std::uint32_t kUnstatedAlignment = 16;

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
    std::int32_t SectionNumber;  // 16 bits in a regular object, 32 in a big one
    std::uint16_t Type;
    std::uint8_t StorageClass;
    std::uint8_t NumberOfAuxSymbols;
};

// ---- Reading a template -------------------------------------------------

// The template as the reader walks it, from either file header; the tables'
// places were checked against the file's size before anything is read.
struct CoffTemplate {
    const unsigned char* bytes;
    std::size_t size;
    std::uint16_t machine;
    bool big;
    std::uint64_t section_table;
    std::uint32_t section_count;
    std::uint64_t symbol_table;
    std::uint64_t symbol_count;
    std::uint64_t symbol_record_size;
    std::uint64_t string_table;  // 0 when the object has none
    std::uint64_t string_table_size;
};

bool is_known_machine(std::uint16_t machine)
{
    bool known = false;
    for (const std::uint16_t coff_machine : kMachines)
        known = known || machine == coff_machine;
    return known;
}

const char* read_file_header(const unsigned char* bytes, std::size_t size, CoffTemplate& file)
{
    file = CoffTemplate{};
    file.bytes = bytes;
    file.size = size;
    if (size < kFileHeaderSize)
        return "the template is no ELF, COFF, Mach-O or WebAssembly object";
    const bool big = size >= kBigObjectHeaderSize &&
                     load_u16(bytes, ByteOrder::little_endian) == IMAGE_FILE_MACHINE_UNKNOWN &&
                     load_u16(bytes + 2, ByteOrder::little_endian) == kBigObjectSignature &&
                     load_u16(bytes + 4, ByteOrder::little_endian) >= 2 &&
                     std::memcmp(bytes + 12, kBigObjectClassId, sizeof kBigObjectClassId) == 0;
    if (big) {
        // MinGW's -Wa,-mbig-obj and MSVC's /bigobj: 32-bit section numbers.
        file.big = true;
        file.machine = load_u16(bytes + 6, ByteOrder::little_endian);
        file.section_table = kBigObjectHeaderSize;
        file.section_count = load_u32(bytes + 44, ByteOrder::little_endian);
        file.symbol_table = load_u32(bytes + 48, ByteOrder::little_endian);
        file.symbol_count = load_u32(bytes + 52, ByteOrder::little_endian);
        file.symbol_record_size = kBigSymbolRecordSize;
    } else {
        file.machine = load_u16(bytes, ByteOrder::little_endian);
        // An object has no optional header; an image (or anything else) would.
        if (load_u16(bytes + kSizeOfOptionalHeaderOffset, ByteOrder::little_endian) != 0)
            file.machine = IMAGE_FILE_MACHINE_UNKNOWN;
        file.section_table = kFileHeaderSize;
        file.section_count = load_u16(bytes + 2, ByteOrder::little_endian);
        file.symbol_table = load_u32(bytes + 8, ByteOrder::little_endian);
        file.symbol_count = load_u32(bytes + 12, ByteOrder::little_endian);
        file.symbol_record_size = kSymbolRecordSize;
    }
    if (!is_known_machine(file.machine))
        return "the template is no ELF, Mach-O or WebAssembly object, nor a COFF object of x86-64, i386, ARM64 or "
               "ARMNT";
    if (!within(size, file.section_table, std::uint64_t{file.section_count} * kSectionHeaderSize) ||
        !within(size, file.symbol_table, file.symbol_count * file.symbol_record_size))
        return "the template is a COFF object with malformed tables";
    // The string table follows the symbols; its size counts its own field.
    const std::uint64_t strings = file.symbol_table + file.symbol_count * file.symbol_record_size;
    if (within(size, strings, kStringTableSizeField)) {
        const std::uint64_t strings_size = load_u32(bytes + strings, ByteOrder::little_endian);
        if (strings_size >= kStringTableSizeField && within(size, strings, strings_size)) {
            file.string_table = strings;
            file.string_table_size = strings_size;
        }
    }
    return nullptr;
}

CoffSymbol symbol_at(const CoffTemplate& file, std::uint64_t index)
{
    const unsigned char* at = file.bytes + file.symbol_table + index * file.symbol_record_size;
    CoffSymbol symbol{};
    std::memcpy(symbol.ShortName, at, kShortNameSize);
    symbol.Zeroes = load_u32(at, ByteOrder::little_endian);
    symbol.Offset = load_u32(at + 4, ByteOrder::little_endian);
    symbol.Value = load_u32(at + 8, ByteOrder::little_endian);
    if (file.big) {
        // A section number of 32 bits: the special ones (-1, -2) keep their sign.
        symbol.SectionNumber = static_cast<std::int32_t>(load_u32(at + 12, ByteOrder::little_endian));
        symbol.Type = load_u16(at + 16, ByteOrder::little_endian);
        symbol.StorageClass = at[18];
        symbol.NumberOfAuxSymbols = at[19];
    } else {
        symbol.SectionNumber = static_cast<std::int16_t>(load_u16(at + 12, ByteOrder::little_endian));
        symbol.Type = load_u16(at + 14, ByteOrder::little_endian);
        symbol.StorageClass = at[16];
        symbol.NumberOfAuxSymbols = at[17];
    }
    return symbol;
}

// A NUL-ended name at offset in the string table; false when it is not there.
bool string_at(const CoffTemplate& file, std::uint64_t offset, const char*& name, std::size_t& name_size)
{
    if (file.string_table == 0 || offset < kStringTableSizeField)
        return false;
    return string_in_table(file.bytes + file.string_table, file.string_table_size, offset, name, name_size);
}

// The symbol's name: in its own record (the caller's, which the name points
// into), or in the string table.
bool symbol_name(const CoffTemplate& file, const CoffSymbol& symbol, const char*& name, std::size_t& name_size)
{
    if (symbol.Zeroes == 0)
        return string_at(file, symbol.Offset, name, name_size);
    name = reinterpret_cast<const char*>(symbol.ShortName);
    name_size = padded_name_size(name, kShortNameSize);
    return true;
}

// A section's name: in its field, or "/N" for offset N in the string table.
bool section_name(const CoffTemplate& file, const unsigned char* field, const char*& name, std::size_t& name_size)
{
    const char* const text = reinterpret_cast<const char*>(field);
    if (text[0] != '/') {
        name = text;
        name_size = padded_name_size(text, kShortNameSize);
        return true;
    }
    std::uint64_t offset = 0;
    for (std::size_t i = 1; i < kShortNameSize && text[i] != '\0'; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;  // "//" and base 64: offsets beyond what a template's names need
        offset = offset * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    return string_at(file, offset, name, name_size);
}

const char* take_placement(const CoffTemplate& file, const CoffSymbol& symbol, TemplatePlacement& placement)
{
    if (symbol.SectionNumber < 1 || static_cast<std::uint64_t>(symbol.SectionNumber) > file.section_count)
        return "the template's arrays are not defined in its sections";
    const unsigned char* header =
        file.bytes + file.section_table + (static_cast<std::uint64_t>(symbol.SectionNumber) - 1) * kSectionHeaderSize;
    const char* name = nullptr;
    std::size_t name_size = 0;
    if (!section_name(file, header, name, name_size))
        return "the template is a COFF object with malformed section names";
    const std::uint32_t characteristics = load_u32(header + 36, ByteOrder::little_endian);
    if ((characteristics & IMAGE_SCN_CNT_INITIALIZED_DATA) == 0)
        return "the template's arrays are not in data sections: compile it from the template source, whose arrays "
               "hold data";
    const std::uint32_t alignment_code = (characteristics & IMAGE_SCN_ALIGN_MASK) / IMAGE_SCN_ALIGN_1BYTES;
    if (alignment_code > kLargestAlignmentPower + 1)
        return kAlignedBeyondLargest.text;
    // A grouped section (-fdata-sections) is named ".data$NAME": the linker
    // sorts it into ".data", as it would ours.
    const void* dollar = std::memchr(name, '$', name_size);
    const std::size_t base_size =
        dollar == nullptr ? name_size : static_cast<std::size_t>(static_cast<const char*>(dollar) - name);
    if (base_size > kShortNameSize)
        return "the template's arrays lie in a section of too long a name";
    std::memset(placement.section_name, 0, sizeof placement.section_name);
    std::memcpy(placement.section_name, name, base_size);
    placement.named_after_array = false;
    placement.section_flags = characteristics & ~(IMAGE_SCN_ALIGN_MASK | IMAGE_SCN_LNK_COMDAT);
    placement.alignment = alignment_code == 0 ? kUnstatedAlignment : std::uint32_t{1} << (alignment_code - 1);
    placement.found = true;
    return nullptr;
}

const char* read_coff_target(const unsigned char* bytes, std::size_t size, ObjectTarget& target)
{
    CoffTemplate file{};
    if (const char* problem = read_file_header(bytes, size, file))
        return problem;
    target.format = ObjectFormat::coff;
    target.byte_order = ByteOrder::little_endian;
    target.address_size = file.machine == IMAGE_FILE_MACHINE_AMD64 || file.machine == IMAGE_FILE_MACHINE_ARM64
                              ? AddressSize::bits64
                              : AddressSize::bits32;
    target.machine = file.machine;

    const bool i386 = file.machine == IMAGE_FILE_MACHINE_I386;
    for (std::uint64_t index = 0; index < file.symbol_count; ++index) {
        const CoffSymbol symbol = symbol_at(file, index);
        const char* name = nullptr;
        std::size_t name_size = 0;
        if (!symbol_name(file, symbol, name, name_size))
            return "the template is a COFF object with malformed symbol names";
        index += symbol.NumberOfAuxSymbols;
        if (name_size == kShortNameSize && std::memcmp(name, "@feat.00", kShortNameSize) == 0 &&
            symbol.SectionNumber == IMAGE_SYM_ABSOLUTE) {
            target.has_features = true;
            target.features = symbol.Value;
            continue;
        }
        // i386 C names carry a leading underscore.
        if (i386 && name_size > 0 && name[0] == '_') {
            ++name;
            --name_size;
        } else if (i386) {
            continue;
        }
        DataAccess access = DataAccess::writable;
        std::size_t size_class = 0;
        if (!template_array_of(name, name_size, access, size_class))
            continue;
        // A symbol that is not global is no array another object takes for its own.
        if (symbol.StorageClass != IMAGE_SYM_CLASS_EXTERNAL) {
            target.local_arrays = true;
            continue;
        }
        TemplatePlacement& placement = placement_of(target, access, size_class);
        if (const char* problem = take_placement(file, symbol, placement))
            return problem;
    }
    return check_template_arrays(target);
}

// ---- Writing an object --------------------------------------------------

enum class NameForm { short_name, in_string_table };

// The headers, the section's bytes, the symbol table, the string table.
struct CoffLayout {
    bool i386;
    ArrayPlacement placement;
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
    layout.placement = place_array(target, array);
    layout.name_prefix = layout.i386 ? "_" : "";
    layout.symbol_name_size = std::strlen(layout.name_prefix) + std::strlen(array.name);
    layout.name_form = layout.symbol_name_size > kShortNameSize ? NameForm::in_string_table : NameForm::short_name;
    layout.symbol_count = target.has_features ? 2 : 1;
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
    return IMAGE_SCN_ALIGN_1BYTES * (log2_of(alignment) + 1);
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
    std::memcpy(section.Name, layout.placement.section_name, std::strlen(layout.placement.section_name));
    section.SizeOfRawData = static_cast<std::uint32_t>(array.size);
    // An empty section has no bytes to point at.
    section.PointerToRawData = array.size > 0 ? static_cast<std::uint32_t>(layout.raw_data_offset) : 0;
    section.Characteristics = static_cast<std::uint32_t>(layout.placement.section_flags) |
                              alignment_characteristic(layout.placement.alignment);
    return section;
}

// The template's @feat.00, which tells the linker what the object is made
// for: on i386, bit 0 lets an image with registered exception handlers
// (/SAFESEH) take it; others mark control-flow guard and the like.
CoffSymbol features_record(const ObjectTarget& target)
{
    CoffSymbol symbol{};
    std::memcpy(symbol.ShortName, "@feat.00", kShortNameSize);
    symbol.Value = target.features;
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

void put_file_header(ByteWriter& output, const CoffFileHeader& header)
{
    put_u16(output, header.Machine);
    put_u16(output, header.NumberOfSections);
    put_u32(output, header.TimeDateStamp);
    put_u32(output, header.PointerToSymbolTable);
    put_u32(output, header.NumberOfSymbols);
    put_u16(output, header.SizeOfOptionalHeader);
    put_u16(output, header.Characteristics);
}

void put_section_header(ByteWriter& output, const CoffSectionHeader& section)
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

void put_symbol(ByteWriter& output, const CoffSymbol& symbol, NameForm name_form)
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

const char* write_coff_object(std::FILE* file, const ObjectTarget& target, const ArrayObject& array)
{
    const CoffLayout layout = coff_layout(target, array);
    if (layout.end > UINT32_MAX)
        return "the name is too long for a COFF object file";

    ByteWriter output{};
    if (const char* problem = open_byte_writer(output, file, ByteOrder::little_endian))
        return problem;
    put_file_header(output, file_header(target, layout));
    put_section_header(output, section_header(layout, array));
    put_array_bytes(output, array);
    if (target.has_features)
        put_symbol(output, features_record(target), NameForm::short_name);
    put_symbol(output, array_record(layout, array), layout.name_form);
    put_u32(output, static_cast<std::uint32_t>(layout.string_table_size));
    if (layout.name_form == NameForm::in_string_table) {
        put_bytes(output, layout.name_prefix, std::strlen(layout.name_prefix));
        put_bytes(output, array.name, std::strlen(array.name));
        put_u8(output, 0);
    }
    return close_byte_writer(output);
}

ArrayLimit coff_limit(const ObjectTarget& target)
{
    return target.address_size == AddressSize::bits64
               ? ArrayLimit{UINT32_MAX, "a 64-bit COFF target, whose section sizes have 32 bits"}
               : ArrayLimit{k32BitLargestArray, "a 32-bit COFF target"};
}

}  // namespace

// COFF has no magic number: its machine field tells, so it is tried last.
const ObjectFormatCodec kCoffObjectFormat{.format = ObjectFormat::coff,
                                          .magics = nullptr,
                                          .magic_count = 0,
                                          .read = read_coff_target,
                                          .write = write_coff_object,
                                          .limit = coff_limit};
