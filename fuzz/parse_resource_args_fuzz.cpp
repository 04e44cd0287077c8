// parse_resource_args on arbitrary type and identifier bytes, against a
// deliberately simple second conversion.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_sink.hpp"
#include "resstamp/resource.hpp"

namespace {

// Digits accumulated in 64 bits (wrapping modulo 2^64, a multiple of 2^32),
// reduced modulo 2^32 at the end.
std::int32_t reference_identifier(const std::string& text)
{
    std::size_t next = text.find_first_not_of(" \t\n\v\f\r");
    if (next == std::string::npos)
        return 0;
    bool negative = false;
    if (text[next] == '+' || text[next] == '-') {
        negative = text[next] == '-';
        ++next;
    }
    std::uint64_t value = 0;
    while (next < text.size() && std::string_view("0123456789").find(text[next]) != std::string_view::npos) {
        value = value * 10 + static_cast<std::uint64_t>(text[next] - '0');
        ++next;
    }
    std::uint64_t reduced = value % (std::uint64_t{1} << 32);
    if (negative)
        reduced = ((std::uint64_t{1} << 32) - reduced) % (std::uint64_t{1} << 32);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(reduced));
}

}  // namespace

// Input: one byte giving the type's length, the type bytes, then the identifier
// bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t type_size = std::min<std::size_t>(data[0], size - 1);
    const std::string type = argument_text(data + 1, data + 1 + type_size);
    const std::string identifier = argument_text(data + 1 + type_size, data + size);

    // Exactly sized copies, so that a read past an argument's end is caught.
    std::unique_ptr<char[]> type_argument(new char[type.size() + 1]);
    std::memcpy(type_argument.get(), type.c_str(), type.size() + 1);
    std::unique_ptr<char[]> id_argument(new char[identifier.size() + 1]);
    std::memcpy(id_argument.get(), identifier.c_str(), identifier.size() + 1);
    char program[] = "resstamp";
    char in[] = "in";
    char out[] = "out";
    char* arguments[] = {program, in, out, type_argument.get(), id_argument.get(), nullptr};

    const ResourceArgs args = parse_resource_args(arguments);
    FUZZ_CHECK(args.id == reference_identifier(identifier));
    const auto first = type.empty() ? 0 : static_cast<unsigned char>(type[0]);
    const auto second = type.size() < 2 ? 0 : static_cast<unsigned char>(type[1]);
    FUZZ_CHECK(args.type[0] == first);
    FUZZ_CHECK(args.type[1] == second);
    return 0;
}
