// Mach-O: the target read from a template (its header, its platform command,
// where its arrays lie), and the writer of an object whose one section holds
// the array's bytes, named by one external symbol, as Apple's linkers take it.
#include "object/macho_object.hpp"

#include <cstring>
#include <iterator>

#include "object/array_placement.hpp"
#include "object/bounded_reads.hpp"

namespace {

// Values of the Mach-O definitions, under their own names.
constexpr std::uint32_t MH_MAGIC = 0xFEEDFACE;
constexpr std::uint32_t MH_MAGIC_64 = 0xFEEDFACF;
constexpr std::uint32_t MH_OBJECT = 0x1;
constexpr std::uint32_t CPU_TYPE_ANY = 0xFFFFFFFF;
constexpr std::uint32_t LC_SEGMENT = 0x1;
constexpr std::uint32_t LC_SYMTAB = 0x2;
constexpr std::uint32_t LC_DYSYMTAB = 0xB;
constexpr std::uint32_t LC_SEGMENT_64 = 0x19;
constexpr std::uint32_t LC_VERSION_MIN_MACOSX = 0x24;
constexpr std::uint32_t LC_VERSION_MIN_IPHONEOS = 0x25;
constexpr std::uint32_t LC_VERSION_MIN_TVOS = 0x2F;
constexpr std::uint32_t LC_VERSION_MIN_WATCHOS = 0x30;
constexpr std::uint32_t LC_BUILD_VERSION = 0x32;
constexpr std::uint32_t SECTION_TYPE = 0x000000FF;
constexpr std::uint32_t S_REGULAR = 0x0;
// Masks over n_type. For a byte of 0x0F: & N_STAB gives 0, so it is no debugging entry; & N_TYPE
// gives 0x0E, which is N_SECT, defined in a section; & N_EXT gives 1, external.
constexpr std::uint8_t N_STAB = 0xE0;
constexpr std::uint8_t N_TYPE = 0x0E;
constexpr std::uint8_t N_EXT = 0x01;
constexpr std::uint8_t N_SECT = 0x0E;
constexpr std::uint32_t VM_PROT_ALL = 0x7;  // read, write, execute: what an object's one segment says

constexpr std::size_t kNameFieldSize = 16;  // segname, sectname
// The two words each load command opens with, its kind and its size; the reader needs both before
// it can tell anything else about the command.
constexpr std::uint32_t kCommandHeaderSize = 8;
constexpr std::uint32_t kSymtabCommandSize = 24;
constexpr std::uint32_t kDysymtabCommandSize = 80;
constexpr std::uint8_t kDataSection = 1;  // one-based

// The sizes that differ between the 32-bit and the 64-bit file.
struct MachOSizes {
    // Kept beside the sizes so that the put functions, which get only the layout, can tell
    // put_address how wide to write.
    AddressSize address_size;
    std::uint32_t header;
    std::uint32_t segment_command;
    std::uint32_t section;
    std::uint32_t symbol;
    std::uint32_t word;  // the load commands' and the string table's alignment
};

// Sizes in the file, not sizeof of the structs below, whose address fields have 64 bits for both
// widths. The 64-bit segment command grows by four words of 4 bytes, 56 + 16 = 72; the section by
// its address, its size and reserved3, 68 + 12 = 80; the symbol by its value, 12 + 4 = 16.
MachOSizes sizes_of(AddressSize address_size)
{
    if (address_size == AddressSize::bits64)
        return MachOSizes{address_size, 32, 72, 80, 16, 8};
    return MachOSizes{address_size, 28, 56, 68, 12, 4};
}

// Holds values in the host's byte order. Like the structs after it, it is read and written field
// by field, never copied whole to or from the file, since its layout in memory need not match the
// file's.
struct MachHeader {
    std::uint32_t magic;
    std::uint32_t cputype;
    std::uint32_t cpusubtype;
    std::uint32_t filetype;
    std::uint32_t ncmds;
    std::uint32_t sizeofcmds;
    std::uint32_t flags;
    std::uint32_t reserved;  // 64-bit only
};

// The four 64-bit fields hold the values of either width; put_segment_command writes them as 4 or
// 8 bytes each.
struct SegmentCommand {
    std::uint32_t cmd;
    std::uint32_t cmdsize;
    char segname[kNameFieldSize];
    std::uint64_t vmaddr;
    std::uint64_t vmsize;
    std::uint64_t fileoff;
    std::uint64_t filesize;
    std::uint32_t maxprot;
    std::uint32_t initprot;
    std::uint32_t nsects;
    std::uint32_t flags;
};

// Serves both directions. section_at fills the names, address, size, alignment and flags and
// leaves the rest zero; data_section also sets the offset.
struct Section {
    char sectname[kNameFieldSize];
    char segname[kNameFieldSize];
    std::uint64_t addr;
    std::uint64_t size;
    std::uint32_t offset;
    std::uint32_t align;  // a power of two
    std::uint32_t reloff;
    std::uint32_t nreloc;
    std::uint32_t flags;
    std::uint32_t reserved1;
    std::uint32_t reserved2;
    std::uint32_t reserved3;  // 64-bit only
};

// symoff and stroff count from the start of the file, not from the load commands.
struct SymtabCommand {
    std::uint32_t cmd;
    std::uint32_t cmdsize;
    std::uint32_t symoff;
    std::uint32_t nsyms;
    std::uint32_t stroff;
    std::uint32_t strsize;
};

// The symbol table's index ranges by kind; the rest of the command (tables
// of dynamic libraries) stays zero in an object.
struct DysymtabCommand {
    std::uint32_t cmd;
    std::uint32_t cmdsize;
    std::uint32_t ilocalsym;
    std::uint32_t nlocalsym;
    std::uint32_t iextdefsym;
    std::uint32_t nextdefsym;
    std::uint32_t iundefsym;
    std::uint32_t nundefsym;
};

struct Nlist {
    std::uint32_t n_strx;
    std::uint8_t n_type;
    std::uint8_t n_sect;
    std::uint16_t n_desc;
    std::uint64_t n_value;
};

// These commands say which system and version an object is built for. The reader copies them from
// the template byte for byte and the writer puts them into the new object, so nothing here has to
// understand their fields beyond the size.
bool is_platform_command(std::uint32_t command)
{
    return command == LC_BUILD_VERSION || command == LC_VERSION_MIN_MACOSX || command == LC_VERSION_MIN_IPHONEOS ||
           command == LC_VERSION_MIN_TVOS || command == LC_VERSION_MIN_WATCHOS;
}

// ---- Reading a template -------------------------------------------------

// The template as the reader walks it; each table's place was checked
// against the file's size before anything in it is read.
struct MachOTemplate {
    // Borrowed from the caller of read_macho_target; the names that name_at hands out point into
    // these bytes too.
    const unsigned char* bytes;
    std::size_t size;
    ByteOrder byte_order;
    bool wide;
    MachOSizes sizes;
    std::uint64_t sections;  // the one segment's section headers
    std::uint32_t section_count;
    std::uint64_t symbols;
    std::uint32_t symbol_count;
    std::uint64_t strings;
    std::uint32_t strings_size;
};

// The index is zero-based and is not checked here: the caller must keep it below section_count, as
// take_placement does. After the two names come address and size, a word of the file's width each,
// then offset, align, reloff, nreloc and flags of 4 bytes each. So align lies at 32 + 16 + 4 = 52
// in a 64-bit file and at 32 + 8 + 4 = 44 in a 32-bit one.
Section section_at(const MachOTemplate& file, std::uint64_t index)
{
    const unsigned char* at = file.bytes + file.sections + index * file.sizes.section;
    const std::size_t word = file.wide ? 8 : 4;
    Section section{};
    // A name of the full 16 characters has no closing NUL, so these fields must not be treated as
    // C strings; take_placement measures them with padded_name_size.
    std::memcpy(section.sectname, at, kNameFieldSize);
    std::memcpy(section.segname, at + kNameFieldSize, kNameFieldSize);
    section.addr = load_word(at + 2 * kNameFieldSize, file.wide, file.byte_order);
    section.size = load_word(at + 2 * kNameFieldSize + word, file.wide, file.byte_order);
    section.align = load_u32(at + 2 * kNameFieldSize + 2 * word + 4, file.byte_order);
    section.flags = load_u32(at + 2 * kNameFieldSize + 2 * word + 16, file.byte_order);
    return section;
}

// Relies on read_commands having checked the whole table against the file's size, and on an index
// below symbol_count. The first 8 bytes are laid out alike in both widths; only the value after
// them differs.
Nlist symbol_at(const MachOTemplate& file, std::uint64_t index)
{
    const unsigned char* at = file.bytes + file.symbols + index * file.sizes.symbol;
    Nlist symbol{};
    symbol.n_strx = load_u32(at, file.byte_order);
    symbol.n_type = at[4];
    symbol.n_sect = at[5];
    symbol.n_desc = load_u16(at + 6, file.byte_order);
    symbol.n_value = load_word(at + 8, file.wide, file.byte_order);
    return symbol;
}

// A NUL-ended name in the string table; false when it is not there.
bool name_at(const MachOTemplate& file, std::uint32_t offset, const char*& name, std::size_t& name_size)
{
    return string_in_table(file.bytes + file.strings, file.strings_size, offset, name, name_size);
}

// The largest power of two that divides offset; 0 for 0.
std::uint64_t lowest_bit(std::uint64_t offset)
{
    // ~offset + 1 is the negated number in unsigned arithmetic, which shares with offset just its
    // lowest set bit: 24 (binary 11000) gives 8.
    return offset & (~offset + 1);
}

// Walks the load commands: the one segment's sections, the symbol table and
// the platform commands, each within the file.
const char* read_commands(MachOTemplate& file, std::uint32_t command_count, std::uint32_t commands_size,
                          ObjectTarget& target)
{
    const std::uint64_t start = file.sizes.header;
    if (!within(file.size, start, commands_size))
        return "the template is a Mach-O object with cut-off load commands";
    bool has_segment = false;
    bool has_symbols = false;
    // Counts from the end of the header, not from the start of the file, so that the checks
    // against commands_size hold each command inside the area the header declares.
    std::uint64_t offset = 0;
    for (std::uint32_t i = 0; i < command_count; ++i) {
        if (!within(commands_size, offset, kCommandHeaderSize))
            return "the template is a Mach-O object with malformed load commands";
        const unsigned char* at = file.bytes + start + offset;
        const std::uint32_t command = load_u32(at, file.byte_order);
        const std::uint32_t command_size = load_u32(at + 4, file.byte_order);
        // A size of at least 8 keeps the walk moving forward; a size of 0 would read the same
        // command again until the count ran out. With the last test, the fields read below lie in
        // the file once the command's own minimum size is checked.
        if (command_size < kCommandHeaderSize || command_size % 4 != 0 || !within(commands_size, offset, command_size))
            return "the template is a Mach-O object with malformed load commands";
        // Both kinds are caught here so that a segment of the other width is refused instead of
        // being passed over as an unknown command.
        if (command == LC_SEGMENT || command == LC_SEGMENT_64) {
            // An object keeps all its sections in one unnamed segment.
            if (has_segment || command != (file.wide ? LC_SEGMENT_64 : LC_SEGMENT) ||
                command_size < file.sizes.segment_command)
                return "the template is a Mach-O object with a malformed segment command";
            // nsects is the last word but one of the command, just before flags: at byte 64 of 72,
            // or 48 of 56.
            file.section_count = load_u32(at + file.sizes.segment_command - 8, file.byte_order);
            // The product is taken in 64 bits so that a huge count cannot wrap round and pass. The
            // subtraction cannot go below zero, as the command was just found to be no shorter
            // than the segment's fixed part. One 64-bit section needs 152 - 72 = 80 bytes.
            if (std::uint64_t{file.section_count} * file.sizes.section > command_size - file.sizes.segment_command)
                return "the template is a Mach-O object with a malformed segment command";
            file.sections = start + offset + file.sizes.segment_command;
            has_segment = true;
        } else if (command == LC_SYMTAB) {
            if (has_symbols || command_size < kSymtabCommandSize)
                return "the template is a Mach-O object with a malformed symbol table";
            // The tables lie outside the load commands, so their places are checked against the
            // whole file; symbol_at and name_at depend on that check.
            file.symbols = load_u32(at + 8, file.byte_order);
            file.symbol_count = load_u32(at + 12, file.byte_order);
            file.strings = load_u32(at + 16, file.byte_order);
            file.strings_size = load_u32(at + 20, file.byte_order);
            if (!within(file.size, file.symbols, std::uint64_t{file.symbol_count} * file.sizes.symbol) ||
                !within(file.size, file.strings, file.strings_size))
                return "the template is a Mach-O object with a malformed symbol table";
            has_symbols = true;
        } else if (is_platform_command(command)) {
            // The build version's tools fill it, eight bytes each; a minimum version is four words.
            const std::uint64_t expected_size =
                command == LC_BUILD_VERSION
                    ? (command_size < 24 ? 24 : 24 + std::uint64_t{8} * load_u32(at + 20, file.byte_order))
                    : 16;
            // A build version with one tool must have 24 + 8 = 32 bytes. One shorter than 24 is
            // compared with 24 and fails, without its tool count at byte 20 being read.
            if (command_size != expected_size)
                return "the template's platform command is malformed: its size is not what its tools or fields take";
            MachOTarget& macho = target.macho;
            // A template may carry several of these, so the space already taken counts against the
            // capacity.
            if (!within(kPlatformCommandCapacity, macho.platform_commands_size, command_size))
                return "the template's platform commands are more than an object of data takes";
            // The bytes stay in the template's order. That suits the writer, which opens its
            // output with the same byte order.
            std::memcpy(macho.platform_commands + macho.platform_commands_size, at, command_size);
            macho.platform_commands_size += command_size;
            ++macho.platform_command_count;
        }
        // Any other command is stepped over by its size. That includes the template's own
        // LC_DYSYMTAB, since the writer builds a new one.
        offset += command_size;
    }
    // Tested after the walk because the segment and the symbol table may come in either order.
    if (!has_segment)
        return "the template is a Mach-O object without sections";
    if (!has_symbols)
        return "the template is a Mach-O object without a symbol table";
    // Null means success; a problem is returned as its message, which the callers hand on
    // unchanged.
    return nullptr;
}

// Where the compiler put one of the template's arrays. In an object with
// subsections by symbols the linker gives each symbol's piece the alignment
// that both its section and its offset there allow: no lower than the
// compiler asked for this array.
const char* take_placement(const MachOTemplate& file, const Nlist& symbol, std::size_t size_class,
                           TemplatePlacement& placement)
{
    if (symbol.n_sect == 0 || symbol.n_sect > file.section_count)
        return "the template's arrays are not defined in its sections";
    const Section section = section_at(file, symbol.n_sect - 1U);
    if ((section.flags & SECTION_TYPE) != S_REGULAR)
        return "the template's arrays are not in data sections: compile it from the template source, whose arrays "
               "hold data";
    if (section.align > kLargestAlignmentPower)
        return kAlignedBeyondLargest.text;
    if (symbol.n_value < section.addr ||
        !within(section.size, symbol.n_value - section.addr, std::uint64_t{class_size(size_class)}))
        return "the template's arrays lie outside their sections";
    const std::uint64_t section_alignment = std::uint64_t{1} << section.align;
    const std::uint64_t offset_alignment = lowest_bit(symbol.n_value - section.addr);
    const std::uint64_t alignment =
        offset_alignment == 0 || offset_alignment > section_alignment ? section_alignment : offset_alignment;

    const std::size_t segment_size = padded_name_size(section.segname, kNameFieldSize);
    const std::size_t section_size = padded_name_size(section.sectname, kNameFieldSize);
    // The placement keeps the two names joined by a comma.
    if (std::memchr(section.segname, ',', segment_size) != nullptr)
        return "the template is a Mach-O object with malformed section names";
    std::memset(placement.section_name, 0, sizeof placement.section_name);
    std::memcpy(placement.section_name, section.segname, segment_size);
    placement.section_name[segment_size] = ',';
    std::memcpy(placement.section_name + segment_size + 1, section.sectname, section_size);
    placement.named_after_array = false;
    placement.section_flags = section.flags;
    placement.alignment = static_cast<std::uint32_t>(alignment);
    placement.symbol_info = symbol.n_type;
    placement.symbol_desc = symbol.n_desc;
    placement.found = true;
    return nullptr;
}

// Goes through the whole symbol table, picks out the names that template_array_of recognises and
// records where each lies in the placement for its access and size class. What was gathered is
// judged at the end by check_template_arrays.
const char* read_arrays(const MachOTemplate& file, ObjectTarget& target)
{
    for (std::uint32_t index = 0; index < file.symbol_count; ++index) {
        const Nlist symbol = symbol_at(file, index);
        // In a debugging entry the whole byte is a code of its own, so its N_TYPE bits mean
        // nothing and the N_STAB test has to be there as well. Undefined and absolute symbols fall
        // to the second test.
        if ((symbol.n_type & N_STAB) != 0 || (symbol.n_type & N_TYPE) != N_SECT)
            continue;
        const char* name = nullptr;
        std::size_t name_size = 0;
        if (!name_at(file, symbol.n_strx, name, name_size))
            return "the template is a Mach-O object with malformed symbol names";
        // C names carry a leading underscore.
        if (name_size == 0 || name[0] != '_')
            continue;
        // Starting values only; template_array_of gives the real ones when it knows the name, and
        // for any other name the symbol is skipped before they are used.
        DataAccess access = DataAccess::writable;
        std::size_t size_class = 0;
        if (!template_array_of(name + 1, name_size - 1, access, size_class))
            continue;
        // A symbol that is not global is no array another object takes for its own.
        if ((symbol.n_type & N_EXT) == 0) {
            // Noted rather than refused on the spot, and no placement is taken from it; the walk
            // goes on to the symbols that are global.
            target.local_arrays = true;
            continue;
        }
        TemplatePlacement& placement = placement_of(target, access, size_class);
        if (const char* problem = take_placement(file, symbol, size_class, placement))
            return problem;
    }
    return check_template_arrays(target);
}

// The first four bytes are read before size is looked at, so the caller must already have matched
// one of kMachOMagics. Works from the outside in: header, then load commands, then symbols, each
// step relying on the places the one before it checked.
const char* read_macho_target(const unsigned char* bytes, std::size_t size, ObjectTarget& target)
{
    // The magic in the file's own byte order tells the order and the width.
    MachOTemplate file{};
    file.bytes = bytes;
    file.size = size;
    // Both magics start with 0xFE when stored big-endian. The bytes CF FA ED FE do not, so the
    // file is little-endian; read in that order they give 0xFEEDFACF, the 64-bit magic.
    file.byte_order = bytes[0] == 0xFE ? ByteOrder::big_endian : ByteOrder::little_endian;
    file.wide = load_u32(bytes, file.byte_order) == MH_MAGIC_64;
    file.sizes = sizes_of(file.wide ? AddressSize::bits64 : AddressSize::bits32);
    if (size < file.sizes.header)
        return "the template is a cut-off Mach-O file";
    // These fields lie at the same offsets in both widths, the 64-bit header merely adding a word
    // at the end, so the size check above covers them all.
    MachHeader header{};
    header.cputype = load_u32(bytes + 4, file.byte_order);
    header.cpusubtype = load_u32(bytes + 8, file.byte_order);
    header.filetype = load_u32(bytes + 12, file.byte_order);
    header.ncmds = load_u32(bytes + 16, file.byte_order);
    header.sizeofcmds = load_u32(bytes + 20, file.byte_order);
    header.flags = load_u32(bytes + 24, file.byte_order);
    if (header.filetype != MH_OBJECT)
        return "the template is a Mach-O file but not an object";
    if (header.cputype == 0 || header.cputype == CPU_TYPE_ANY)
        return "the template is a Mach-O object for no machine";

    // Set before the commands are read, so a failure further on leaves the target partly filled;
    // it is of use only after a null return. read_commands adds to the platform command counters
    // instead of setting them, so the target must come in with both at zero.
    target.format = ObjectFormat::macho;
    target.byte_order = file.byte_order;
    target.address_size = file.wide ? AddressSize::bits64 : AddressSize::bits32;
    target.macho.cpu_type = header.cputype;
    target.macho.cpu_subtype = header.cpusubtype;
    // Carries over the flag for subsections by symbols, on which the alignment rule in
    // take_placement rests.
    target.macho.header_flags = header.flags;
    if (const char* problem = read_commands(file, header.ncmds, header.sizeofcmds, target))
        return problem;
    return read_arrays(file, target);
}

// ---- Writing an object --------------------------------------------------

// Where everything goes: the header, the load commands (the segment with
// its one section, the template's platform commands, the symbol table and
// its index ranges), the data, the one symbol, the string table.
struct MachOLayout {
    MachOSizes sizes;
    ArrayPlacement placement;
    // Runs up to the comma of the joined name and has no NUL of its own, hence the size beside it;
    // section_name ends at the NUL.
    const char* segment_name;
    std::size_t segment_name_size;
    const char* section_name;
    std::uint64_t name_size;  // the array's name, without the leading underscore
    std::uint32_t alignment_power;
    std::uint32_t command_count;
    // Leaves out the header, as sizeofcmds does. The offsets after it count from the start of the
    // file. All are kept in 64 bits so that write_macho_object can see an overflow before they are
    // narrowed to the file's 32-bit fields.
    std::uint64_t commands_size;
    std::uint64_t data_offset;
    std::uint64_t symbols_offset;
    std::uint64_t strings_offset;
    std::uint64_t strings_size;
    std::uint64_t end;
};

// Fixes every position before a byte is written, because the load commands come first and must
// already name the offsets of the data, the symbol and the strings behind them.
MachOLayout macho_layout(const ObjectTarget& target, const ArrayObject& array)
{
    MachOLayout layout{};
    layout.sizes = sizes_of(target.address_size);
    layout.placement = place_array(target, array);
    // "__DATA,__data": the reader wrote the comma.
    layout.segment_name = layout.placement.section_name;
    // Finds the right comma because take_placement refuses segment names that contain one. For
    // "__DATA,__data" the size is 6 and the section's name starts at character 7.
    layout.segment_name_size = static_cast<std::size_t>(std::strchr(layout.segment_name, ',') - layout.segment_name);
    layout.section_name = layout.segment_name + layout.segment_name_size + 1;
    layout.name_size = std::strlen(array.name);
    // The section header stores the exponent, not the alignment itself: 16 becomes 4.
    layout.alignment_power = log2_of(layout.placement.alignment);

    // The three are the segment, the symbol table and its index ranges. A command added to the
    // writer must be counted here and in commands_size.
    layout.command_count = 3 + target.macho.platform_command_count;
    layout.commands_size = layout.sizes.segment_command + layout.sizes.section + target.macho.platform_commands_size +
                           kSymtabCommandSize + kDysymtabCommandSize;
    // The data straight after the commands, as compilers place it: only its
    // address, not its place in the file, need be aligned.
    layout.data_offset = layout.sizes.header + layout.commands_size;
    // An example for 64 bits, with a 24-byte platform command and 10 bytes named "abc": the
    // commands take 72 + 80 + 24 + 24 + 80 = 280, the data starts at 32 + 280 = 312 and ends at
    // 322, the symbol goes to 328 and the strings to 344.
    layout.symbols_offset = round_up(layout.data_offset + array.size, layout.sizes.word);
    layout.strings_offset = layout.symbols_offset + layout.sizes.symbol;
    // A NUL (the empty name), then "_NAME" and its NUL, padded to a word.
    layout.strings_size = round_up(1 + 1 + layout.name_size + 1, layout.sizes.word);
    // In the same example the strings take 1 + 1 + 3 + 1 = 6 bytes, padded to 8, so the file ends
    // at 352.
    layout.end = layout.strings_offset + layout.strings_size;
    return layout;
}

// Addresses and sizes take a word of the file's width.
void put_header(ByteWriter& output, const MachOLayout& layout, const MachHeader& header)
{
    put_u32(output, header.magic);
    put_u32(output, header.cputype);
    put_u32(output, header.cpusubtype);
    put_u32(output, header.filetype);
    put_u32(output, header.ncmds);
    put_u32(output, header.sizeofcmds);
    put_u32(output, header.flags);
    if (layout.sizes.word == 8)
        put_u32(output, header.reserved);
}

// The section header counts as part of this command's cmdsize, so put_section has to follow
// directly.
void put_segment_command(ByteWriter& output, const MachOLayout& layout, const SegmentCommand& segment)
{
    put_u32(output, segment.cmd);
    put_u32(output, segment.cmdsize);
    put_bytes(output, segment.segname, sizeof segment.segname);
    put_address(output, layout.sizes.address_size, segment.vmaddr);
    put_address(output, layout.sizes.address_size, segment.vmsize);
    put_address(output, layout.sizes.address_size, segment.fileoff);
    put_address(output, layout.sizes.address_size, segment.filesize);
    put_u32(output, segment.maxprot);
    put_u32(output, segment.initprot);
    put_u32(output, segment.nsects);
    put_u32(output, segment.flags);
}

void put_section(ByteWriter& output, const MachOLayout& layout, const Section& section)
{
    put_bytes(output, section.sectname, sizeof section.sectname);
    put_bytes(output, section.segname, sizeof section.segname);
    put_address(output, layout.sizes.address_size, section.addr);
    put_address(output, layout.sizes.address_size, section.size);
    put_u32(output, section.offset);
    put_u32(output, section.align);
    put_u32(output, section.reloff);
    put_u32(output, section.nreloc);
    put_u32(output, section.flags);
    put_u32(output, section.reserved1);
    put_u32(output, section.reserved2);
    if (layout.sizes.word == 8)
        put_u32(output, section.reserved3);
}

void put_symtab_command(ByteWriter& output, const SymtabCommand& symtab)
{
    put_u32(output, symtab.cmd);
    put_u32(output, symtab.cmdsize);
    put_u32(output, symtab.symoff);
    put_u32(output, symtab.nsyms);
    put_u32(output, symtab.stroff);
    put_u32(output, symtab.strsize);
}

void put_dysymtab_command(ByteWriter& output, const DysymtabCommand& dysymtab)
{
    // Taken before the first put, while the offset still marks the command's start. The eight
    // fields fill 32 bytes, and zeros fill the other 48 of the 80.
    const std::uint64_t end = output.offset + kDysymtabCommandSize;
    put_u32(output, dysymtab.cmd);
    put_u32(output, dysymtab.cmdsize);
    put_u32(output, dysymtab.ilocalsym);
    put_u32(output, dysymtab.nlocalsym);
    put_u32(output, dysymtab.iextdefsym);
    put_u32(output, dysymtab.nextdefsym);
    put_u32(output, dysymtab.iundefsym);
    put_u32(output, dysymtab.nundefsym);
    put_zeros_to(output, end);
}

// Writes 4 + 1 + 1 + 2 bytes and then the value, 12 or 16 in all; this must agree with the symbol
// size in sizes_of, from which the string table's place is reckoned.
void put_symbol(ByteWriter& output, const MachOLayout& layout, const Nlist& symbol)
{
    put_u32(output, symbol.n_strx);
    put_u8(output, symbol.n_type);
    put_u8(output, symbol.n_sect);
    put_u16(output, symbol.n_desc);
    put_address(output, layout.sizes.address_size, symbol.n_value);
}

// The machine and the flags come from the template, so the object matches what its compiler made;
// the command count and size come from the layout.
MachHeader mach_header(const ObjectTarget& target, const MachOLayout& layout)
{
    MachHeader header{};
    header.magic = layout.sizes.word == 8 ? MH_MAGIC_64 : MH_MAGIC;
    header.cputype = target.macho.cpu_type;
    header.cpusubtype = target.macho.cpu_subtype;
    header.filetype = MH_OBJECT;
    header.ncmds = layout.command_count;
    header.sizeofcmds = static_cast<std::uint32_t>(layout.commands_size);
    header.flags = target.macho.header_flags;
    return header;
}

SegmentCommand segment_command(const MachOLayout& layout, const ArrayObject& array)
{
    // segname is left all zeros, the unnamed segment that an object uses; the segment's real name
    // stands in the section header.
    SegmentCommand segment{};
    segment.cmd = layout.sizes.word == 8 ? LC_SEGMENT_64 : LC_SEGMENT;
    segment.cmdsize = layout.sizes.segment_command + layout.sizes.section;
    segment.vmaddr = 0;
    // The same as filesize, since all of the segment's bytes are in the file and there is no
    // zero-filled tail.
    segment.vmsize = array.size;
    segment.fileoff = layout.data_offset;
    segment.filesize = array.size;
    segment.maxprot = VM_PROT_ALL;
    segment.initprot = VM_PROT_ALL;
    segment.nsects = 1;
    segment.flags = 0;
    return segment;
}

Section data_section(const MachOLayout& layout, const ArrayObject& array)
{
    // The zeros pad the names copied next. A name of 16 characters fills its field and has no NUL,
    // as the format allows.
    Section section{};
    std::memcpy(section.sectname, layout.section_name, std::strlen(layout.section_name));
    std::memcpy(section.segname, layout.segment_name, layout.segment_name_size);
    // An object's section starts at address 0; the linker chooses the final address and uses align
    // to do so.
    section.addr = 0;
    section.size = array.size;
    section.offset = static_cast<std::uint32_t>(layout.data_offset);
    section.align = layout.alignment_power;
    section.flags = static_cast<std::uint32_t>(layout.placement.section_flags);
    return section;
}

SymtabCommand symtab_command(const MachOLayout& layout)
{
    SymtabCommand symtab{};
    symtab.cmd = LC_SYMTAB;
    symtab.cmdsize = kSymtabCommandSize;
    symtab.symoff = static_cast<std::uint32_t>(layout.symbols_offset);
    symtab.nsyms = 1;
    symtab.stroff = static_cast<std::uint32_t>(layout.strings_offset);
    symtab.strsize = static_cast<std::uint32_t>(layout.strings_size);
    return symtab;
}

// The one symbol is an external definition: no locals, no undefined ones.
DysymtabCommand dysymtab_command()
{
    DysymtabCommand dysymtab{};
    dysymtab.cmd = LC_DYSYMTAB;
    dysymtab.cmdsize = kDysymtabCommandSize;
    dysymtab.ilocalsym = 0;
    dysymtab.nlocalsym = 0;
    dysymtab.iextdefsym = 0;
    dysymtab.nextdefsym = 1;
    // The range of undefined symbols is empty but still starts after the one defined symbol, at
    // index 1.
    dysymtab.iundefsym = 1;
    dysymtab.nundefsym = 0;
    return dysymtab;
}

const char* write_macho_object(std::FILE* file, const ObjectTarget& target, const ArrayObject& array)
{
    const MachOLayout layout = macho_layout(target, array);
    if (layout.end > UINT32_MAX)
        return "the name is too long for a Mach-O object file";

    Nlist symbol{};
    symbol.n_strx = 1;  // after the string table's leading NUL
    symbol.n_type = layout.placement.symbol_info;
    symbol.n_sect = kDataSection;
    symbol.n_desc = layout.placement.symbol_desc;
    symbol.n_value = 0;

    ByteWriter output{};
    if (const char* problem = open_byte_writer(output, file, target.byte_order))
        return problem;
    put_header(output, layout, mach_header(target, layout));
    put_segment_command(output, layout, segment_command(layout, array));
    put_section(output, layout, data_section(layout, array));
    put_bytes(output, target.macho.platform_commands, target.macho.platform_commands_size);
    put_symtab_command(output, symtab_command(layout));
    put_dysymtab_command(output, dysymtab_command());
    put_array_bytes(output, array);
    put_zeros_to(output, layout.symbols_offset);
    put_symbol(output, layout, symbol);
    put_u8(output, 0);
    put_u8(output, '_');
    put_bytes(output, array.name, layout.name_size);
    put_zeros_to(output, layout.end);
    return close_byte_writer(output);
}

// A 64-bit section's size field could hold more, but the offsets of the symbol and the strings,
// which lie behind the data, have 32 bits in both widths.
ArrayLimit macho_limit(const ObjectTarget& target)
{
    return target.address_size == AddressSize::bits64
               ? ArrayLimit{UINT32_MAX, "a 64-bit Mach-O target, whose section offsets have 32 bits"}
               : ArrayLimit{k32BitLargestArray, "a 32-bit Mach-O target"};
}

// MH_MAGIC and MH_MAGIC_64 in either byte order.
const unsigned char kMachOMagics[][4] = {
    {0xFE, 0xED, 0xFA, 0xCE}, {0xFE, 0xED, 0xFA, 0xCF}, {0xCE, 0xFA, 0xED, 0xFE}, {0xCF, 0xFA, 0xED, 0xFE}};

}  // namespace

// The functions above are reached through this table. read counts on one of the magics having
// matched first, and write and limit on a target that read has filled. The count is taken from the
// array, so a magic added there needs no change here.
const ObjectFormatCodec kMachOObjectFormat{.format = ObjectFormat::macho,
                                           .magics = kMachOMagics,
                                           .magic_count = std::size(kMachOMagics),
                                           .read = read_macho_target,
                                           .write = write_macho_object,
                                           .limit = macho_limit};
