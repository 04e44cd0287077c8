// Starting a program on Windows: CreateProcessA with a command line the C
// runtime splits back into the same arguments, its output through a pipe.
#include "platform/process.hpp"

#include <cstdio>
#include <cstring>
#include <windows.h>

#include "platform/windows_command_line.hpp"

namespace {

char command_line_block[4 * 32768];
char error_text_block[32];

// The lead bytes of the ANSI code page, in which the C runtime splits the
// command line back (none in UTF-8, whose bytes above 0x7F are never a
// backslash or a quote).
bool is_ansi_lead_byte(unsigned char byte)
{
    return IsDBCSLeadByteEx(GetACP(), byte) != 0;
}

}  // namespace

ProcessEnding run_captured(const char* program, char* const* arguments, TextBuffer& output)
{
    TextBuffer command_line = text_buffer(command_line_block, sizeof command_line_block);
    if (!compose_windows_command_line(command_line, arguments, is_ansi_lead_byte))
        return ProcessEnding{ProcessEnding::Kind::not_started, ERROR_INVALID_PARAMETER};
    if (!terminate_text(command_line))
        return ProcessEnding{ProcessEnding::Kind::not_started, ERROR_FILENAME_EXCED_RANGE};

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (CreatePipe(&read_end, &write_end, &inheritable, 0) == 0)
        return ProcessEnding{ProcessEnding::Kind::not_started, static_cast<int>(GetLastError())};
    // Only the program's end of the pipe is handed down.
    (void)SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // The program by its path alone: no search, no shell.
    const BOOL started =
        CreateProcessA(program, command_line_block, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    const DWORD start_error = GetLastError();
    (void)CloseHandle(write_end);
    if (started == 0) {
        (void)CloseHandle(read_end);
        return ProcessEnding{ProcessEnding::Kind::not_started, static_cast<int>(start_error)};
    }
    (void)CloseHandle(process.hThread);

    char piece[4096];
    DWORD received = 0;
    while (ReadFile(read_end, piece, sizeof piece, &received, nullptr) != 0 && received > 0)
        append_what_fits(output, piece, received);
    (void)CloseHandle(read_end);

    DWORD status = 0;
    (void)WaitForSingleObject(process.hProcess, INFINITE);
    (void)GetExitCodeProcess(process.hProcess, &status);
    (void)CloseHandle(process.hProcess);
    return ProcessEnding{ProcessEnding::Kind::exited, static_cast<int>(status)};
}

const char* system_error_text(int code)
{
    // Words of our own, in English whatever the system's language (the
    // system's text would be in it), for the codes a start meets.
    struct ErrorWords {
        DWORD code;
        const char* words;
    };
    static const ErrorWords kWords[] = {
        {ERROR_FILE_NOT_FOUND, "file not found"},
        {ERROR_PATH_NOT_FOUND, "path not found"},
        {ERROR_ACCESS_DENIED, "access denied"},
        {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
        {ERROR_OUTOFMEMORY, "not enough memory"},
        {ERROR_SHARING_VIOLATION, "in use by another process"},
        {ERROR_INVALID_PARAMETER, "invalid parameter"},
        {ERROR_FILENAME_EXCED_RANGE, "name or command line too long"},
        {ERROR_INVALID_NAME, "invalid name"},
        {ERROR_BAD_PATHNAME, "invalid path"},
        {ERROR_BAD_EXE_FORMAT, "not a program"},
        {ERROR_EXE_MACHINE_TYPE_MISMATCH, "a program for another machine"},
        {ERROR_DIRECTORY, "invalid folder name"},
    };
    for (const ErrorWords& entry : kWords) {
        if (entry.code == static_cast<DWORD>(code))
            return entry.words;
    }
    (void)std::snprintf(error_text_block, sizeof error_text_block, "error %d", code);
    return error_text_block;
}

void prepare_to_start_programs()
{
}

const char* program_refusal(const char* program)
{
    const std::size_t size = std::strlen(program);
    if (size >= 4 && _stricmp(program + size - 4, ".exe") == 0)
        return nullptr;
    return "only a .exe program can be started (a batch file would run through cmd.exe):";
}
