// The keywords of C up to C23 and C++ up to C++23 (which adds none to
// C++20's), the alternative tokens, and the interchange floating types that
// C23's annex names and GCC or Clang take as keywords. The CMake helper and
// the Bazel rules refuse the same words early; a test holds their lists to
// this one.
#include "datatools-run/keywords.hpp"

#include <cstring>

const char* const kReservedWords =
    "alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t "
    "char32_t class compl concept const consteval constexpr constinit const_cast continue co_await "
    "co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern "
    "false float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr "
    "operator or or_eq private protected public register reinterpret_cast requires restrict return "
    "short signed sizeof static static_assert static_cast struct switch template this thread_local "
    "throw true try typedef typeid typename typeof typeof_unqual union unsigned using virtual void "
    "volatile wchar_t while xor xor_eq _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128 "
    "_Decimal32 _Decimal64 _Float128 _Float128x _Float16 _Float32 _Float32x _Float64 _Float64x _Generic "
    "_Imaginary _Noreturn _Static_assert _Thread_local ";

bool is_reserved_word(const char* name)
{
    const std::size_t size = std::strlen(name);
    for (const char* word = kReservedWords; *word != '\0';) {
        const char* const end = std::strchr(word, ' ');
        if (static_cast<std::size_t>(end - word) == size && std::memcmp(word, name, size) == 0)
            return true;
        word = end + 1;
    }
    return false;
}
