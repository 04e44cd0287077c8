// The running program on Windows: its path from the module, its arguments
// checked against the wide command line, its standard output made binary.
#include "platform/program.hpp"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/paths.hpp"

namespace {

char resolved_path[kPathCapacity];

const char* entry_zero_or_empty(int argc, char** argv)
{
    return argc > 0 && argv[0] != nullptr ? argv[0] : "";
}

}  // namespace

const char* program_path(int argc, char** argv)
{
    const DWORD size = GetModuleFileNameA(nullptr, resolved_path, kPathCapacity);
    if (size == 0 || size >= kPathCapacity)
        return entry_zero_or_empty(argc, argv);
    return resolved_path;
}

namespace {

// An argument's exact form in the ANSI code page: at most two bytes a
// character in a double-byte code page, three in UTF-8.
char exact_form[3 * 32768];

// Whether the ANSI code page carries every character of text exactly, none
// left out or turned into a look-alike; its form goes into out (capacity
// bytes, or none to ask only).
bool ansi_carries_exactly(const wchar_t* text, char* out, int capacity)
{
    const UINT code_page = GetACP();
    // UTF-8 carries every character and takes no best-fit flag; only a lone surrogate fails.
    if (code_page == CP_UTF8)
        return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out, capacity, nullptr, nullptr) != 0;
    BOOL used_default = FALSE;
    return WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text, -1, out, capacity, nullptr, &used_default) != 0 &&
           used_default == FALSE;
}

using SplitCommandLine = wchar_t**(WINAPI*)(const wchar_t* line, int* count);

// The wide command line split into its arguments by CommandLineToArgvW, or
// nullptr. Shell32 is loaded only here, when it is needed: linked to the
// program, it would be loaded at every start (about 0.1 s under Wine).
wchar_t** wide_arguments(int& count)
{
    const HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (shell == nullptr)
        return nullptr;
    const auto split =
        reinterpret_cast<SplitCommandLine>(reinterpret_cast<void (*)()>(GetProcAddress(shell, "CommandLineToArgvW")));
    return split != nullptr ? split(GetCommandLineW(), &count) : nullptr;
}

}  // namespace

bool argument_is_exact(int index, const char* argument)
{
    // The usual case: the whole line is exact, and so is every argument the
    // runtime split from it.
    if (ansi_carries_exactly(GetCommandLineW(), nullptr, 0))
        return true;
    int count = 0;
    wchar_t** const arguments = wide_arguments(count);
    // Also the very bytes the runtime gave: should its split differ from
    // this one, an entry is never vouched for by another.
    const bool exact = arguments != nullptr && index >= 0 && index < count &&
                       ansi_carries_exactly(arguments[index], exact_form, static_cast<int>(sizeof exact_form)) &&
                       std::strcmp(exact_form, argument) == 0;
    (void)LocalFree(arguments);
    return exact;
}

void prepare_for_writing()
{
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
}

const char* argument_not_exact(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (!argument_is_exact(i, argv[i]))
            return argv[i];
    }
    return nullptr;
}

const char* program_suffix()
{
    return ".exe";
}
