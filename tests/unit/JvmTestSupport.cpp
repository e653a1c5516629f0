/*
 * Provides the installed-Java fixtures for the selection tests. On Windows, InstalledRegistry
 * writes real HKEY_LOCAL_MACHINE keys and deletes every key registrySources() lists when it is
 * built, cleared and destroyed. Elsewhere it fills the FakeRegistry held by m_double, recording
 * each key of a path as a subkey of its parent so that enumeration reaches it. makeHome lays out a
 * fake Java home at the library paths jvmLibraryRelative gives, and libraryImage supplies header
 * bytes whose machine field can be read back, with buildMachine and otherMachines fixed at compile
 * time.
 */
#include "JvmTestSupport.h"

#include <algorithm>

#include "jvm/RegistrySource.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tovik::test {

#ifdef _WIN32

// Deleting at construction and destruction means each test starts and ends without any of the
// sources' keys; a key that is already absent makes RegDeleteTreeW fail, and that result is
// ignored.
InstalledRegistry::InstalledRegistry() { removeSourceKeys(); }
InstalledRegistry::~InstalledRegistry() { removeSourceKeys(); }
void InstalledRegistry::clear() { removeSourceKeys(); }

void InstalledRegistry::removeSourceKeys() {
    for (const RegistrySource& source : registrySources()) RegDeleteTreeW(HKEY_LOCAL_MACHINE, source.keyPath);
}

void InstalledRegistry::setRaw(const std::wstring& path, const std::wstring& name, unsigned long type,
                               const void* data, unsigned long bytes) {
    // ASSERT_EQ returns from this helper only, not from the calling test; on failure the key stays
    // null and nothing is written.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << "cannot create HKLM\\" << std::string(path.begin(), path.end());
    // The result is kept and checked after RegCloseKey, so the handle is closed even when the
    // write fails.
    const LONG result = RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes);
    RegCloseKey(key);
    ASSERT_EQ(result, ERROR_SUCCESS);
}

void InstalledRegistry::setString(const std::wstring& path, const std::wstring& name, const std::wstring& value) {
    // The byte count includes the terminating null, as REG_SZ data expects: L"ab" gives (2 + 1) *
    // sizeof(wchar_t) bytes.
    setRaw(path, name, REG_SZ, value.c_str(), static_cast<unsigned long>((value.size() + 1) * sizeof(wchar_t)));
}

void InstalledRegistry::setNumber(const std::wstring& path, const std::wstring& name, std::uint32_t value) {
    // Copying into a DWORD makes the pointer refer to exactly the four bytes REG_DWORD needs.
    const DWORD number = value;
    setRaw(path, name, REG_DWORD, &number, sizeof number);
}

void InstalledRegistry::addKey(const std::wstring& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

#else

InstalledRegistry::InstalledRegistry() : m_double(new FakeRegistry) {}
InstalledRegistry::~InstalledRegistry() = default;
void InstalledRegistry::removeSourceKeys() {}

void InstalledRegistry::clear() {
    m_double->subkeys.clear();
    m_double->values.clear();
    m_double->numbers.clear();
}

// Trace for L"A\\B": at 0, next is 1, the parent is empty and "A" is added under it; at 2, next is
// npos, the parent is path.substr(0, 1), that is "A", and "B" is added under it; at becomes npos
// and the loop ends.
void InstalledRegistry::addKey(const std::wstring& path) {
    // Every key on the way becomes a subkey of its parent, once.
    std::size_t at = 0;
    while (at != std::wstring::npos) {
        const std::size_t next = path.find(L'\\', at);
        const std::wstring parent = at == 0 ? std::wstring() : path.substr(0, at - 1);
        const std::wstring name = path.substr(at, next == std::wstring::npos ? std::wstring::npos : next - at);
        std::vector<std::wstring>& names = m_double->subkeys[parent];
        // The find keeps a name from being listed twice when several paths share a parent.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        at = next == std::wstring::npos ? next : next + 1;
    }
}

void InstalledRegistry::setString(const std::wstring& path, const std::wstring& name, const std::wstring& value) {
    // The key chain is registered first so that the value's key can be enumerated from its
    // parents.
    addKey(path);
    m_double->setString(path, name, value);
}

void InstalledRegistry::setNumber(const std::wstring& path, const std::wstring& name, std::uint32_t value) {
    addKey(path);
    m_double->setNumber(path, name, value);
}

#endif

std::wstring jvmLibraryRelative(HomeLayout layout, const std::wstring& type) {
#ifdef _WIN32
    // For example, Runtime with "server" gives L"bin/server/jvm.dll" on Windows and
    // L"lib/server/libjvm.so" elsewhere.
    return (layout == HomeLayout::Java8Kit ? L"jre/bin/" : L"bin/") + type + L"/jvm.dll";
#else
    return (layout == HomeLayout::Java8Kit ? L"jre/lib/amd64/" : L"lib/") + type + L"/libjvm.so";
#endif
}

std::wstring buildMachine() {
#if defined(_M_ARM64) || defined(__aarch64__)
    return L"arm64";
#elif defined(_M_X64) || defined(__x86_64__)
    return L"amd64";
#elif defined(_M_IX86) || defined(__i386__)
    return L"i386";
#else
#error "no test images for this machine"
#endif
}

std::vector<std::wstring> otherMachines() {
    std::vector<std::wstring> others;
    // The wchar_t pointer is compared with the returned std::wstring by content, so the result
    // holds the two other names in the order i386, amd64, arm64.
    for (const wchar_t* machine : {L"i386", L"amd64", L"arm64"})
        if (machine != buildMachine()) others.push_back(machine);
    return others;
}

std::string libraryImage(const std::wstring& machine) {
#ifdef _WIN32
    // A DOS header pointing at a PE signature and the COFF machine field.
    const unsigned code = machine == L"i386" ? 0x014C : machine == L"amd64" ? 0x8664 : 0xAA64;
    std::string image(0x80, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    // e_lfanew at offset 0x3C points to 0x40, where the "PE" signature starts; the COFF machine
    // field follows it at 0x44, written low byte first.
    image[0x3C] = 0x40;
    image[0x40] = 'P';
    image[0x41] = 'E';
    image[0x44] = static_cast<char>(code & 0xFF);
    image[0x45] = static_cast<char>(code >> 8);
    return image;
#else
    // An ELF identification and header up to e_machine (little-endian).
    const unsigned code = machine == L"i386" ? 3 : machine == L"amd64" ? 62 : 183;
    std::string image(64, '\0');
    image[0] = 0x7F;
    image[1] = 'E';
    image[2] = 'L';
    image[3] = 'F';
    // Bytes 4 to 6 fill the identification's class, data-order and version fields; e_machine sits
    // at offset 18, low byte first.
    image[4] = 2;
    image[5] = 1;
    image[6] = 1;
    image[18] = static_cast<char>(code & 0xFF);
    image[19] = static_cast<char>(code >> 8);
    return image;
#endif
}

std::wstring makeHome(const TempDir& dir, const std::wstring& relative, HomeLayout layout,
                      const std::vector<std::wstring>& types, const std::string& libraryBytes) {
    dir.mkdir(relative);
    // Only the listed types get a library file, so an empty list leaves a bare folder; with the
    // default bytes each library is an empty file.
    for (const std::wstring& type : types) dir.write(relative + L"/" + jvmLibraryRelative(layout, type), libraryBytes);
    return dir.file(relative);
}

}  // namespace tovik::test
