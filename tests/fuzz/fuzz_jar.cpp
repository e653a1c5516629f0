// Any bytes as a jar: opening it, reading its manifest with a small limit and
// parsing that never crash, hang or allocate beyond the limit, and every
// refusal has a reason. The same bytes are also parsed as a manifest's text,
// which a mutated jar rarely reaches whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "FuzzSupport.h"
#include "jar/JarFile.h"
#include "jar/JarFileManifest.h"

using namespace tovik;

namespace {

// The cap on every entry read. A read that succeeds must return no more bytes than this, so a jar
// that claims a large entry cannot make the target allocate beyond it.
constexpr std::size_t kLimit = 64 * 1024;

// These stay empty until the first call to jarPath. That emptiness is how jarPath knows it still
// has to create the folder.
std::string g_directory;
std::string g_jarPath;

// Registered with atexit so the file and its folder go when the fuzzer exits. The file is unlinked
// first because rmdir only removes an empty folder.
void removeJar() {
    unlink(g_jarPath.c_str());
    rmdir(g_directory.c_str());
}

// One file in a private temporary folder, rewritten for every input.
const std::string& jarPath() {
    if (g_jarPath.empty()) {
        char directory[] = "/tmp/tovik-fuzz-jar-XXXXXX";
        // mkdtemp fills in the XXXXXX of the array in place, so `directory` holds the real name
        // afterwards. Without a folder no input can be tested, so the run stops as a finding.
        if (!mkdtemp(directory)) fuzz::finding("no temporary folder", L"");
        g_directory = directory;
        g_jarPath = g_directory + "/input.jar";
        std::atexit(removeJar);
    }
    return g_jarPath;
}

// Shows bytes in a finding's message as Latin-1 text, one character per byte.
std::wstring text(const std::string& bytes) {
    return fuzz::latin1(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Folds ASCII letters only. Other bytes, UTF-8 bytes among them, are compared as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string upper(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// For example, "Main-Class" and "MAIN-CLASS" match. Strings of different lengths are unequal at
// once.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A refused manifest must give a reason and keep no attributes. An accepted one must give no
// reason, and each of its main attributes must have a name of 1 to 70 letters, digits, underscores
// or dashes.
void checkManifest(const std::string& bytes) {
    JarManifest manifest;
    std::string whyNot;
    if (!JarManifest::parse(bytes, manifest, whyNot)) {
        if (whyNot.empty()) fuzz::finding("a manifest refused without a reason", text(bytes));
        if (!manifest.mainAttributes().empty()) fuzz::finding("attributes kept from a refused manifest", text(bytes));
        return;
    }
    if (!whyNot.empty()) fuzz::finding("a reason for an accepted manifest", text(whyNot));
    const auto& attributes = manifest.mainAttributes();
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const std::string& name = attributes[i].first;
        if (name.empty() || name.size() > 70 || name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") != std::string::npos)
            fuzz::finding("an invalid attribute name accepted", text(name));
        // Pointers are compared, not values, so the lookup must find this very attribute, by its
        // name and by its upper-case form, and not another one that happens to hold the same
        // value.
        if (manifest.mainAttribute(name) != &attributes[i].second ||
            manifest.mainAttribute(upper(name)) != &attributes[i].second)
            fuzz::finding("an attribute not found by its name", text(name));
        // Each name is compared with every earlier one, so a duplicate is caught whatever case
        // either copy was written in.
        for (std::size_t k = 0; k < i; ++k)
            if (sameIgnoringCase(attributes[k].first, name)) fuzz::finding("a name kept twice", text(name));
        // Every item that the value splits into must be non-empty, contain no space, and neither
        // begin nor end with a space or control byte.
        for (const std::string& item : splitAttributeItems(attributes[i].second)) {
            if (item.empty() || item.find(' ') != std::string::npos ||
                static_cast<unsigned char>(item.front()) <= 0x20 || static_cast<unsigned char>(item.back()) <= 0x20)
                fuzz::finding("an item not trimmed or split", text(item));
        }
    }
}

// A read that succeeds must stay within kLimit and leave no error. A failed read must give a
// reason and leave no bytes behind.
void checkEntry(JarFile& jar, const std::string& name) {
    std::string bytes;
    std::wstring error;
    if (jar.readEntry(name, bytes, error, kLimit)) {
        if (bytes.size() > kLimit) fuzz::finding("an entry beyond the limit", text(name));
        if (!error.empty()) fuzz::finding("an error for an entry read", error);
    } else {
        if (error.empty()) fuzz::finding("an entry refused without a reason", text(name));
        if (!bytes.empty()) fuzz::finding("bytes kept from an entry refused", error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    checkManifest(input);

    const std::string& path = jarPath();
    // Opening with "wb" truncates the file left by the previous input, so an empty input leaves an
    // empty file to open.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) fuzz::finding("the input cannot be written", L"");
    if (size > 0 && std::fwrite(data, 1, size, file) != size) fuzz::finding("the input cannot be written", L"");
    std::fclose(file);

    std::wstring error;
    std::unique_ptr<JarFile> jar = JarFile::open(platform::posix::fromUtf8(path), error);
    if (!jar) {
        if (error.empty()) fuzz::finding("a jar refused without a reason", L"");
        return 0;
    }
    if (!error.empty()) fuzz::finding("an error for a jar opened", error);
    // A directory record is at least 46 bytes.
    if (jar->entryCount() > size / 46) fuzz::finding("more entries than the file can hold", L"");
    // Every entry must be found again by its own name, but only the first 8 are read. This bounds
    // the time spent on one input.
    for (std::size_t i = 0; i < jar->entryCount(); ++i) {
        const std::string name = jar->entryName(i);
        if (!jar->hasEntry(name)) fuzz::finding("an entry not found by its name", text(name));
        if (i < 8) checkEntry(*jar, name);
    }

    std::string manifestName;
    // The manifest is looked up in any case, but the name found must equal kManifestEntryName
    // apart from case. Its bytes, read under the limit, go through the same manifest checks as the
    // raw input.
    if (jar->findEntryIgnoringCase(kManifestEntryName, manifestName)) {
        if (!sameIgnoringCase(manifestName, kManifestEntryName)) fuzz::finding("another entry taken for the manifest", text(manifestName));
        std::string bytes;
        if (jar->readEntry(manifestName, bytes, error, kLimit)) checkManifest(bytes);
        else if (error.empty()) fuzz::finding("a manifest refused without a reason", L"");
    }
    return 0;
}
