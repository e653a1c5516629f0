// Libraries loaded by full path, and the machines they are built for.
#pragma once

#include <memory>
#include <string>

namespace tovik::platform {

// A library loaded by full path. Unloads itself unless released.
class Library {
public:
    // Loads the library; on failure returns null and puts the system's reason
    // in `error`.
    static std::unique_ptr<Library> load(const std::wstring& path, std::wstring& error);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    void* symbol(const char* name) const;
    // Leaves the library loaded for the rest of the process.
    void release();

private:
    explicit Library(void* handle);
    void* m_handle;
};

// Lets libraries that the JVM library needs be found in `dir` (the Java home's
// bin folder holds the run-time libraries of newer Java versions).
void addLibrarySearchDirectory(const std::wstring& dir);

// The machine type of a library file: "i386", "amd64", "arm64", another name,
// or empty when the file is not one this system loads.
std::wstring libraryMachine(const std::wstring& path);
// The machine type this launcher was built for.
std::wstring ownMachine();

}  // namespace tovik::platform
