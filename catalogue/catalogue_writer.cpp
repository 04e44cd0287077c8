// The catalogue's names checked, its layout planned, and its bytes streamed:
// the header, entries and names first, then each file's bytes as they are
// read, then the hashes taken on the way.
#include "catalogue/catalogue_writer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "datatools/catalogue.h"
#include "platform/text_buffer.hpp"
#include "platform/whole_read.hpp"

namespace {

constexpr std::uint64_t kLargest = ~std::uint64_t{0};
// Of a name shown in a line, at most this many bytes.
constexpr std::size_t kNameShown = 4096;

CatalogueProblem fail(CatalogueWriter& writer, const char* words, const char* file)
{
    if (writer.problem.words == nullptr)
        writer.problem = CatalogueProblem{words, file};
    return writer.problem;
}

// A name in quotes, a NUL shown as \0, a name too long cut short.
void append_name(TextBuffer& text, const char* name, std::size_t size)
{
    append_byte(text, '"');
    for (std::size_t at = 0; at < size && at < kNameShown; ++at) {
        if (name[at] == '\0')
            append_text(text, "\\0");
        else
            append_byte(text, name[at]);
    }
    if (size > kNameShown)
        append_text(text, "...");
    append_byte(text, '"');
}

// The line for a name: words before it, the name, words after it.
CatalogueProblem fail_naming(CatalogueWriter& writer, const char* before, const CatalogueInput& input,
                             const char* after)
{
    TextBuffer text = text_buffer(writer.problem_text, sizeof writer.problem_text);
    append_text(text, before);
    append_name(text, input.name, input.name_size);
    append_text(text, after);
    return fail(writer, terminate_text(text) ? writer.problem_text : before, input.path);
}

// Why no file can have this name, or nullptr: a name is its path below a
// base folder, its parts between single '/'s, none of them "." or "..".
CatalogueProblem refuse_name(CatalogueWriter& writer, const CatalogueInput& input)
{
    const char* const name = input.name;
    const std::size_t size = input.name_size;
    if (size == 0)
        return fail(writer, "a file's name is empty", input.path);
    if (std::memchr(name, '\0', size) != nullptr)
        return fail_naming(writer, "the name ", input, " holds a NUL byte");
    if (name[0] == '/')
        return fail_naming(writer, "the name ", input, " begins with \"/\"");
    if (name[size - 1] == '/')
        return fail_naming(writer, "the name ", input, " ends with \"/\"");
    std::size_t start = 0;
    while (start <= size) {
        const void* slash = std::memchr(name + start, '/', size - start);
        const std::size_t end =
            slash == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(slash) - name);
        const std::size_t part = end - start;
        if (part == 0)
            return fail_naming(writer, "the name ", input, " holds an empty part");
        if (part == 1 && name[start] == '.')
            return fail_naming(writer, "the name ", input, " holds a \".\" part");
        if (part == 2 && name[start] == '.' && name[start + 1] == '.')
            return fail_naming(writer, "the name ", input, " holds a \"..\" part");
        start = end + 1;
    }
    return CatalogueProblem{nullptr, nullptr};
}

// The names' order: bytes as unsigned char, a name before a longer one it
// begins; below 0 when first comes first, 0 for one name.
int name_order(const CataloguePlace& first, const CataloguePlace& second)
{
    const std::size_t first_size = first.input->name_size;
    const std::size_t second_size = second.input->name_size;
    const int order = std::memcmp(first.input->name, second.input->name, std::min(first_size, second_size));
    if (order != 0)
        return order;
    return first_size == second_size ? 0 : (first_size < second_size ? -1 : 1);
}

// By name, and one name's places in the list's order.
bool place_before(const CataloguePlace& first, const CataloguePlace& second)
{
    const int order = name_order(first, second);
    return order != 0 ? order < 0 : std::less<const CatalogueInput*>()(first.input, second.input);
}

bool same_name(const CataloguePlace& first, const CataloguePlace& second)
{
    return first.input->name_size == second.input->name_size &&
           std::memcmp(first.input->name, second.input->name, first.input->name_size) == 0;
}

// at advanced by size, and then to a multiple of alignment; false past 64 bits.
bool advance(std::uint64_t& at, std::uint64_t size, std::uint64_t alignment)
{
    if (size > kLargest - at)
        return false;
    at += size;
    const std::uint64_t over = at % alignment;
    if (over != 0 && alignment - over > kLargest - at)
        return false;
    at += over == 0 ? 0 : alignment - over;
    return true;
}

void put_u32(unsigned char* at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void put_u64(unsigned char* at, std::uint64_t value)
{
    for (std::size_t i = 0; i < 8; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The lookup records by hash, and those of one hash by index, so that their
// order depends on the names alone; false when there is no memory to sort.
bool sort_lookup(unsigned char* lookup, std::size_t count)
{
    struct Record {
        std::uint64_t hash;
        std::uint64_t index;
    };
    auto* records = static_cast<Record*>(std::malloc(count == 0 ? 1 : count * sizeof(Record)));
    if (records == nullptr)
        return false;
    for (std::size_t at = 0; at < count; ++at)
        records[at] = Record{datatools_catalogue_u64(lookup + at * DATATOOLS_CATALOGUE_LOOKUP_SIZE),
                             datatools_catalogue_u64(lookup + at * DATATOOLS_CATALOGUE_LOOKUP_SIZE + 8)};
    std::sort(records, records + count, [](const Record& first, const Record& second) {
        return first.hash != second.hash ? first.hash < second.hash : first.index < second.index;
    });
    for (std::size_t at = 0; at < count; ++at) {
        put_u64(lookup + at * DATATOOLS_CATALOGUE_LOOKUP_SIZE + DATATOOLS_CATALOGUE_LOOKUP_HASH, records[at].hash);
        put_u64(lookup + at * DATATOOLS_CATALOGUE_LOOKUP_SIZE + DATATOOLS_CATALOGUE_LOOKUP_INDEX, records[at].index);
    }
    std::free(records);
    return true;
}

// The header, the entries, the lookup table and the names, in the bytes they come first in.
bool write_front(CatalogueWriter& writer, std::uint64_t lookup_offset, std::uint64_t names_offset)
{
    unsigned char* const front = writer.front;
    // Every byte not set below is 0: each name's end.
    std::memset(front, 0, static_cast<std::size_t>(writer.front_size));
    // The magic is 8 bytes without a NUL.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(front, DATATOOLS_CATALOGUE_MAGIC, DATATOOLS_CATALOGUE_MAGIC_SIZE);
    put_u32(front + DATATOOLS_CATALOGUE_AT_VERSION, DATATOOLS_CATALOGUE_VERSION);
    put_u32(front + DATATOOLS_CATALOGUE_AT_ALIGNMENT, writer.alignment);
    put_u64(front + DATATOOLS_CATALOGUE_AT_COUNT, writer.count);
    put_u64(front + DATATOOLS_CATALOGUE_AT_SIZE, writer.total_size);
    put_u64(front + DATATOOLS_CATALOGUE_AT_ENTRIES, DATATOOLS_CATALOGUE_HEADER_SIZE);
    put_u64(front + DATATOOLS_CATALOGUE_AT_NAMES, names_offset);
    put_u64(front + DATATOOLS_CATALOGUE_AT_HASHES, writer.hashes_offset);
    put_u64(front + DATATOOLS_CATALOGUE_AT_LOOKUP, lookup_offset);
    for (std::size_t index = 0; index < writer.count; ++index) {
        const CataloguePlace& place = writer.places[index];
        unsigned char* const entry = front + DATATOOLS_CATALOGUE_HEADER_SIZE + index * DATATOOLS_CATALOGUE_ENTRY_SIZE;
        put_u64(entry + DATATOOLS_CATALOGUE_ENTRY_NAME, place.name_offset);
        put_u64(entry + DATATOOLS_CATALOGUE_ENTRY_NAME_SIZE, place.input->name_size);
        put_u64(entry + DATATOOLS_CATALOGUE_ENTRY_DATA, place.data_offset);
        put_u64(entry + DATATOOLS_CATALOGUE_ENTRY_DATA_SIZE, place.size);
        std::memcpy(front + place.name_offset, place.input->name, place.input->name_size);
        unsigned char* const record = front + lookup_offset + index * DATATOOLS_CATALOGUE_LOOKUP_SIZE;
        put_u64(record + DATATOOLS_CATALOGUE_LOOKUP_HASH,
                datatools_catalogue_hash(place.input->name, place.input->name_size));
        put_u64(record + DATATOOLS_CATALOGUE_LOOKUP_INDEX, index);
    }
    return sort_lookup(front + lookup_offset, writer.count);
}

// Where each name and each file's bytes go, and the whole size; false when
// the catalogue would pass 64 bits, or what this machine can hold of its front.
bool lay_out(CatalogueWriter& writer, std::uint64_t& lookup_offset, std::uint64_t& names_offset)
{
    const std::uint64_t count = writer.count;
    constexpr std::uint64_t kRecords = DATATOOLS_CATALOGUE_ENTRY_SIZE + DATATOOLS_CATALOGUE_LOOKUP_SIZE;
    if (count > (kLargest - DATATOOLS_CATALOGUE_HEADER_SIZE) / kRecords)
        return false;
    lookup_offset = DATATOOLS_CATALOGUE_HEADER_SIZE + count * DATATOOLS_CATALOGUE_ENTRY_SIZE;
    std::uint64_t at = lookup_offset + count * DATATOOLS_CATALOGUE_LOOKUP_SIZE;
    names_offset = at;
    for (std::size_t index = 0; index < writer.count; ++index) {
        writer.places[index].name_offset = at;
        if (!advance(at, writer.places[index].input->name_size, 1) || !advance(at, 1, 1))
            return false;
    }
    writer.front_size = at;
    for (std::size_t index = 0; index < writer.count; ++index) {
        if (!advance(at, 0, writer.alignment))
            return false;
        writer.places[index].data_offset = at;
        // The bytes, then the 0 byte their size does not count.
        if (!advance(at, writer.places[index].size, 1) || !advance(at, 1, 1))
            return false;
    }
    if (!advance(at, 0, 8))
        return false;
    writer.hashes_offset = at;
    if (count > (kLargest - at) / DATATOOLS_CATALOGUE_SHA256_SIZE)
        return false;
    writer.total_size = at + count * DATATOOLS_CATALOGUE_SHA256_SIZE;
    return writer.front_size <= static_cast<std::size_t>(-1);
}

// Where an input's bytes are: its planned size, taken from the file.
bool take_size(const CatalogueInput& input, std::uint64_t& size)
{
    if (input.path == nullptr) {
        size = input.size;
        return true;
    }
    return regular_file_size(input.path, size);
}

void stop_reading(CatalogueWriter& writer)
{
    if (writer.reading && writer.places[writer.current].input->path != nullptr)
        close_whole_read(writer.handle);
    writer.reading = false;
}

// The next bytes of the current file, at most room; its hash finished and
// its file closed once all its planned bytes are read and no more are there.
std::size_t file_piece(CatalogueWriter& writer, unsigned char* block, std::size_t room)
{
    const CataloguePlace& place = writer.places[writer.current];
    const CatalogueInput& input = *place.input;
    if (!writer.reading) {
        if (input.path != nullptr) {
            const WholeRead opened = open_for_whole_read(input.path, writer.handle);
            if (opened == WholeRead::not_regular)
                close_whole_read(writer.handle);
            if (opened != WholeRead::done) {
                fail(writer, "cannot read", input.path);
                return 0;
            }
        }
        writer.reading = true;
        writer.taken = 0;
        sha256_init(writer.hash);
    }
    const std::uint64_t left = place.size - writer.taken;
    const std::size_t wanted = left < room ? static_cast<std::size_t>(left) : room;
    std::size_t got = 0;
    if (wanted > 0 && input.path == nullptr) {
        std::memcpy(block, input.bytes + writer.taken, wanted);
        got = wanted;
    } else if (wanted > 0) {
        const std::int64_t piece = read_piece(writer.handle, block, wanted);
        if (piece <= 0) {
            fail(writer, piece < 0 ? "cannot read" : "the file became shorter while the catalogue was written",
                 input.path);
            stop_reading(writer);
            return 0;
        }
        got = static_cast<std::size_t>(piece);
    }
    sha256_update(writer.hash, block, got);
    writer.taken += got;
    if (writer.taken < place.size)
        return got;

    if (input.path != nullptr) {
        unsigned char probe = 0;
        const std::int64_t beyond = read_piece(writer.handle, &probe, 1);
        if (beyond != 0) {
            fail(writer, beyond < 0 ? "cannot read" : "the file became longer while the catalogue was written",
                 input.path);
            stop_reading(writer);
            return 0;
        }
    }
    stop_reading(writer);
    unsigned char digest[kSha256Size];
    sha256_final(writer.hash, digest);
    std::memcpy(writer.hashes + writer.current * kSha256Size, digest, kSha256Size);
    ++writer.current;
    return got;
}

// The next piece of the catalogue at writer.at, at most room bytes: part of
// the front, zeros before a file's bytes or after the last, part of a
// file's bytes, or part of the hashes. Fewer than room at a part's end.
std::size_t next_piece(CatalogueWriter& writer, unsigned char* block, std::size_t room)
{
    const std::uint64_t at = writer.at;
    const unsigned char* from = nullptr;  // nullptr: zeros
    std::uint64_t part_end = 0;
    if (at < writer.front_size) {
        from = writer.front + at;
        part_end = writer.front_size;
    } else if (writer.current < writer.count) {
        part_end = writer.places[writer.current].data_offset;
        if (at >= part_end)
            return file_piece(writer, block, room);
    } else if (at < writer.hashes_offset) {
        part_end = writer.hashes_offset;
    } else {
        from = writer.hashes + (at - writer.hashes_offset);
        part_end = writer.total_size;
    }
    const std::size_t size = part_end - at < room ? static_cast<std::size_t>(part_end - at) : room;
    if (from != nullptr)
        std::memcpy(block, from, size);
    else
        std::memset(block, 0, size);
    return size;
}

}  // namespace

CatalogueProblem plan_catalogue(CatalogueWriter& writer, const CatalogueInput* inputs, std::size_t count,
                                std::uint32_t alignment)
{
    writer.places = nullptr;
    writer.count = 0;
    writer.front = nullptr;
    writer.hashes = nullptr;
    writer.at = 0;
    writer.current = 0;
    writer.reading = false;
    writer.problem = CatalogueProblem{nullptr, nullptr};
    writer.total_size = 0;

    if (alignment == 0)
        alignment = kDefaultCatalogueAlignment;
    if ((alignment & (alignment - 1)) != 0 || alignment > kLargestCatalogueAlignment)
        return fail(writer, "the alignment is not a power of two up to 8192", nullptr);
    writer.alignment = std::max(alignment, kDefaultCatalogueAlignment);

    for (std::size_t index = 0; index < count; ++index)
        if (refuse_name(writer, inputs[index]).words != nullptr)
            return writer.problem;

    if (count > static_cast<std::size_t>(-1) / sizeof(CataloguePlace))
        return fail(writer, "not enough memory for the catalogue's index", nullptr);
    writer.places = static_cast<CataloguePlace*>(std::malloc(count == 0 ? 1 : count * sizeof(CataloguePlace)));
    if (writer.places == nullptr)
        return fail(writer, "not enough memory for the catalogue's index", nullptr);
    writer.count = count;
    for (std::size_t index = 0; index < count; ++index) {
        CataloguePlace& place = writer.places[index];
        place = CataloguePlace{&inputs[index], 0, 0, 0};
        if (!take_size(inputs[index], place.size))
            return fail(writer, "cannot read", inputs[index].path);
    }
    // Equal names sit side by side once sorted, in the list's order, so
    // that the later of the two is named. Not std::stable_sort: its buffer
    // comes from operator new, which would tie the step's program to the
    // C++ runtime library, loaded (and relocated) at every start.
    std::sort(writer.places, writer.places + count, place_before);
    for (std::size_t index = 1; index < count; ++index)
        if (same_name(writer.places[index - 1], writer.places[index]))
            return fail_naming(writer, "two files have the name ", *writer.places[index].input, "");

    std::uint64_t lookup_offset = 0;
    std::uint64_t names_offset = 0;
    if (!lay_out(writer, lookup_offset, names_offset))
        return fail(writer, "the catalogue is too large", nullptr);
    writer.front = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(writer.front_size)));
    writer.hashes = static_cast<unsigned char*>(std::malloc(count == 0 ? 1 : count * kSha256Size));
    if (writer.front == nullptr || writer.hashes == nullptr || !write_front(writer, lookup_offset, names_offset))
        return fail(writer, "not enough memory for the catalogue's index", nullptr);
    return writer.problem;
}

std::size_t next_catalogue_bytes(void* context, unsigned char* block, std::size_t capacity)
{
    CatalogueWriter& writer = *static_cast<CatalogueWriter*>(context);
    std::size_t made = 0;
    while (made < capacity && writer.at < writer.total_size && writer.problem.words == nullptr) {
        const std::size_t piece = next_piece(writer, block + made, capacity - made);
        made += piece;
        writer.at += piece;
    }
    return writer.problem.words == nullptr ? made : 0;
}

bool write_catalogue_into(CatalogueWriter& writer, unsigned char* block, std::uint64_t size)
{
    if (size != writer.total_size || writer.problem.words != nullptr)
        return false;
    std::uint64_t made = 0;
    while (made < size) {
        const std::uint64_t left = size - made;
        const std::size_t wanted = left < 65536 ? static_cast<std::size_t>(left) : 65536;
        const std::size_t got = next_catalogue_bytes(&writer, block + made, wanted);
        if (got == 0)
            return false;
        made += got;
    }
    return true;
}

void close_catalogue(CatalogueWriter& writer)
{
    if (writer.places != nullptr)
        stop_reading(writer);
    std::free(writer.places);
    std::free(writer.front);
    std::free(writer.hashes);
    writer.places = nullptr;
    writer.front = nullptr;
    writer.hashes = nullptr;
    writer.count = 0;
}
