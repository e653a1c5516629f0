/*
 * Loads shared libraries with dlopen and reads their symbols. It also tells which machine a
 * library was built for by reading its ELF header, so that it can be set against ownMachine, the
 * machine the launcher itself was compiled for. A Library owns its handle and closes it on
 * destruction unless release was called first.
 */
#include <dlfcn.h>

#include <cerrno>

#include "platform/Libraries.h"
#include "platform/posix/RegularFile.h"
#include "platform/posix/Utf8.h"

namespace tovik::platform {

std::unique_ptr<Library> Library::load(const std::wstring& path, std::wstring& error) {
    const std::string name = posix::toUtf8(path);
    // The loader would wait on a pipe for ever: only a regular file is handed
    // to it (a name that is not there is left to it to report).
    struct stat info {};
    if (stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = L"not a regular file";
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // later call; RTLD_GLOBAL lets libraries loaded afterwards resolve against this one's symbols.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        const char* reason = dlerror();
        error = reason ? posix::fromUtf8(reason) : L"unknown error";
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(handle));
}

Library::Library(void* handle) : m_handle(handle) {}

Library::~Library() {
    if (m_handle) dlclose(m_handle);
}

void* Library::symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

// After this the destructor leaves the library loaded, and symbol answers null.
void Library::release() { m_handle = nullptr; }

// libjvm.so finds its neighbours through its own run path.
void addLibrarySearchDirectory(const std::wstring&) {}

std::wstring libraryMachine(const std::wstring& path) {
    struct stat info {};
    posix::FileDescriptor file(posix::openRegularFile(posix::toUtf8(path), info));
    if (file.get() < 0) return std::wstring();
    unsigned char header[20] = {};
    ssize_t count;
    do count = pread(file.get(), header, sizeof header, 0);
    while (count < 0 && errno == EINTR);
    if (count != static_cast<ssize_t>(sizeof header)) return std::wstring();
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return std::wstring();
    // Byte 5 gives the byte order (1 is little-endian) and bytes 18 and 19 hold the machine
    // number: little-endian bytes 0x3E, 0x00 give 62, which is "amd64".
    const unsigned machine = header[5] == 1 ? header[18] | (header[19] << 8) : (header[18] << 8) | header[19];
    switch (machine) {
        case 3: return L"i386";
        case 62: return L"amd64";
        case 183: return L"arm64";
        default: return L"machine " + std::to_wstring(machine);
    }
}

std::wstring ownMachine() {
#if defined(__x86_64__)
    return L"amd64";
#elif defined(__i386__)
    return L"i386";
#elif defined(__aarch64__)
    return L"arm64";
#else
    return L"unknown";
#endif
}

}  // namespace tovik::platform
