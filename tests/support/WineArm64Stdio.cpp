// For the unit tests of the ARM64 build under Debian 12's Wine for ARM64 only.
// That Wine builds its DLLs as Linux code, which differs from Windows' ARM64
// conventions in two ways that the tests meet (the programs have not, in
// their smoke runs); on Windows neither applies, and nothing here changes what
// a test shows.
//
// 1. Its Universal C run-time reads a Windows va_list wrongly: every
// formatting call that takes one crashes. The
// launcher's own code and GoogleTest format inside the program
// (__USE_MINGW_ANSI_STDIO), but libc++ (Zig's, built without it) formats
// numbers for its streams through the run-time's __stdio_common_vsprintf and
// __stdio_common_vswprintf, and GoogleTest writes every count and value through
// those streams. Before any test runs, the test program's two import slots are
// pointed at mingw-w64's own formatting, which does the same work in the
// program.
//
// 2. On Windows the register x18 always holds the thread's environment block;
// Linux code may use it as a scratch register, and some of that Wine's
// functions (_putenv among them) return with it cleared. The next read of a
// thread-local variable through it (libc++abi's, when a C++ exception is
// thrown) faults: the fault's handler gives the register back its value and
// the read is made again.
#include <windows.h>

#include <cstdarg>
#include <cstddef>

extern "C" int __mingw_vsnprintf(char*, size_t, const char*, va_list);
extern "C" int __mingw_vsnwprintf(wchar_t*, size_t, const wchar_t*, va_list);
// The program's import slots of the two functions.
extern "C" void* __imp___stdio_common_vsprintf;
extern "C" void* __imp___stdio_common_vswprintf;

namespace {

// _CRT_INTERNAL_PRINTF_STANDARD_SNPRINTF_BEHAVIOR: return the length the whole
// text needs, as C99's snprintf does; without it, -1 when the text is cut.
constexpr unsigned long long kStandardSnprintf = 2;

template <typename Char, int (*format)(Char*, size_t, const Char*, va_list)>
int formatted(unsigned long long options, Char* buffer, size_t size, const Char* text, void* /*locale*/,
              va_list args) {
    const int length = format(buffer, size, text, args);
    if (!(options & kStandardSnprintf) && length >= 0 && static_cast<size_t>(length) >= size) return -1;
    return length;
}

void redirect(void** slot, void* to) {
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
    *slot = to;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

// A read through x18 that faulted because x18 no longer holds the thread's
// environment block: x18 is set again (the handler runs with it right) and the
// read repeated.
LONG CALLBACK restoreThreadRegister(EXCEPTION_POINTERS* exception) {
    CONTEXT* context = exception->ContextRecord;
    const DWORD64 block = reinterpret_cast<DWORD64>(NtCurrentTeb());
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || context->X18 == block)
        return EXCEPTION_CONTINUE_SEARCH;
    // LDR (immediate, unsigned offset) of 32 or 64 bits with x18 as its base.
    const DWORD instruction = *reinterpret_cast<const DWORD*>(context->Pc);
    if ((instruction & 0xBFC003E0u) != (0xB9400000u | (18u << 5))) return EXCEPTION_CONTINUE_SEARCH;
    context->X18 = block;
    return EXCEPTION_CONTINUE_EXECUTION;
}

const bool redirected = [] {
    redirect(&__imp___stdio_common_vsprintf, reinterpret_cast<void*>(&formatted<char, __mingw_vsnprintf>));
    redirect(&__imp___stdio_common_vswprintf, reinterpret_cast<void*>(&formatted<wchar_t, __mingw_vsnwprintf>));
    AddVectoredExceptionHandler(1, restoreThreadRegister);
    return true;
}();

}  // namespace
