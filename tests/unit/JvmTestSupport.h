// Installed Java for the selection tests: registry entries and fake Java homes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace tovik::test {

// Registry entries under HKEY_LOCAL_MACHINE. On Windows they are written to the
// real registry (under Wine, the test prefix's), and every key of the
// launcher's sources is removed before and after; elsewhere the registry
// double holds them.
class InstalledRegistry {
public:
    InstalledRegistry();
    ~InstalledRegistry();
    InstalledRegistry(const InstalledRegistry&) = delete;
    InstalledRegistry& operator=(const InstalledRegistry&) = delete;

    // `path` is below HKEY_LOCAL_MACHINE; missing keys on the way are made, in
    // the order they are first named.
    void setString(const std::wstring& path, const std::wstring& name, const std::wstring& value);
    void setNumber(const std::wstring& path, const std::wstring& name, std::uint32_t value);
    void addKey(const std::wstring& path);
    // Removes every entry made so far.
    void clear();
#ifdef _WIN32
    // Raw value data of any type, as an installer might have written it.
    void setRaw(const std::wstring& path, const std::wstring& name, unsigned long type, const void* data,
                unsigned long bytes);
#endif

private:
    static void removeSourceKeys();
#ifndef _WIN32
    std::unique_ptr<FakeRegistry> m_double;
#endif
};

// Where a JVM library of the given type lives below a home, by layout:
// a runtime (bin\<type> or lib/<type>), a Java 8 kit (jre\bin\<type> or
// jre/lib/amd64/<type>).
enum class HomeLayout { Runtime, Java8Kit };
std::wstring jvmLibraryRelative(HomeLayout layout, const std::wstring& type);

// The machine this test program was built for, as the launcher names it
// ("i386", "amd64", "arm64"), from the compiler's own definitions; and the
// other two.
std::wstring buildMachine();
std::vector<std::wstring> otherMachines();

// The start of a library file built for one of those machines: enough for the
// machine type to be read.
std::string libraryImage(const std::wstring& machine);

// Makes a fake Java home in `dir` at `relative` holding empty JVM libraries
// of the given types; returns the home's full path.
std::wstring makeHome(const TempDir& dir, const std::wstring& relative, HomeLayout layout,
                      const std::vector<std::wstring>& types, const std::string& libraryBytes = std::string());

}  // namespace tovik::test
