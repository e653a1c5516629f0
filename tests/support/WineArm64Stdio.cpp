// For the unit tests of the ARM64 build under Debian 12's Wine for ARM64 only.
//
// That Wine implements the Universal C run-time as Linux code, which reads a
// Windows va_list wrongly: every formatting call that takes one crashes. The
// launcher's own code and GoogleTest format inside the program
// (__USE_MINGW_ANSI_STDIO), but libc++ (Zig's, built without it) formats
// numbers for its streams through the run-time's __stdio_common_vsprintf and
// __stdio_common_vswprintf, and GoogleTest writes every count and value through
// those streams. Before any test runs, the test program's two import slots are
// pointed at mingw-w64's own formatting, which does the same work in the
// program. On Windows the run-time's functions work; the test program's
// behaviour is the same either way.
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

const bool redirected = [] {
    redirect(&__imp___stdio_common_vsprintf, reinterpret_cast<void*>(&formatted<char, __mingw_vsnprintf>));
    redirect(&__imp___stdio_common_vswprintf, reinterpret_cast<void*>(&formatted<wchar_t, __mingw_vsnwprintf>));
    return true;
}();

}  // namespace
