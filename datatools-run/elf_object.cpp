// ELF: the target read from a template's header, and the writer of a
// relocatable object whose one data section holds the array's bytes, named by
// one global data symbol.
#include <cstring>

#include "object_file.hpp"

namespace {

// Values of the ELF definitions, under their own names.
constexpr std::size_t EI_NIDENT = 16;
constexpr unsigned char ELFMAG0 = 0x7F;
constexpr unsigned char ELFMAG1 = 'E';
constexpr unsigned char ELFMAG2 = 'L';
constexpr unsigned char ELFMAG3 = 'F';
constexpr std::size_t EI_CLASS = 4;
constexpr std::size_t EI_DATA = 5;
constexpr std::size_t EI_VERSION = 6;
constexpr std::size_t EI_OSABI = 7;
constexpr std::size_t EI_ABIVERSION = 8;
constexpr std::uint8_t ELFCLASS32 = 1;
constexpr std::uint8_t ELFCLASS64 = 2;
constexpr std::uint8_t ELFDATA2LSB = 1;
constexpr std::uint8_t ELFDATA2MSB = 2;
constexpr std::uint8_t EV_CURRENT = 1;
constexpr std::uint16_t ET_REL = 1;
constexpr std::uint16_t EM_NONE = 0;
constexpr std::uint16_t EM_X86_64 = 62;
constexpr std::uint32_t SHT_PROGBITS = 1;
constexpr std::uint32_t SHT_SYMTAB = 2;
constexpr std::uint32_t SHT_STRTAB = 3;
constexpr std::uint64_t SHF_WRITE = 0x1;
constexpr std::uint64_t SHF_ALLOC = 0x2;
constexpr std::uint8_t STB_GLOBAL = 1;
constexpr std::uint8_t STT_OBJECT = 1;
constexpr std::uint8_t STV_DEFAULT = 0;

// Where the header keeps what the target takes from it.
constexpr std::size_t kElf32HeaderSize = 52;
constexpr std::size_t kElf64HeaderSize = 64;
constexpr std::size_t kTypeOffset = 16;
constexpr std::size_t kMachineOffset = 18;
constexpr std::size_t kElf32FlagsOffset = 36;
constexpr std::size_t kElf64FlagsOffset = 48;

constexpr std::uint8_t st_info(std::uint8_t binding, std::uint8_t type)
{
    return static_cast<std::uint8_t>((binding << 4) + (type & 0xF));
}

// The sections, in the order of the section header table. No section symbol
// and no relocations: nothing refers to the section but the one symbol.
enum SectionIndex : std::uint16_t {
    null_section,
    data_section,
    stack_note_section,  // empty: tells the linker the stack need not be executable
    symtab_section,
    strtab_section,
    shstrtab_section,
    section_count,
};

// The first symbol is the null symbol, the only local one.
constexpr std::uint32_t kSymbolCount = 2;
constexpr std::uint32_t kFirstGlobalSymbol = 1;

struct ElfHeader {
    unsigned char e_ident[EI_NIDENT];
    std::uint16_t e_type;
    std::uint16_t e_machine;
    std::uint32_t e_version;
    std::uint64_t e_entry;
    std::uint64_t e_phoff;
    std::uint64_t e_shoff;
    std::uint32_t e_flags;
    std::uint16_t e_ehsize;
    std::uint16_t e_phentsize;
    std::uint16_t e_phnum;
    std::uint16_t e_shentsize;
    std::uint16_t e_shnum;
    std::uint16_t e_shstrndx;
};

struct ElfSectionHeader {
    std::uint32_t sh_name;
    std::uint32_t sh_type;
    std::uint64_t sh_flags;
    std::uint64_t sh_addr;
    std::uint64_t sh_offset;
    std::uint64_t sh_size;
    std::uint32_t sh_link;
    std::uint32_t sh_info;
    std::uint64_t sh_addralign;
    std::uint64_t sh_entsize;
};

struct ElfSymbol {
    std::uint32_t st_name;
    std::uint8_t st_info;
    std::uint8_t st_other;
    std::uint16_t st_shndx;
    std::uint64_t st_value;
    std::uint64_t st_size;
};

// Where everything goes: the header, the data at its alignment, the symbol
// table at the word size, the two string tables, the section headers last.
struct ElfLayout {
    AddressSize address_size;
    std::uint16_t header_size;
    std::uint16_t section_header_size;
    std::uint64_t symbol_size;
    std::uint64_t word_size;
    const char* section_names[section_count];
    std::uint32_t section_name_offsets[section_count];
    std::uint64_t name_size;
    std::uint64_t data_offset;
    std::uint64_t symtab_offset;
    std::uint64_t strtab_offset;
    std::uint64_t strtab_size;
    std::uint64_t shstrtab_offset;
    std::uint64_t shstrtab_size;
    std::uint64_t section_headers_offset;
    std::uint64_t end;
};

ElfLayout elf_layout(const ObjectTarget& target, const ArrayObject& array)
{
    ElfLayout layout{};
    const bool wide = target.address_size == AddressSize::bits64;
    layout.address_size = target.address_size;
    layout.header_size = wide ? 64 : 52;
    layout.section_header_size = wide ? 64 : 40;
    layout.symbol_size = wide ? 24 : 16;
    layout.word_size = wide ? 8 : 4;

    const char* const data_name = array.access == DataAccess::read_only ? ".rodata" : ".data";
    const char* const names[section_count] = {"", data_name, ".note.GNU-stack", ".symtab", ".strtab", ".shstrtab"};
    std::uint64_t names_size = 0;
    for (std::size_t i = 0; i < section_count; ++i) {
        layout.section_names[i] = names[i];
        layout.section_name_offsets[i] = static_cast<std::uint32_t>(names_size);
        names_size += std::strlen(names[i]) + 1;
    }
    layout.name_size = std::strlen(array.name);

    layout.data_offset = round_up(layout.header_size, array.alignment);
    layout.symtab_offset = round_up(layout.data_offset + array.size, layout.word_size);
    layout.strtab_offset = layout.symtab_offset + kSymbolCount * layout.symbol_size;
    layout.strtab_size = 1 + layout.name_size + 1;
    layout.shstrtab_offset = layout.strtab_offset + layout.strtab_size;
    layout.shstrtab_size = names_size;
    layout.section_headers_offset = round_up(layout.shstrtab_offset + layout.shstrtab_size, layout.word_size);
    layout.end = layout.section_headers_offset + section_count * std::uint64_t{layout.section_header_size};
    return layout;
}

// Addresses, offsets and sizes take a word of the class: 4 or 8 bytes.
void put_word(ObjectOutput& output, const ElfLayout& layout, std::uint64_t value)
{
    if (layout.address_size == AddressSize::bits64)
        put_u64(output, value);
    else
        put_u32(output, static_cast<std::uint32_t>(value));
}

void put_header(ObjectOutput& output, const ElfLayout& layout, const ElfHeader& header)
{
    put_bytes(output, header.e_ident, sizeof header.e_ident);
    put_u16(output, header.e_type);
    put_u16(output, header.e_machine);
    put_u32(output, header.e_version);
    put_word(output, layout, header.e_entry);
    put_word(output, layout, header.e_phoff);
    put_word(output, layout, header.e_shoff);
    put_u32(output, header.e_flags);
    put_u16(output, header.e_ehsize);
    put_u16(output, header.e_phentsize);
    put_u16(output, header.e_phnum);
    put_u16(output, header.e_shentsize);
    put_u16(output, header.e_shnum);
    put_u16(output, header.e_shstrndx);
}

// The two classes order a symbol's fields differently.
void put_symbol(ObjectOutput& output, const ElfLayout& layout, const ElfSymbol& symbol)
{
    put_u32(output, symbol.st_name);
    if (layout.address_size == AddressSize::bits64) {
        put_u8(output, symbol.st_info);
        put_u8(output, symbol.st_other);
        put_u16(output, symbol.st_shndx);
        put_u64(output, symbol.st_value);
        put_u64(output, symbol.st_size);
    } else {
        put_u32(output, static_cast<std::uint32_t>(symbol.st_value));
        put_u32(output, static_cast<std::uint32_t>(symbol.st_size));
        put_u8(output, symbol.st_info);
        put_u8(output, symbol.st_other);
        put_u16(output, symbol.st_shndx);
    }
}

void put_section_header(ObjectOutput& output, const ElfLayout& layout, const ElfSectionHeader& section)
{
    put_u32(output, section.sh_name);
    put_u32(output, section.sh_type);
    put_word(output, layout, section.sh_flags);
    put_word(output, layout, section.sh_addr);
    put_word(output, layout, section.sh_offset);
    put_word(output, layout, section.sh_size);
    put_u32(output, section.sh_link);
    put_u32(output, section.sh_info);
    put_word(output, layout, section.sh_addralign);
    put_word(output, layout, section.sh_entsize);
}

ElfHeader elf_header(const ObjectTarget& target, const ElfLayout& layout)
{
    ElfHeader header{};
    header.e_ident[0] = ELFMAG0;
    header.e_ident[1] = ELFMAG1;
    header.e_ident[2] = ELFMAG2;
    header.e_ident[3] = ELFMAG3;
    header.e_ident[EI_CLASS] = layout.address_size == AddressSize::bits64 ? ELFCLASS64 : ELFCLASS32;
    header.e_ident[EI_DATA] = target.byte_order == ByteOrder::big_endian ? ELFDATA2MSB : ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_ident[EI_OSABI] = target.os_abi;
    header.e_ident[EI_ABIVERSION] = target.abi_version;
    header.e_type = ET_REL;
    header.e_machine = target.machine;
    header.e_version = EV_CURRENT;
    header.e_shoff = layout.section_headers_offset;
    header.e_flags = target.flags;
    header.e_ehsize = layout.header_size;
    header.e_shentsize = layout.section_header_size;
    header.e_shnum = section_count;
    header.e_shstrndx = shstrtab_section;
    return header;
}

struct ElfSectionTable {
    ElfSectionHeader sections[section_count];
};

ElfSectionTable section_table(const ElfLayout& layout, const ArrayObject& array)
{
    ElfSectionTable table{};
    for (std::size_t i = 0; i < section_count; ++i)
        table.sections[i].sh_name = layout.section_name_offsets[i];

    table.sections[data_section].sh_type = SHT_PROGBITS;
    table.sections[data_section].sh_flags = array.access == DataAccess::read_only ? SHF_ALLOC : SHF_ALLOC | SHF_WRITE;
    table.sections[data_section].sh_offset = layout.data_offset;
    table.sections[data_section].sh_size = array.size;
    table.sections[data_section].sh_addralign = array.alignment;

    table.sections[stack_note_section].sh_type = SHT_PROGBITS;
    table.sections[stack_note_section].sh_offset = layout.data_offset + array.size;
    table.sections[stack_note_section].sh_addralign = 1;

    table.sections[symtab_section].sh_type = SHT_SYMTAB;
    table.sections[symtab_section].sh_offset = layout.symtab_offset;
    table.sections[symtab_section].sh_size = kSymbolCount * layout.symbol_size;
    table.sections[symtab_section].sh_link = strtab_section;
    table.sections[symtab_section].sh_info = kFirstGlobalSymbol;
    table.sections[symtab_section].sh_addralign = layout.word_size;
    table.sections[symtab_section].sh_entsize = layout.symbol_size;

    table.sections[strtab_section].sh_type = SHT_STRTAB;
    table.sections[strtab_section].sh_offset = layout.strtab_offset;
    table.sections[strtab_section].sh_size = layout.strtab_size;
    table.sections[strtab_section].sh_addralign = 1;

    table.sections[shstrtab_section].sh_type = SHT_STRTAB;
    table.sections[shstrtab_section].sh_offset = layout.shstrtab_offset;
    table.sections[shstrtab_section].sh_size = layout.shstrtab_size;
    table.sections[shstrtab_section].sh_addralign = 1;
    return table;
}

}  // namespace

const char* read_elf_target(const unsigned char* header, std::size_t size, ObjectTarget& target)
{
    const std::uint8_t elf_class = header[EI_CLASS];
    const std::uint8_t data = header[EI_DATA];
    if ((elf_class != ELFCLASS32 && elf_class != ELFCLASS64) || (data != ELFDATA2LSB && data != ELFDATA2MSB) ||
        header[EI_VERSION] != EV_CURRENT)
        return "the template is an ELF file of an unknown class, byte order or version";
    const bool wide = elf_class == ELFCLASS64;
    if (size < (wide ? kElf64HeaderSize : kElf32HeaderSize))
        return "the template is a cut-off ELF file";
    const ByteOrder byte_order = data == ELFDATA2MSB ? ByteOrder::big_endian : ByteOrder::little_endian;
    if (load_u16(header + kTypeOffset, byte_order) != ET_REL)
        return "the template is an ELF file but not a relocatable object";
    if (load_u16(header + kMachineOffset, byte_order) == EM_NONE)
        return "the template is an ELF object for no machine";

    target = ObjectTarget{};
    target.format = ObjectFormat::elf;
    target.byte_order = byte_order;
    target.address_size = wide ? AddressSize::bits64 : AddressSize::bits32;
    target.os_abi = header[EI_OSABI];
    target.abi_version = header[EI_ABIVERSION];
    target.machine = load_u16(header + kMachineOffset, byte_order);
    target.flags = load_u32(header + (wide ? kElf64FlagsOffset : kElf32FlagsOffset), byte_order);
    return nullptr;
}

ObjectTarget elf_x86_64_target()
{
    ObjectTarget target{};
    target.format = ObjectFormat::elf;
    target.byte_order = ByteOrder::little_endian;
    target.address_size = AddressSize::bits64;
    target.machine = EM_X86_64;
    return target;
}

const char* write_elf_object(const char* path, const ObjectTarget& target, const ArrayObject& array)
{
    const ElfLayout layout = elf_layout(target, array);
    if (layout.address_size == AddressSize::bits32 && layout.end > UINT32_MAX)
        return "the name is too long for a 32-bit object file";

    ElfSymbol symbol{};
    symbol.st_name = 1;  // after .strtab's leading NUL
    symbol.st_info = st_info(STB_GLOBAL, STT_OBJECT);
    symbol.st_other = STV_DEFAULT;
    symbol.st_shndx = data_section;
    symbol.st_value = 0;
    symbol.st_size = array.size;

    ObjectOutput output{};
    if (const char* problem = open_object_output(output, path, target.byte_order))
        return problem;
    put_header(output, layout, elf_header(target, layout));
    put_zeros_to(output, layout.data_offset);
    put_bytes(output, array.bytes, array.size);
    put_zeros_to(output, layout.symtab_offset);
    put_symbol(output, layout, ElfSymbol{});
    put_symbol(output, layout, symbol);
    put_u8(output, 0);
    put_bytes(output, array.name, layout.name_size);
    put_u8(output, 0);
    for (const char* name : layout.section_names)
        put_bytes(output, name, std::strlen(name) + 1);
    put_zeros_to(output, layout.section_headers_offset);
    for (const ElfSectionHeader& section : section_table(layout, array).sections)
        put_section_header(output, layout, section);
    return close_object_output(output);
}
