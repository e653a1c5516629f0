// The terminate handler of the Windows programs.
//
// The C++ run-time's default handler writes the name of an escaping
// exception's type, demangled, to standard error and then aborts. A windowed
// program has no standard error to write to, and the demangler with the
// formatted printing it needs is over 50 KB of each executable. Every failure
// of the launcher is caught and reported by its guards, so this handler is
// reached only by a fault outside them; it ends the process as the default one
// does. Linked into the program itself (not the core library), this definition
// is the one the run-time's reference to the handler finds.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
