// ELF: the target read from a template (its header, where its arrays lie, the
// sections the linker merges), and the writer of a relocatable object whose
// one data section holds the array's bytes, named by one data symbol.
#include "object/elf_object.hpp"

#include <cstring>
#include <iterator>

#include "object/array_placement.hpp"
#include "object/bounded_reads.hpp"

namespace {

// Values of the ELF definitions, under their own names.
constexpr std::size_t EI_NIDENT = 16;
// These four bytes are put one by one into e_ident by elf_header. The reading side never compares
// them: the same values stand again in kElfMagics, so the two must agree.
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
constexpr std::uint32_t SHT_PROGBITS = 1;
constexpr std::uint32_t SHT_SYMTAB = 2;
constexpr std::uint32_t SHT_STRTAB = 3;
constexpr std::uint32_t SHT_NOTE = 7;
constexpr std::uint32_t SHT_NOBITS = 8;
// Lies below SHT_LOPROC, outside the processor range, so linker_merges has to test for it
// separately.
constexpr std::uint32_t SHT_GNU_ATTRIBUTES = 0x6FFFFFF5;
// From here to SHT_HIPROC the meaning of a type depends on the machine: one number may be build
// attributes on one and something else on another. A type in this range is therefore not enough
// for linker_merges, which also wants the name to end in ".attributes".
constexpr std::uint32_t SHT_LOPROC = 0x70000000;
constexpr std::uint32_t SHT_HIPROC = 0x7FFFFFFF;
constexpr std::uint64_t SHF_WRITE = 0x1;
constexpr std::uint64_t SHF_ALLOC = 0x2;
constexpr std::uint64_t SHF_GROUP = 0x200;
constexpr std::uint64_t SHF_MASKPROC = 0xF0000000;
// Section indices from here up are reserved for special meanings such as absolute or common
// symbols. Keeping the section count below it lets take_placement turn those symbols away with a
// plain comparison against the count.
constexpr std::uint16_t SHN_LORESERVE = 0xFF00;
constexpr std::uint8_t STB_GLOBAL = 1;
constexpr std::uint32_t NT_GNU_PROPERTY_TYPE_0 = 5;

// The sizes of the header, of a section header (both written in half-word
// fields, e_ehsize and e_shentsize) and of a symbol, for each class.
constexpr std::uint16_t kElf32HeaderSize = 52;
constexpr std::uint16_t kElf64HeaderSize = 64;
constexpr std::uint16_t kElf32SectionHeaderSize = 40;
constexpr std::uint16_t kElf64SectionHeaderSize = 64;
constexpr std::uint64_t kElf32SymbolSize = 16;
constexpr std::uint64_t kElf64SymbolSize = 24;

// Where the header keeps what the target takes from it.
constexpr std::size_t kTypeOffset = 16;
constexpr std::size_t kMachineOffset = 18;
// The header begins alike in both classes up to e_version, which ends at 24. Entry point, program
// header offset and section table offset follow, each a word of the class, so e_flags lies at 24 +
// 3 * 4 = 36 in a 32-bit file and at 24 + 3 * 8 = 48 in a 64-bit one.
constexpr std::size_t kElf32FlagsOffset = 36;
constexpr std::size_t kElf64FlagsOffset = 48;
constexpr std::size_t kElf32SectionTableOffset = 32;
constexpr std::size_t kElf64SectionTableOffset = 40;
constexpr std::size_t kElf32SectionCountsOffset = 46;  // e_shentsize, e_shnum, e_shstrndx
constexpr std::size_t kElf64SectionCountsOffset = 58;

// The flags of a data section that say where and how it is loaded; a
// template's grouping and merging of its own sections say nothing of ours.
constexpr std::uint64_t kPlacementFlags = SHF_WRITE | SHF_ALLOC | SHF_MASKPROC;

// One form for both classes, with the word-sized fields at their 64-bit width and the values in
// host byte order. It is not an image of the file: put_header writes it field by field, which
// settles width, byte order and the absence of padding.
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

// Shared by reading and writing: section_at widens a 32-bit entry into it, put_section_header
// narrows it again. A value-initialised one is the null section's header, with which the table has
// to begin.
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

// The field order is that of the 64-bit class; symbol_at and put_symbol each rearrange for the
// 32-bit one. Value-initialised, it is the null symbol that must stand at index 0.
struct ElfSymbol {
    std::uint32_t st_name;
    std::uint8_t st_info;
    std::uint8_t st_other;
    std::uint16_t st_shndx;
    std::uint64_t st_value;
    std::uint64_t st_size;
};

// ---- Reading a template -------------------------------------------------

// The template as the reader walks it; the section table's place was
// checked against the file's size before any section is read.
struct ElfTemplate {
    // Borrowed from the caller for the length of the reading; what the target needs is copied out
    // of it.
    const unsigned char* bytes;
    std::size_t size;
    ByteOrder byte_order;
    bool wide;
    std::uint64_t section_table;
    std::uint16_t section_count;
};

ElfSectionHeader section_at(const ElfTemplate& file, std::uint32_t index)
{
    const std::size_t entry_size = file.wide ? kElf64SectionHeaderSize : kElf32SectionHeaderSize;
    const unsigned char* at = file.bytes + file.section_table + index * entry_size;
    const std::size_t word = file.wide ? 8 : 4;
    ElfSectionHeader section{};
    section.sh_name = load_u32(at, file.byte_order);
    section.sh_type = load_u32(at + 4, file.byte_order);
    section.sh_flags = load_word(at + 8, file.wide, file.byte_order);
    section.sh_addr = load_word(at + 8 + word, file.wide, file.byte_order);
    section.sh_offset = load_word(at + 8 + 2 * word, file.wide, file.byte_order);
    section.sh_size = load_word(at + 8 + 3 * word, file.wide, file.byte_order);
    section.sh_link = load_u32(at + 8 + 4 * word, file.byte_order);
    section.sh_info = load_u32(at + 12 + 4 * word, file.byte_order);
    section.sh_addralign = load_word(at + 16 + 4 * word, file.wide, file.byte_order);
    section.sh_entsize = load_word(at + 16 + 5 * word, file.wide, file.byte_order);
    return section;
}

// Reads 24 bytes in a 64-bit file and 16 in a 32-bit one, without a bounds check: read_arrays
// steps only over whole entries of a table that lies within the file.
ElfSymbol symbol_at(const ElfTemplate& file, const unsigned char* at)
{
    ElfSymbol symbol{};
    symbol.st_name = load_u32(at, file.byte_order);
    if (file.wide) {
        symbol.st_info = at[4];
        symbol.st_other = at[5];
        symbol.st_shndx = load_u16(at + 6, file.byte_order);
        symbol.st_value = load_u64(at + 8, file.byte_order);
        symbol.st_size = load_u64(at + 16, file.byte_order);
    } else {
        symbol.st_value = load_u32(at + 4, file.byte_order);
        symbol.st_size = load_u32(at + 8, file.byte_order);
        symbol.st_info = at[12];
        symbol.st_other = at[13];
        symbol.st_shndx = load_u16(at + 14, file.byte_order);
    }
    return symbol;
}

// A name in a string table section: NUL-ended within the section, which lies
// within the file. False otherwise.
bool name_in(const ElfTemplate& file, const ElfSectionHeader& strings, std::uint64_t offset, const char*& name,
             std::size_t& name_size)
{
    if (strings.sh_type != SHT_STRTAB || !within(file.size, strings.sh_offset, strings.sh_size))
        return false;
    return string_in_table(file.bytes + strings.sh_offset, strings.sh_size, offset, name, name_size);
}

bool ends_with(const char* name, std::size_t name_size, const char* ending)
{
    // The size is compared first, so that the pointer never moves before the start of a shorter
    // name. For ".ARM.attributes", 15 characters, the comparison with the 11 of ".attributes"
    // begins at character 4.
    const std::size_t ending_size = std::strlen(ending);
    return name_size >= ending_size && std::memcmp(name + name_size - ending_size, ending, ending_size) == 0;
}

// The sections every object of a program should carry alike, which the
// linker merges or checks across them: the stack note, the property note
// (x86 CET and ISA levels, AArch64 BTI and PAC) and the build attributes of
// ARM, RISC-V, PowerPC and the like.
bool linker_merges(const char* name, std::size_t name_size, std::uint32_t type)
{
    // Note sections are picked by their exact names, so other notes of the template, a build ID
    // for example, stay behind. Names alone also pick .MIPS.abiflags; the remaining attribute
    // sections are known by type, in the processor's range together with the ending of the name.
    return is_name(name, name_size, ".note.GNU-stack") || is_name(name, name_size, ".note.gnu.property") ||
           is_name(name, name_size, ".MIPS.abiflags") || type == SHT_GNU_ATTRIBUTES ||
           (type >= SHT_LOPROC && type <= SHT_HIPROC && ends_with(name, name_size, ".attributes"));
}

// GNU properties in a note's description: each a type, a data size, and the
// data padded to the word size of the object's class.
bool properties_fit(const unsigned char* bytes, std::uint64_t size, std::uint64_t word, ByteOrder byte_order)
{
    // A property with 4 bytes of data takes 8 + 8 = 16 bytes in a 64-bit object and 8 + 4 = 12 in
    // a 32-bit one. An empty description fits trivially. The padding must lie within the
    // description too, since it is the rounded size that is tested.
    std::uint64_t at = 0;
    while (at < size) {
        if (!within(size, at, 8))
            return false;
        // Held in 64 bits, so that rounding up a size close to the 32-bit maximum does not wrap to
        // a small number and pass the next test.
        const std::uint64_t data_size = load_u32(bytes + at + 4, byte_order);
        if (!within(size, at + 8, round_up(data_size, word)))
            return false;
        at += 8 + round_up(data_size, word);
    }
    return true;
}

// A note section as its readers walk it: each note a header of three words,
// its NUL-ended name from offset 12, its description from there rounded up
// to the section's alignment (4, or 8 for the property note of a 64-bit
// object), the next note after the description rounded up again.
const char* check_notes(const ElfTemplate& file, const ElfSectionHeader& section, const char* name,
                        std::size_t name_size)
{
    // The stack note is excused because it is commonly an empty section of type PROGBITS, whose
    // message is its name and flags. Such a one is accepted below without its contents being
    // walked; another section with a note's name must have a note's type.
    if (!is_name(name, name_size, ".note.GNU-stack") && section.sh_type != SHT_NOTE)
        return "the template holds a note section whose type is not a note's";
    if (section.sh_type != SHT_NOTE)
        return nullptr;
    // Alignments of 0, 1 and 2 are read as 4, the least step between notes.
    const std::uint64_t alignment = section.sh_addralign <= 4 ? 4 : section.sh_addralign;
    if (alignment != 4 && alignment != 8)
        return "the template holds a malformed note section: aligned to neither 4 nor 8 bytes";
    const unsigned char* const bytes = file.bytes + section.sh_offset;
    const std::uint64_t size = section.sh_size;
    std::uint64_t at = 0;
    while (at < size) {
        if (!within(size, at, 12))
            return "the template holds a malformed note section: a note's header runs past its end";
        const std::uint64_t note_name_size = load_u32(bytes + at, file.byte_order);
        const std::uint64_t description_size = load_u32(bytes + at + 4, file.byte_order);
        // With alignment 8 and the name "GNU", size 4 with its NUL, the first description starts
        // at round_up(0 + 12 + 4, 8) = 16; 16 bytes of description make the next note start at 32.
        // Both sizes come from 32-bit fields and are added in 64 bits, so they can be summed
        // before they are tested. As next is rounded, a last note whose padding is cut off is
        // refused.
        const std::uint64_t description_at = round_up(at + 12 + note_name_size, alignment);
        const std::uint64_t next = round_up(description_at + description_size, alignment);
        if (note_name_size > size || description_size > size || next > size)
            return "the template holds a malformed note section: a note's name or description runs past its end";
        // A size of 0 means no name at all and is allowed; without that test the index would fall
        // on the byte before the name.
        if (note_name_size != 0 && bytes[at + 12 + note_name_size - 1] != '\0')
            return "the template holds a malformed note section: a note's name does not end with NUL";
        // A note's type has a meaning only together with its owner's name, so both are compared.
        // The four bytes of "GNU" include its NUL.
        const bool gnu_properties = load_u32(bytes + at + 8, file.byte_order) == NT_GNU_PROPERTY_TYPE_0 &&
                                    note_name_size == 4 && std::memcmp(bytes + at + 12, "GNU", 4) == 0;
        if (gnu_properties &&
            !properties_fit(bytes + description_at, description_size, file.wide ? 8 : 4, file.byte_order))
            return "the template holds a malformed property note: a property runs past its note";
        // Lies at least 12 bytes further on, the size of a note's header, so the walk ends even
        // when name and description are both empty.
        at = next;
    }
    return nullptr;
}

// Build attributes (ARM, RISC-V, GNU, ...): the version 'A', then vendor
// subsections, each its length, its vendor's NUL-ended name, then
// subsubsections of a ULEB128 tag and a length, every length counting its own
// field and lying within what holds it.
const char* check_attributes(const ElfTemplate& file, const ElfSectionHeader& section)
{
    constexpr const char* kMalformed = "the template holds a malformed attribute section";
    const unsigned char* const bytes = file.bytes + section.sh_offset;
    const std::uint64_t size = section.sh_size;
    // The size is tested first, because an empty section has no version byte to read. A section
    // with the version byte alone passes, as the loop then has nothing to walk.
    if (size == 0 || bytes[0] != 'A')
        return kMalformed;
    std::uint64_t at = 1;
    while (at < size) {
        if (!within(size, at, 4))
            return kMalformed;
        const std::uint64_t length = load_u32(bytes + at, file.byte_order);
        // The length counts its own four bytes. A smaller one would make length - 4 below wrap to
        // a huge search range, and a length of 0 would keep the loop at the same place for ever.
        if (length < 4 || !within(size, at, length))
            return kMalformed;
        const unsigned char* const vendor = bytes + at + 4;
        // The search stops at the end of this subsection, so a vendor's name cannot borrow its NUL
        // from the next one.
        const void* vendor_end = std::memchr(vendor, '\0', static_cast<std::size_t>(length - 4));
        if (vendor_end == nullptr)
            return kMalformed;
        // The first subsubsection begins right after the vendor's NUL. For the vendor "aeabi" in
        // the first subsection, at is 1, the name starts at 5 and its NUL is at 10, so inner is 1
        // + 4 + 5 + 1 = 11.
        std::uint64_t inner =
            at + 4 + static_cast<std::uint64_t>(static_cast<const unsigned char*>(vendor_end) - vendor) + 1;
        const std::uint64_t end = at + length;
        while (inner < end) {
            // In ULEB128 a set high bit says that another byte follows, so tag_end stops on the
            // tag's last byte; for a one-byte tag it does not move. The tag's value is not needed,
            // just where it ends, because the length stands right behind it.
            std::uint64_t tag_end = inner;
            while (tag_end < end && (bytes[tag_end] & 0x80) != 0)
                ++tag_end;
            if (tag_end >= end || !within(end, tag_end + 1, 4))
                return kMalformed;
            const std::uint64_t inner_length = load_u32(bytes + tag_end + 1, file.byte_order);
            // The length counts from the tag's first byte, so it must cover at least the tag and
            // the length field: 5 bytes for a one-byte tag. This minimum also guarantees that
            // inner advances. The contents behind it are not examined.
            if (inner_length < tag_end + 1 + 4 - inner || !within(end, inner, inner_length))
                return kMalformed;
            inner += inner_length;
        }
        at = end;
    }
    return nullptr;
}

// A copied section checked as its format defines it: what is copied into
// every object must be something its readers and the linker take.
const char* check_copied(const ElfTemplate& file, const ElfSectionHeader& section, const char* name,
                         std::size_t name_size)
{
    // Tested by name before the other formats, as this section is neither a note nor a list of
    // attributes. One of type NOBITS would claim 24 bytes that the file does not hold.
    if (is_name(name, name_size, ".MIPS.abiflags"))
        return section.sh_size == 24 && section.sh_type != SHT_NOBITS
                   ? nullptr
                   : "the template's .MIPS.abiflags section is not the 24 bytes of its version 0";
    // The prefix is tested beside the type so that a stack note of type PROGBITS goes to
    // check_notes. Left to check_attributes, it would be refused for being empty.
    if (section.sh_type == SHT_NOTE || (name_size > 6 && std::memcmp(name, ".note.", 6) == 0))
        return check_notes(file, section, name, name_size);
    return check_attributes(file, section);
}

// Takes one section into the target's fixed storage, for elf_layout to place in each object. All
// tests come before the first write, so a refused section leaves the target as it was. The target
// must come in with its counts at zero and its name fields zero-filled.
const char* copy_section(const ElfTemplate& file, const ElfSectionHeader& section, const char* name,
                         std::size_t name_size, ObjectTarget& target)
{
    // A NOBITS section occupies no bytes in the file, whatever its sh_size says. The checks below
    // read sh_size directly, but a NOBITS section does not get as far as having bytes read there:
    // the stack note is let through unread and the others are refused by type. Group membership
    // and links are refused because they refer to other sections of the template, whose indices
    // mean nothing in the new object.
    const std::uint64_t size = section.sh_type == SHT_NOBITS ? 0 : section.sh_size;
    // The object pads up to each section's alignment: only one an object of
    // data can state keeps it small.
    if ((section.sh_flags & SHF_GROUP) != 0 || section.sh_link != 0 || !within(file.size, section.sh_offset, size) ||
        (section.sh_addralign != 0 && !is_supported_alignment(section.sh_addralign)))
        return "the template holds a malformed note or attribute section";
    // Has to follow the range test above: the format checks trust that the section's bytes lie
    // within the file.
    if (const char* problem = check_copied(file, section, name, name_size))
        return problem;
    // A name exactly as long as the capacity is refused too, since the field must also hold its
    // NUL.
    if (target.copied_count == kCopiedSectionCapacity || name_size >= kSectionNameCapacity ||
        !within(kCopiedBytesCapacity, target.copied_size, size))
        return "the template's notes and attribute sections are more than an object of data takes";
    CopiedSection& copy = target.copied[target.copied_count++];
    // Copies the characters without a NUL. The writer later takes strlen of this field, so it
    // relies on the zeros that were there before.
    std::memcpy(copy.name, name, name_size);
    copy.type = section.sh_type;
    copy.flags = section.sh_flags;
    copy.alignment = section.sh_addralign;
    copy.entry_size = section.sh_entsize;
    // An offset into copied_bytes, not into a file. The sections are packed there without padding;
    // elf_layout applies their alignments when it gives them their places in an object.
    copy.offset = target.copied_size;
    copy.size = static_cast<std::size_t>(size);
    std::memcpy(target.copied_bytes + target.copied_size, file.bytes + section.sh_offset, copy.size);
    target.copied_size += copy.size;
    return nullptr;
}

// Where the compiler put one of the template's arrays.
const char* take_placement(const ElfTemplate& file, const ElfSectionHeader& names, const ElfSymbol& symbol,
                           const char* symbol_name, std::size_t symbol_name_size, TemplatePlacement& placement)
{
    if (symbol.st_shndx == 0 || symbol.st_shndx >= file.section_count)
        return "the template's arrays are not defined in its sections";
    const ElfSectionHeader section = section_at(file, symbol.st_shndx);
    const char* name = nullptr;
    std::size_t name_size = 0;
    if (!name_in(file, names, section.sh_name, name, name_size))
        return "the template is a malformed ELF object";
    if (section.sh_type != SHT_PROGBITS)
        return "the template's arrays are not in data sections: compile it from the template source, whose arrays "
               "hold data";
    const std::uint64_t alignment = section.sh_addralign == 0 ? 1 : section.sh_addralign;
    if (!is_supported_alignment(alignment))
        return kAlignedBeyondLargestOrOdd.text;
    // "-fdata-sections" names each array's section after the array.
    if (!take_section_name(placement, name, name_size, symbol_name, symbol_name_size))
        return "the template's arrays lie in a section of too long a name";
    placement.section_type = section.sh_type;
    placement.section_flags = section.sh_flags & kPlacementFlags;
    placement.alignment = static_cast<std::uint32_t>(alignment);
    placement.symbol_info = symbol.st_info;
    placement.symbol_other = symbol.st_other;
    placement.found = true;
    return nullptr;
}

const char* read_arrays(const ElfTemplate& file, const ElfSectionHeader& names, const ElfSectionHeader& symbols,
                        ObjectTarget& target)
{
    const std::uint64_t symbol_size = file.wide ? kElf64SymbolSize : kElf32SymbolSize;
    if (symbols.sh_entsize != symbol_size || !within(file.size, symbols.sh_offset, symbols.sh_size) ||
        symbols.sh_link == 0 || symbols.sh_link >= file.section_count)
        return "the template is an ELF object with a malformed symbol table";
    const ElfSectionHeader symbol_names = section_at(file, symbols.sh_link);
    for (std::uint64_t offset = symbol_size; offset + symbol_size <= symbols.sh_size; offset += symbol_size) {
        const ElfSymbol symbol = symbol_at(file, file.bytes + symbols.sh_offset + offset);
        const char* name = nullptr;
        std::size_t name_size = 0;
        if (!name_in(file, symbol_names, symbol.st_name, name, name_size))
            return "the template is an ELF object with a malformed symbol table";
        DataAccess access = DataAccess::writable;
        std::size_t size_class = 0;
        if (!template_array_of(name, name_size, access, size_class))
            continue;
        // A symbol that is not global is no array another object takes for its own.
        if ((symbol.st_info >> 4) != STB_GLOBAL) {
            target.local_arrays = true;
            continue;
        }
        // AddressSanitizer (Clang's) counts the red zone after an array in its
        // symbol's size; the array itself is never smaller than its name says.
        if (symbol.st_size < class_size(size_class))
            return "the template's arrays are smaller than their names give";
        TemplatePlacement& placement = placement_of(target, access, size_class);
        if (const char* problem = take_placement(file, names, symbol, name, name_size, placement))
            return problem;
    }
    return check_template_arrays(target);
}

const char* read_elf_target(const unsigned char* bytes, std::size_t size, ObjectTarget& target)
{
    if (size < EI_NIDENT)
        return "the template is a cut-off ELF file";
    const std::uint8_t elf_class = bytes[EI_CLASS];
    const std::uint8_t data = bytes[EI_DATA];
    if ((elf_class != ELFCLASS32 && elf_class != ELFCLASS64) || (data != ELFDATA2LSB && data != ELFDATA2MSB) ||
        bytes[EI_VERSION] != EV_CURRENT)
        return "the template is an ELF file of an unknown class, byte order or version";
    const bool wide = elf_class == ELFCLASS64;
    if (size < (wide ? kElf64HeaderSize : kElf32HeaderSize))
        return "the template is a cut-off ELF file";
    const ByteOrder byte_order = data == ELFDATA2MSB ? ByteOrder::big_endian : ByteOrder::little_endian;
    if (load_u16(bytes + kTypeOffset, byte_order) != ET_REL)
        return "the template is an ELF file but not a relocatable object";
    if (load_u16(bytes + kMachineOffset, byte_order) == EM_NONE)
        return "the template is an ELF object for no machine";

    target.format = ObjectFormat::elf;
    target.byte_order = byte_order;
    target.address_size = wide ? AddressSize::bits64 : AddressSize::bits32;
    target.os_abi = bytes[EI_OSABI];
    target.abi_version = bytes[EI_ABIVERSION];
    target.machine = load_u16(bytes + kMachineOffset, byte_order);
    target.flags = load_u32(bytes + (wide ? kElf64FlagsOffset : kElf32FlagsOffset), byte_order);

    // The section table, whole within the file; no extended numbering, which
    // only objects of some 65,000 sections need.
    ElfTemplate file{bytes, size, byte_order, wide, 0, 0};
    file.section_table = wide ? load_u64(bytes + kElf64SectionTableOffset, byte_order)
                              : load_u32(bytes + kElf32SectionTableOffset, byte_order);
    const unsigned char* counts = bytes + (wide ? kElf64SectionCountsOffset : kElf32SectionCountsOffset);
    const std::uint16_t entry_size = load_u16(counts, byte_order);
    file.section_count = load_u16(counts + 2, byte_order);
    const std::uint16_t names_index = load_u16(counts + 4, byte_order);
    if (entry_size != (wide ? kElf64SectionHeaderSize : kElf32SectionHeaderSize) || file.section_count == 0 ||
        file.section_count >= SHN_LORESERVE || names_index == 0 || names_index >= file.section_count ||
        !within(size, file.section_table, std::uint64_t{file.section_count} * entry_size))
        return "the template is an ELF object with a malformed section table";

    const ElfSectionHeader names = section_at(file, names_index);
    std::uint32_t symbols_index = 0;
    bool lto = false;
    for (std::uint32_t i = 1; i < file.section_count; ++i) {
        const ElfSectionHeader section = section_at(file, i);
        const char* name = nullptr;
        std::size_t name_size = 0;
        if (!name_in(file, names, section.sh_name, name, name_size))
            return "the template is an ELF object with malformed section names";
        if (section.sh_type == SHT_SYMTAB && symbols_index == 0)
            symbols_index = i;
        // GCC's -flto writes its intermediate code into such sections.
        if (name_size > 9 && std::memcmp(name, ".gnu.lto_", 9) == 0)
            lto = true;
        if (!linker_merges(name, name_size, section.sh_type))
            continue;
        if (const char* problem = copy_section(file, section, name, name_size, target))
            return problem;
    }
    const char* const problem = symbols_index == 0 ? "the template is an ELF object without a symbol table"
                                                   : read_arrays(file, names, section_at(file, symbols_index), target);
    // A slim LTO object holds intermediate code and no arrays.
    if (problem != nullptr && lto && check_template_arrays(target) != nullptr)
        return "the template is GCC's LTO intermediate code (compiled with -flto), with no arrays: compile it with "
               "-fno-lto";
    return problem;
}

// ---- Writing an object --------------------------------------------------

// The sections, in the order of the section header table: the null section,
// the data, the template's copied sections, then the tables. No section
// symbol and no relocations: nothing refers to the data but the one symbol.
constexpr std::uint16_t kDataSection = 1;
// With two copied sections the table is: null 0, data 1, copied 2 and 3, .symtab 4, .strtab 5,
// .shstrtab 6, seven in all. elf_layout derives the later indices from this, and write_elf_object
// must emit the headers in the same order.
constexpr std::uint16_t kFirstCopiedSection = 2;

// The first symbol is the null symbol, the only local one.
constexpr std::uint32_t kSymbolCount = 2;
// For a symbol table sh_info holds the index of the first symbol that is not local, and linkers
// rely on it.
constexpr std::uint32_t kFirstGlobalSymbol = 1;

// Where everything goes: the header, the data at its alignment, each copied
// section at its own, the symbol table at the word size, the two string
// tables, the section headers last.
struct ElfLayout {
    // Taken over from the target, so that the put functions can choose field widths and order from
    // the layout alone.
    AddressSize address_size;
    ArrayPlacement placement;
    std::uint16_t header_size;
    std::uint16_t section_header_size;
    std::uint64_t symbol_size;
    std::uint64_t word_size;
    std::uint16_t section_count;
    std::uint16_t symtab_section;
    std::uint16_t strtab_section;
    std::uint16_t shstrtab_section;
    // The length of the array's name without its NUL, measured once because the name enters
    // .strtab and perhaps the section's name too.
    std::uint64_t name_size;
    std::uint64_t data_offset;
    std::uint64_t copied_offsets[kCopiedSectionCapacity];
    // Offsets into .shstrtab: the data's name, each copied one's, then the tables'.
    std::uint32_t data_name_offset;
    std::uint32_t copied_name_offsets[kCopiedSectionCapacity];
    std::uint32_t symtab_name_offset;
    std::uint32_t strtab_name_offset;
    std::uint32_t shstrtab_name_offset;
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
    layout.placement = place_array(target, array);
    layout.header_size = wide ? kElf64HeaderSize : kElf32HeaderSize;
    layout.section_header_size = wide ? kElf64SectionHeaderSize : kElf32SectionHeaderSize;
    layout.symbol_size = wide ? kElf64SymbolSize : kElf32SymbolSize;
    layout.word_size = wide ? 8 : 4;
    layout.symtab_section = static_cast<std::uint16_t>(kFirstCopiedSection + target.copied_count);
    layout.strtab_section = static_cast<std::uint16_t>(layout.symtab_section + 1);
    layout.shstrtab_section = static_cast<std::uint16_t>(layout.symtab_section + 2);
    layout.section_count = static_cast<std::uint16_t>(layout.symtab_section + 3);
    layout.name_size = std::strlen(array.name);

    std::uint64_t names_size = 1;  // the leading NUL: the null section's name
    layout.data_name_offset = static_cast<std::uint32_t>(names_size);
    names_size += std::strlen(layout.placement.section_name) + 1;
    if (layout.placement.named_after_array)
        names_size += 1 + layout.name_size;
    for (std::size_t i = 0; i < target.copied_count; ++i) {
        layout.copied_name_offsets[i] = static_cast<std::uint32_t>(names_size);
        names_size += std::strlen(target.copied[i].name) + 1;
    }
    layout.symtab_name_offset = static_cast<std::uint32_t>(names_size);
    names_size += std::strlen(".symtab") + 1;
    layout.strtab_name_offset = static_cast<std::uint32_t>(names_size);
    names_size += std::strlen(".strtab") + 1;
    layout.shstrtab_name_offset = static_cast<std::uint32_t>(names_size);
    names_size += std::strlen(".shstrtab") + 1;

    layout.data_offset = round_up(layout.header_size, layout.placement.alignment);
    std::uint64_t end = layout.data_offset + array.size;
    for (std::size_t i = 0; i < target.copied_count; ++i) {
        const std::uint64_t alignment = target.copied[i].alignment == 0 ? 1 : target.copied[i].alignment;
        layout.copied_offsets[i] = round_up(end, alignment);
        end = layout.copied_offsets[i] + target.copied[i].size;
    }
    layout.symtab_offset = round_up(end, layout.word_size);
    layout.strtab_offset = layout.symtab_offset + kSymbolCount * layout.symbol_size;
    layout.strtab_size = 1 + layout.name_size + 1;
    layout.shstrtab_offset = layout.strtab_offset + layout.strtab_size;
    layout.shstrtab_size = names_size;
    layout.section_headers_offset = round_up(layout.shstrtab_offset + layout.shstrtab_size, layout.word_size);
    layout.end = layout.section_headers_offset + layout.section_count * std::uint64_t{layout.section_header_size};
    return layout;
}

// Addresses, offsets and sizes take a word of the class: 4 or 8 bytes.
void put_header(ByteWriter& output, const ElfLayout& layout, const ElfHeader& header)
{
    put_bytes(output, header.e_ident, sizeof header.e_ident);
    put_u16(output, header.e_type);
    put_u16(output, header.e_machine);
    put_u32(output, header.e_version);
    put_address(output, layout.address_size, header.e_entry);
    put_address(output, layout.address_size, header.e_phoff);
    put_address(output, layout.address_size, header.e_shoff);
    put_u32(output, header.e_flags);
    put_u16(output, header.e_ehsize);
    put_u16(output, header.e_phentsize);
    put_u16(output, header.e_phnum);
    put_u16(output, header.e_shentsize);
    put_u16(output, header.e_shnum);
    put_u16(output, header.e_shstrndx);
}

// The two classes order a symbol's fields differently.
void put_symbol(ByteWriter& output, const ElfLayout& layout, const ElfSymbol& symbol)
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

void put_section_header(ByteWriter& output, const ElfLayout& layout, const ElfSectionHeader& section)
{
    put_u32(output, section.sh_name);
    put_u32(output, section.sh_type);
    put_address(output, layout.address_size, section.sh_flags);
    put_address(output, layout.address_size, section.sh_addr);
    put_address(output, layout.address_size, section.sh_offset);
    put_address(output, layout.address_size, section.sh_size);
    put_u32(output, section.sh_link);
    put_u32(output, section.sh_info);
    put_address(output, layout.address_size, section.sh_addralign);
    put_address(output, layout.address_size, section.sh_entsize);
}

ElfHeader elf_header(const ObjectTarget& target, const ElfLayout& layout)
{
    // What is not set below stays zero: a relocatable object has no entry point and no program
    // headers.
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
    header.e_shnum = layout.section_count;
    header.e_shstrndx = layout.shstrtab_section;
    return header;
}

ElfSectionHeader data_section_header(const ElfLayout& layout, const ArrayObject& array)
{
    // The address stays zero because the linker assigns it, and the entry size because the data is
    // no table of fixed records.
    ElfSectionHeader section{};
    section.sh_name = layout.data_name_offset;
    section.sh_type = layout.placement.section_type;
    section.sh_flags = layout.placement.section_flags;
    section.sh_offset = layout.data_offset;
    section.sh_size = array.size;
    section.sh_addralign = layout.placement.alignment;
    return section;
}

ElfSectionHeader copied_section_header(const ElfLayout& layout, const CopiedSection& copied, std::size_t index)
{
    ElfSectionHeader section{};
    section.sh_name = layout.copied_name_offsets[index];
    section.sh_type = copied.type;
    section.sh_flags = copied.flags;
    section.sh_offset = layout.copied_offsets[index];
    section.sh_size = copied.size;
    section.sh_addralign = copied.alignment;
    section.sh_entsize = copied.entry_size;
    return section;
}

ElfSectionHeader symtab_header(const ElfLayout& layout)
{
    ElfSectionHeader section{};
    section.sh_name = layout.symtab_name_offset;
    section.sh_type = SHT_SYMTAB;
    section.sh_offset = layout.symtab_offset;
    section.sh_size = kSymbolCount * layout.symbol_size;
    // Tells readers which string table the symbols' names are in; section names go through
    // e_shstrndx instead.
    section.sh_link = layout.strtab_section;
    section.sh_info = kFirstGlobalSymbol;
    section.sh_addralign = layout.word_size;
    section.sh_entsize = layout.symbol_size;
    return section;
}

ElfSectionHeader string_table_header(std::uint32_t name, std::uint64_t offset, std::uint64_t size)
{
    // Flags stay zero: the string tables serve the linker and are not loaded with the program.
    ElfSectionHeader section{};
    section.sh_name = name;
    section.sh_type = SHT_STRTAB;
    section.sh_offset = offset;
    section.sh_size = size;
    section.sh_addralign = 1;
    return section;
}

const char* write_elf_object(std::FILE* file, const ObjectTarget& target, const ArrayObject& array)
{
    const ElfLayout layout = elf_layout(target, array);
    if (layout.address_size == AddressSize::bits32 && layout.end > UINT32_MAX)
        return "the name is too long for a 32-bit object file";

    ElfSymbol symbol{};
    symbol.st_name = 1;  // after .strtab's leading NUL
    symbol.st_info = layout.placement.symbol_info;
    symbol.st_other = layout.placement.symbol_other;
    symbol.st_shndx = kDataSection;
    symbol.st_value = 0;
    symbol.st_size = array.size;

    ByteWriter output{};
    if (const char* problem = open_byte_writer(output, file, target.byte_order))
        return problem;
    put_header(output, layout, elf_header(target, layout));
    put_zeros_to(output, layout.data_offset);
    put_array_bytes(output, array);
    for (std::size_t i = 0; i < target.copied_count; ++i) {
        put_zeros_to(output, layout.copied_offsets[i]);
        put_bytes(output, target.copied_bytes + target.copied[i].offset, target.copied[i].size);
    }
    put_zeros_to(output, layout.symtab_offset);
    put_symbol(output, layout, ElfSymbol{});
    put_symbol(output, layout, symbol);
    put_u8(output, 0);
    put_bytes(output, array.name, layout.name_size);
    put_u8(output, 0);

    put_u8(output, 0);
    put_bytes(output, layout.placement.section_name, std::strlen(layout.placement.section_name));
    if (layout.placement.named_after_array) {
        put_u8(output, '.');
        put_bytes(output, array.name, layout.name_size);
    }
    put_u8(output, 0);
    for (std::size_t i = 0; i < target.copied_count; ++i)
        put_bytes(output, target.copied[i].name, std::strlen(target.copied[i].name) + 1);
    static const char kTableNames[] = ".symtab\0.strtab\0.shstrtab";
    put_bytes(output, kTableNames, sizeof kTableNames);

    put_zeros_to(output, layout.section_headers_offset);
    put_section_header(output, layout, ElfSectionHeader{});
    put_section_header(output, layout, data_section_header(layout, array));
    for (std::size_t i = 0; i < target.copied_count; ++i)
        put_section_header(output, layout, copied_section_header(layout, target.copied[i], i));
    put_section_header(output, layout, symtab_header(layout));
    put_section_header(output, layout,
                       string_table_header(layout.strtab_name_offset, layout.strtab_offset, layout.strtab_size));
    put_section_header(output, layout,
                       string_table_header(layout.shstrtab_name_offset, layout.shstrtab_offset, layout.shstrtab_size));
    return close_byte_writer(output);
}

// The class alone decides, not the machine; the text beside the number names the kind of target.
ArrayLimit elf_limit(const ObjectTarget& target)
{
    return target.address_size == AddressSize::bits64 ? ArrayLimit{k64BitLargestArray, "a 64-bit ELF target"}
                                                      : ArrayLimit{k32BitLargestArray, "a 32-bit ELF target"};
}

// One row is enough: the four bytes are the same for both classes and both byte orders, which
// read_elf_target tells apart by the bytes that follow.
const unsigned char kElfMagics[][4] = {{0x7F, 'E', 'L', 'F'}};

}  // namespace

// The one way into this code from outside, as everything it points to has internal linkage. A
// caller that holds the codec can read a template, ask for the limit and write objects without
// knowing that the format is ELF.
const ObjectFormatCodec kElfObjectFormat{.format = ObjectFormat::elf,
                                         .magics = kElfMagics,
                                         .magic_count = std::size(kElfMagics),
                                         .read = read_elf_target,
                                         .write = write_elf_object,
                                         .limit = elf_limit};
