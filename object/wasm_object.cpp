// WebAssembly: the target read from a template (wasm32 or wasm64, its
// target_features, where its arrays lie), and the writer of a relocatable
// object whose one data segment holds the array's bytes, named by one data
// symbol, as wasm-ld takes it.
#include "object/wasm_object.hpp"

#include <cstring>
#include <iterator>

#include "object/array_placement.hpp"
#include "object/bounded_reads.hpp"

namespace {

// Values of the binary format and of its linking conventions, under their own names.
constexpr unsigned char kWasmMagics[][4] = {{0x00, 'a', 's', 'm'}};
constexpr const unsigned char (&kWasmMagic)[4] = kWasmMagics[0];
constexpr std::uint32_t kWasmVersion = 1;
constexpr std::size_t kWasmHeaderSize = 8;
constexpr std::uint8_t WASM_SEC_CUSTOM = 0;
constexpr std::uint8_t WASM_SEC_IMPORT = 2;
constexpr std::uint8_t WASM_SEC_DATA = 11;
constexpr std::uint8_t WASM_SEC_DATACOUNT = 12;
constexpr std::uint8_t WASM_EXTERNAL_FUNCTION = 0;
constexpr std::uint8_t WASM_EXTERNAL_TABLE = 1;
constexpr std::uint8_t WASM_EXTERNAL_MEMORY = 2;
constexpr std::uint8_t WASM_EXTERNAL_GLOBAL = 3;
constexpr std::uint8_t WASM_EXTERNAL_TAG = 4;
constexpr std::uint32_t WASM_LIMITS_FLAG_HAS_MAX = 0x1;
constexpr std::uint32_t WASM_LIMITS_FLAG_IS_64 = 0x4;
constexpr std::uint8_t WASM_OPCODE_I32_CONST = 0x41;
constexpr std::uint8_t WASM_OPCODE_I64_CONST = 0x42;
constexpr std::uint8_t WASM_OPCODE_END = 0x0B;
constexpr std::uint32_t WASM_DATA_SEGMENT_ACTIVE = 0;
constexpr std::uint32_t WASM_PAGE_SIZE = 65536;
constexpr std::uint32_t WASM_METADATA_VERSION = 2;
constexpr std::uint8_t WASM_SEGMENT_INFO = 5;
constexpr std::uint8_t WASM_SYMBOL_TABLE = 8;
constexpr std::uint8_t WASM_SYMBOL_TYPE_FUNCTION = 0;
constexpr std::uint8_t WASM_SYMBOL_TYPE_DATA = 1;
constexpr std::uint8_t WASM_SYMBOL_TYPE_GLOBAL = 2;
constexpr std::uint8_t WASM_SYMBOL_TYPE_SECTION = 3;
constexpr std::uint8_t WASM_SYMBOL_TYPE_TAG = 4;
constexpr std::uint8_t WASM_SYMBOL_TYPE_TABLE = 5;
constexpr std::uint32_t WASM_SYMBOL_BINDING_WEAK = 0x1;
constexpr std::uint32_t WASM_SYMBOL_BINDING_LOCAL = 0x2;
constexpr std::uint32_t WASM_SYMBOL_VISIBILITY_HIDDEN = 0x4;
constexpr std::uint32_t WASM_SYMBOL_UNDEFINED = 0x10;
constexpr std::uint32_t WASM_SYMBOL_EXPLICIT_NAME = 0x40;
constexpr std::uint32_t WASM_SEG_FLAG_STRINGS = 0x1;

// What a symbol says of where it is linked and seen; the rest of its flags
// (undefined, exported, kept) say nothing of an array's.
constexpr std::uint32_t kPlacementSymbolFlags =
    WASM_SYMBOL_BINDING_WEAK | WASM_SYMBOL_BINDING_LOCAL | WASM_SYMBOL_VISIBILITY_HIDDEN;

constexpr const char kMemoryModule[] = "env";
constexpr const char kMemoryField[] = "__linear_memory";
constexpr const char kLinkingName[] = "linking";
constexpr const char kFeaturesName[] = "target_features";

// ---- Reading a template -------------------------------------------------

// A stretch of the template being read: a failed read (past the end, a
// malformed LEB128) is remembered and every later read gives 0, so that the
// reader stays a straight line and checks once.
struct WasmCursor {
    const unsigned char* bytes;
    std::uint64_t at;
    std::uint64_t end;
    bool failed;
};

std::uint8_t take_byte(WasmCursor& cursor)
{
    if (cursor.failed || cursor.at >= cursor.end) {
        cursor.failed = true;
        return 0;
    }
    return cursor.bytes[cursor.at++];
}

// An unsigned LEB128 of at most bits bits, padded or not (clang pads sizes
// to five bytes): more bytes than the bits need, or a bit set beyond them,
// fails.
std::uint64_t take_leb128(WasmCursor& cursor, unsigned bits)
{
    std::uint64_t value = 0;
    for (unsigned shift = 0; shift < bits; shift += 7) {
        const std::uint8_t byte = take_byte(cursor);
        const std::uint64_t low = byte & 0x7FU;
        if (bits - shift < 7 && (low >> (bits - shift)) != 0)
            break;
        value |= low << shift;
        if ((byte & 0x80U) == 0)
            return cursor.failed ? 0 : value;
    }
    cursor.failed = true;
    return 0;
}

std::uint32_t take_u32(WasmCursor& cursor)
{
    return static_cast<std::uint32_t>(take_leb128(cursor, 32));
}

// The next size bytes as a cursor of their own; the outer one moves past them.
WasmCursor take_part(WasmCursor& cursor, std::uint64_t size)
{
    if (cursor.failed || !within(cursor.end, cursor.at, size)) {
        cursor.failed = true;
        return WasmCursor{cursor.bytes, cursor.end, cursor.end, true};
    }
    const WasmCursor part{cursor.bytes, cursor.at, cursor.at + size, false};
    cursor.at += size;
    return part;
}

// A name: its size in LEB128, then its bytes (empty once failed).
void take_name(WasmCursor& cursor, const char*& name, std::size_t& name_size)
{
    const WasmCursor part = take_part(cursor, take_u32(cursor));
    name = reinterpret_cast<const char*>(cursor.bytes + part.at);
    name_size = static_cast<std::size_t>(part.end - part.at);
}

// Limits: flags, the minimum, and the maximum when flagged; 64 bits each on
// a 64-bit memory or table.
std::uint32_t take_limits(WasmCursor& cursor)
{
    const std::uint32_t flags = take_u32(cursor);
    const unsigned bits = (flags & WASM_LIMITS_FLAG_IS_64) != 0 ? 64 : 32;
    take_leb128(cursor, bits);
    if ((flags & WASM_LIMITS_FLAG_HAS_MAX) != 0)
        take_leb128(cursor, bits);
    return flags;
}

// What the template's sections told, before its linking section is read.
struct WasmTemplate {
    bool has_memory;
    std::uint32_t memory_flags;
    bool has_linking;
    WasmCursor linking;
    WasmCursor symbols;
    WasmCursor segments;
    bool has_symbols;
    bool has_segments;
    // The segment of each template array, by DataAccess and size class.
    std::uint32_t array_segments[2][kSizeClassCount];
    bool array_found[2][kSizeClassCount];
    const char* array_names[2][kSizeClassCount];
    std::size_t array_name_sizes[2][kSizeClassCount];
};

// The import section: every kind of import walked, env.__linear_memory kept.
void read_imports(WasmCursor& section, WasmTemplate& file)
{
    const std::uint32_t count = take_u32(section);
    for (std::uint32_t i = 0; i < count && !section.failed; ++i) {
        const char* module = nullptr;
        std::size_t module_size = 0;
        const char* field = nullptr;
        std::size_t field_size = 0;
        take_name(section, module, module_size);
        take_name(section, field, field_size);
        const std::uint8_t kind = take_byte(section);
        if (kind == WASM_EXTERNAL_FUNCTION) {
            take_u32(section);
        } else if (kind == WASM_EXTERNAL_TABLE) {
            take_byte(section);
            take_limits(section);
        } else if (kind == WASM_EXTERNAL_MEMORY) {
            const std::uint32_t flags = take_limits(section);
            if (is_name(module, module_size, kMemoryModule) && is_name(field, field_size, kMemoryField)) {
                file.has_memory = true;
                file.memory_flags = flags;
            }
        } else if (kind == WASM_EXTERNAL_GLOBAL) {
            take_byte(section);
            take_byte(section);
        } else if (kind == WASM_EXTERNAL_TAG) {
            take_byte(section);
            take_u32(section);
        } else {
            section.failed = true;
        }
    }
}

// The linking section's version and subsections: the symbol table and the
// segments' info kept, in whichever order they come.
void read_linking(WasmTemplate& file)
{
    WasmCursor& linking = file.linking;
    while (linking.at < linking.end && !linking.failed) {
        const std::uint8_t type = take_byte(linking);
        const WasmCursor part = take_part(linking, take_u32(linking));
        if (type == WASM_SYMBOL_TABLE && !file.has_symbols) {
            file.symbols = part;
            file.has_symbols = true;
        } else if (type == WASM_SEGMENT_INFO && !file.has_segments) {
            file.segments = part;
            file.has_segments = true;
        }
    }
}

// The target_features section after its name, as the tool conventions
// define it: a count, then each feature as its prefix byte ('+' used, '-'
// refused, '=' required by every object) and its name, filling the section.
bool features_well_formed(WasmCursor features)
{
    const std::uint32_t count = take_u32(features);
    for (std::uint32_t i = 0; i < count && !features.failed; ++i) {
        const std::uint8_t prefix = take_byte(features);
        const char* name = nullptr;
        std::size_t name_size = 0;
        take_name(features, name, name_size);
        if (prefix != '+' && prefix != '-' && prefix != '=')
            return false;
    }
    return !features.failed && features.at == features.end;
}

// The symbol table: every kind of symbol walked, the template's arrays kept
// with their flags and segments.
void read_symbols(WasmTemplate& file, ObjectTarget& target)
{
    WasmCursor& symbols = file.symbols;
    const std::uint32_t count = take_u32(symbols);
    for (std::uint32_t i = 0; i < count && !symbols.failed; ++i) {
        const std::uint8_t kind = take_byte(symbols);
        const std::uint32_t flags = take_u32(symbols);
        const bool defined = (flags & WASM_SYMBOL_UNDEFINED) == 0;
        const char* name = nullptr;
        std::size_t name_size = 0;
        if (kind == WASM_SYMBOL_TYPE_FUNCTION || kind == WASM_SYMBOL_TYPE_GLOBAL || kind == WASM_SYMBOL_TYPE_TAG ||
            kind == WASM_SYMBOL_TYPE_TABLE) {
            take_u32(symbols);
            if (defined || (flags & WASM_SYMBOL_EXPLICIT_NAME) != 0)
                take_name(symbols, name, name_size);
            continue;
        }
        if (kind == WASM_SYMBOL_TYPE_SECTION) {
            take_u32(symbols);
            continue;
        }
        if (kind != WASM_SYMBOL_TYPE_DATA) {
            symbols.failed = true;
            return;
        }
        take_name(symbols, name, name_size);
        if (!defined)
            continue;
        const std::uint32_t segment = take_u32(symbols);
        take_leb128(symbols, 64);  // the offset in the segment
        const std::uint64_t size = take_leb128(symbols, 64);
        DataAccess access = DataAccess::writable;
        std::size_t size_class = 0;
        if (symbols.failed || !template_array_of(name, name_size, access, size_class))
            continue;
        // A symbol that is not global is no array another object takes for its own.
        if ((flags & (WASM_SYMBOL_BINDING_LOCAL | WASM_SYMBOL_BINDING_WEAK)) != 0) {
            target.local_arrays = true;
            continue;
        }
        // Take the first: a malformed size is told apart from a missing array.
        const std::size_t by_access = access_index(access);
        if (size < class_size(size_class) || file.array_found[by_access][size_class])
            continue;
        file.array_found[by_access][size_class] = true;
        file.array_segments[by_access][size_class] = segment;
        file.array_names[by_access][size_class] = name;
        file.array_name_sizes[by_access][size_class] = name_size;
        target.placements[by_access][size_class].symbol_info = static_cast<std::uint8_t>(flags & kPlacementSymbolFlags);
    }
}

// The segments' names, alignments and flags: each array's placement from its segment's.
const char* read_segments(WasmTemplate& file, ObjectTarget& target)
{
    WasmCursor& segments = file.segments;
    const std::uint32_t count = take_u32(segments);
    for (std::uint32_t index = 0; index < count && !segments.failed; ++index) {
        const char* name = nullptr;
        std::size_t name_size = 0;
        take_name(segments, name, name_size);
        const std::uint32_t p2align = take_u32(segments);
        const std::uint32_t flags = take_u32(segments);
        if (segments.failed)
            break;
        for (std::size_t by_access = 0; by_access < 2; ++by_access) {
            for (std::size_t size_class = 0; size_class < kSizeClassCount; ++size_class) {
                if (!file.array_found[by_access][size_class] || file.array_segments[by_access][size_class] != index)
                    continue;
                if (p2align > kLargestAlignmentPower)
                    return kAlignedBeyondLargest.text;
                TemplatePlacement& placement = target.placements[by_access][size_class];
                // Clang names each array's segment after it: ".data.NAME", ".rodata.NAME".
                if (!take_section_name(placement, name, name_size, file.array_names[by_access][size_class],
                                       file.array_name_sizes[by_access][size_class]))
                    return "the template's arrays lie in a segment of too long a name";
                // Merging as strings would take the array's bytes for NUL-ended strings.
                placement.section_flags = flags & ~WASM_SEG_FLAG_STRINGS;
                placement.alignment = std::uint32_t{1} << p2align;
                placement.found = true;
            }
        }
    }
    if (segments.failed)
        return "the template is a WebAssembly object with a malformed linking section";
    return nullptr;
}

const char* read_wasm_target(const unsigned char* bytes, std::size_t size, ObjectTarget& target)
{
    if (size < kWasmHeaderSize || std::memcmp(bytes, kWasmMagic, sizeof kWasmMagic) != 0)
        return "the template is a cut-off WebAssembly file";
    if (load_u32(bytes + sizeof kWasmMagic, ByteOrder::little_endian) != kWasmVersion)
        return "the template is a WebAssembly file of an unknown version";

    WasmTemplate file{};
    WasmCursor sections{bytes, kWasmHeaderSize, size, false};
    while (sections.at < sections.end && !sections.failed) {
        const std::uint8_t id = take_byte(sections);
        WasmCursor section = take_part(sections, take_u32(sections));
        if (id == WASM_SEC_IMPORT) {
            read_imports(section, file);
        } else if (id == WASM_SEC_CUSTOM) {
            const char* name = nullptr;
            std::size_t name_size = 0;
            take_name(section, name, name_size);
            if (is_name(name, name_size, kLinkingName) && !file.has_linking) {
                file.linking = section;
                file.has_linking = true;
            } else if (is_name(name, name_size, kFeaturesName) && !target.wasm.has_target_features) {
                // Copied as it stands: wasm-ld checks each object's features against the others'.
                if (!features_well_formed(section))
                    return "the template's target_features section is malformed: each feature is a prefix +, - "
                           "or = and a name, and nothing follows the last";
                const std::uint64_t features_size = section.end - section.at;
                if (!within(kCopiedBytesCapacity, 0, features_size))
                    return "the template's target_features section is more than an object of data takes";
                std::memcpy(target.copied_bytes, bytes + section.at, static_cast<std::size_t>(features_size));
                target.copied_size = static_cast<std::size_t>(features_size);
                target.wasm.has_target_features = true;
            }
        }
        sections.failed = sections.failed || section.failed;
    }
    if (sections.failed)
        return "the template is a cut-off or malformed WebAssembly file";
    if (!file.has_memory || !file.has_linking)
        return "the template is a WebAssembly module, not an object file (no linking section or memory import)";

    const std::uint32_t version = take_u32(file.linking);
    if (file.linking.failed || version != WASM_METADATA_VERSION)
        return "the template's linking section is not of version 2";
    read_linking(file);
    if (file.linking.failed || !file.has_symbols || !file.has_segments)
        return "the template is a WebAssembly object with a malformed linking section";

    target.format = ObjectFormat::wasm;
    target.byte_order = ByteOrder::little_endian;
    target.wasm.memory64 = (file.memory_flags & WASM_LIMITS_FLAG_IS_64) != 0;
    target.address_size = target.wasm.memory64 ? AddressSize::bits64 : AddressSize::bits32;
    read_symbols(file, target);
    if (file.symbols.failed)
        return "the template is a WebAssembly object with a malformed symbol table";
    if (const char* problem = read_segments(file, target))
        return problem;
    return check_template_arrays(target);
}

// ---- Writing an object --------------------------------------------------

void put_leb128(ByteWriter& output, std::uint64_t value)
{
    for (; value >= 0x80; value >>= 7)
        put_u8(output, static_cast<std::uint8_t>((value & 0x7FU) | 0x80U));
    put_u8(output, static_cast<std::uint8_t>(value));
}

void put_name(ByteWriter& output, const char* name, std::size_t name_size)
{
    put_leb128(output, name_size);
    put_bytes(output, name, name_size);
}

// What the object's sections say, from the template and the array.
struct WasmObject {
    const ObjectTarget& target;
    const ArrayObject& array;
    ArrayPlacement placement;
    std::size_t name_size;
    std::uint32_t memory_flags;
    std::uint64_t pages;
};

WasmObject wasm_object(const ObjectTarget& target, const ArrayObject& array)
{
    const ArrayPlacement placement = place_array(target, array);
    // As the compiler states it: the pages the object's data takes.
    const std::uint64_t pages = (std::uint64_t{array.size} + WASM_PAGE_SIZE - 1) / WASM_PAGE_SIZE;
    return WasmObject{
        target, array, placement, std::strlen(array.name), target.wasm.memory64 ? WASM_LIMITS_FLAG_IS_64 : 0, pages};
}

// The contents of a section or subsection, which its size in LEB128 leads.
using PutContents = void (*)(ByteWriter& output, const WasmObject& object);

// The size of what put writes: the same code, into a writer that counts.
std::uint64_t contents_size(PutContents put, const WasmObject& object)
{
    ByteWriter counter{nullptr, ByteOrder::little_endian, 0, false};
    put(counter, object);
    return counter.offset;
}

void put_sized(ByteWriter& output, std::uint8_t id, PutContents put, const WasmObject& object)
{
    put_u8(output, id);
    put_leb128(output, contents_size(put, object));
    put(output, object);
}

// The memory every object's data lives in, which the linker defines.
void put_import(ByteWriter& output, const WasmObject& object)
{
    put_leb128(output, 1);
    put_name(output, kMemoryModule, std::strlen(kMemoryModule));
    put_name(output, kMemoryField, std::strlen(kMemoryField));
    put_u8(output, WASM_EXTERNAL_MEMORY);
    put_leb128(output, object.memory_flags);
    put_leb128(output, object.pages);
}

void put_data_count(ByteWriter& output, const WasmObject&)
{
    put_leb128(output, 1);
}

// One active segment at 0 of memory 0, which the linker places anew: all
// but its bytes, which are streamed once.
void put_data_head(ByteWriter& output, const WasmObject& object)
{
    put_leb128(output, 1);
    put_leb128(output, WASM_DATA_SEGMENT_ACTIVE);
    put_u8(output, object.target.wasm.memory64 ? WASM_OPCODE_I64_CONST : WASM_OPCODE_I32_CONST);
    put_u8(output, 0);
    put_u8(output, WASM_OPCODE_END);
    put_leb128(output, object.array.size);
}

void put_symbol_table(ByteWriter& output, const WasmObject& object)
{
    put_leb128(output, 1);
    put_u8(output, WASM_SYMBOL_TYPE_DATA);
    put_leb128(output, object.placement.symbol_info);
    put_name(output, object.array.name, object.name_size);
    put_leb128(output, 0);  // the segment
    put_leb128(output, 0);  // the offset in it
    put_leb128(output, object.array.size);
}

void put_segment_info(ByteWriter& output, const WasmObject& object)
{
    const ArrayPlacement& placement = object.placement;
    const std::size_t base_size = std::strlen(placement.section_name);
    put_leb128(output, 1);
    put_leb128(output, placement.named_after_array ? base_size + 1 + object.name_size : base_size);
    put_bytes(output, placement.section_name, base_size);
    if (placement.named_after_array) {
        put_u8(output, '.');
        put_bytes(output, object.array.name, object.name_size);
    }
    put_leb128(output, log2_of(placement.alignment));
    put_leb128(output, placement.section_flags);
}

void put_linking(ByteWriter& output, const WasmObject& object)
{
    put_name(output, kLinkingName, std::strlen(kLinkingName));
    put_leb128(output, WASM_METADATA_VERSION);
    put_sized(output, WASM_SYMBOL_TABLE, put_symbol_table, object);
    put_sized(output, WASM_SEGMENT_INFO, put_segment_info, object);
}

void put_features(ByteWriter& output, const WasmObject& object)
{
    put_name(output, kFeaturesName, std::strlen(kFeaturesName));
    put_bytes(output, object.target.copied_bytes, object.target.copied_size);
}

const char* write_wasm_object(std::FILE* file, const ObjectTarget& target, const ArrayObject& array)
{
    if (!target.wasm.memory64 && std::uint64_t{array.size} > UINT32_MAX)
        return "the array is larger than a wasm32 memory holds";
    const WasmObject object = wasm_object(target, array);

    ByteWriter output{};
    if (const char* problem = open_byte_writer(output, file, ByteOrder::little_endian))
        return problem;
    put_bytes(output, kWasmMagic, sizeof kWasmMagic);
    put_u32(output, kWasmVersion);
    put_sized(output, WASM_SEC_IMPORT, put_import, object);
    put_sized(output, WASM_SEC_DATACOUNT, put_data_count, object);
    put_u8(output, WASM_SEC_DATA);
    put_leb128(output, contents_size(put_data_head, object) + array.size);
    put_data_head(output, object);
    put_array_bytes(output, array);
    put_sized(output, WASM_SEC_CUSTOM, put_linking, object);
    if (target.wasm.has_target_features)
        put_sized(output, WASM_SEC_CUSTOM, put_features, object);
    return close_byte_writer(output);
}

ArrayLimit wasm_limit(const ObjectTarget& target)
{
    return target.wasm.memory64 ? ArrayLimit{k64BitLargestArray, "a wasm64 target"}
                                : ArrayLimit{k32BitLargestArray, "a wasm32 target"};
}

}  // namespace

const ObjectFormatCodec kWasmObjectFormat{.format = ObjectFormat::wasm,
                                          .magics = kWasmMagics,
                                          .magic_count = std::size(kWasmMagics),
                                          .read = read_wasm_target,
                                          .write = write_wasm_object,
                                          .limit = wasm_limit};
