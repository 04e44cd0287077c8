// The keywords of C up to C23 and C++ up to C++23 (which adds none to
// C++20's), the alternative tokens, and the interchange floating types that
// C23's annex names and GCC or Clang take as keywords; and the C and POSIX
// headers that a declaration header must not hide. The CMake helper (and,
// for the keywords, the Bazel rules) refuse the same words early; a test
// holds their lists to these.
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

// C11 and C23 added stdalign, stdatomic, stdnoreturn, threads, uchar, stdbit
// and stdckdint; POSIX.1-2024 devctl, endian and libintl.
const char* const kSystemHeaderNames =
    "assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal stdalign stdarg "
    "stdatomic stdbit stdbool stdckdint stddef stdint stdio stdlib stdnoreturn string tgmath threads time uchar "
    "wchar wctype aio cpio devctl dirent dlfcn endian fcntl fmtmsg fnmatch ftw glob grp iconv langinfo libgen "
    "libintl monetary mqueue ndbm netdb nl_types poll pthread pwd regex sched search semaphore spawn strings "
    "stropts syslog tar termios trace ulimit unistd utime utmpx wordexp ";

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

enum class Case { exact, either };

bool is_listed(const char* list, const char* name, Case letter_case)
{
    const std::size_t size = std::strlen(name);
    for (const char* word = list; *word != '\0';) {
        const char* const end = std::strchr(word, ' ');
        bool same = static_cast<std::size_t>(end - word) == size;
        for (std::size_t at = 0; same && at < size; ++at)
            same = letter_case == Case::exact ? word[at] == name[at] : word[at] == lower(name[at]);
        if (same)
            return true;
        word = end + 1;
    }
    return false;
}

}  // namespace

bool is_reserved_word(const char* name)
{
    return is_listed(kReservedWords, name, Case::exact);
}

bool is_system_header_name(const char* name)
{
    return is_listed(kSystemHeaderNames, name, Case::either);
}
