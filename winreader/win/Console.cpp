/*
 * Writes text to standard output or standard error of a windowed program: handleOf finds a usable
 * handle, attaching to the parent's console once if it must, and WriteText writes through
 * WriteConsoleW on a console and as raw UTF-8 bytes to anything else.
 */
#include "win/Console.h"

#include "win/Text.h"

#include <windows.h>

namespace winreader {

namespace {

bool usable(HANDLE handle)
{
    // GetFileType reports FILE_TYPE_UNKNOWN for a handle that is not a file, pipe or console.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The handle for `stream`: the one the program was given, else the console of the program
// that started it (attached once), else none.
HANDLE handleOf(TStream stream)
{
    const DWORD which = stream == TStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    HANDLE handle = GetStdHandle(which);
    if (usable(handle)) return handle;
    // Static, so the parent's console is attached at most once, on the first call that lacks a
    // usable handle.
    static bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    if (!attached) return nullptr;
    handle = GetStdHandle(which);
    if (usable(handle)) return handle;
    handle = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // Made the standard handle, so the next call finds it at once.
    SetStdHandle(which, handle);
    return handle;
}

bool writeBytes(HANDLE handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        // At most 1 MiB per WriteFile; a partial write resumes where it stopped, and zero bytes
        // written is failure so the loop cannot spin.
        const DWORD chunk = DWORD(bytes.size() > (1u << 20) ? (1u << 20) : bytes.size());
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool writeConsole(HANDLE handle, std::string_view utf8)
{
    std::wstring text = Wide(utf8);
    std::wstring_view rest(text);
    while (!rest.empty()) {
        DWORD written = 0;
        const DWORD chunk = DWORD(rest.size() > 8192 ? 8192 : rest.size());
        if (!WriteConsoleW(handle, rest.data(), chunk, &written, nullptr) || written == 0) return false;
        rest.remove_prefix(written);
    }
    return true;
}

} // namespace

bool WriteText(TStream stream, std::string_view utf8)
{
    HANDLE handle = handleOf(stream);
    if (!handle) return false;
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle.
    if (GetConsoleMode(handle, &mode)) return writeConsole(handle, utf8);
    return writeBytes(handle, utf8);
}

} // namespace winreader
