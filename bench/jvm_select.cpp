// The choice among 200 registered versions, each with a client and a server
// JVM, with the registry held in memory and the homes as real folders.
// Goal: under 5 ms per choice.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "config/Properties.h"
#include "jvm/JVMSelector.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Registry.h"

namespace {

// The registry is served from two maps: subkey lists by path, and values by path + "|" + name. An
// unknown path yields an empty list, and readNumber finds no number for any key.
class MemoryRegistry : public tovik::platform::Registry {
public:
    std::vector<std::wstring> subkeyNames(const std::wstring& path) override {
        auto found = subkeys.find(path);
        return found == subkeys.end() ? std::vector<std::wstring>() : found->second;
    }
    bool readString(const std::wstring& path, const std::wstring& name, std::wstring& value) override {
        auto found = values.find(path + L"|" + name);
        if (found == values.end()) return false;
        value = found->second;
        return true;
    }
    bool readNumber(const std::wstring&, const std::wstring&, std::uint32_t&) override { return false; }
    std::map<std::wstring, std::vector<std::wstring>> subkeys;
    std::map<std::wstring, std::wstring> values;
};

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("tovik-bench-" + std::to_string(tovik::platform::processId()));
    fs::create_directories(root);

    MemoryRegistry registry;
    const std::wstring key = L"SOFTWARE\\JavaSoft\\Java Runtime Environment";
    // The 200 versions run from 1.8.0_0 to 1.8.0_199. Each home holds a client and a server folder
    // with one library file apiece.
    for (int i = 0; i < 200; ++i) {
        const std::wstring version = L"1.8.0_" + std::to_wstring(i);
        const fs::path home = root / ("jre" + std::to_string(i));
        for (const char* type : {"client", "server"}) {
#ifdef _WIN32
            const fs::path folder = home / "bin" / type;
            const char* name = "jvm.dll";
#else
            const fs::path folder = home / "lib" / type;
            const char* name = "libjvm.so";
#endif
            fs::create_directories(folder);
            // A single zero byte is written, because a file must exist for the existence test to
            // find it.
            std::ofstream(folder / name).put('\0');
        }
        registry.subkeys[key].push_back(version);
        // The key is built as readString builds it, for example "...Environment\1.8.0_5|JavaHome",
        // so the lookup finds the home.
        registry.values[key + L"\\" + version + L"|JavaHome"] = home.wstring();
    }
    // The registry is set before any selector runs and reset to nullptr at the end, while registry
    // is still alive.
    tovik::platform::setRegistry(&registry);
    tovik::JVMSelector::installationFolders().clear();

    tovik::Properties properties;
    // The minimum lies inside the registered range, so the choice is made among real candidates.
    properties.setMinJavaVersion(L"1.8.0_10");
    properties.setCustomBinJvmDir(L"prefer_server");
    const int rounds = 50;
    std::wstring chosen;
    // All 50 rounds run under one timer, and the total is divided by rounds to give the time per
    // choice.
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        chosen = tovik::JVMSelector(properties.selectionCriteria()).getMostAppropriateJvm().getJvmPath();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;

    // The floor set by the file system: the existence test of both JVM types
    // of every home, which the choice cannot do without.
    std::vector<std::wstring> libraries;
    // These paths must follow the layout made above: bin/type/jvm.dll on Windows,
    // lib/type/libjvm.so elsewhere.
    for (int i = 0; i < 200; ++i)
        for (const char* type : {"client", "server"})
#ifdef _WIN32
            libraries.push_back((root / ("jre" + std::to_string(i)) / "bin" / type / "jvm.dll").wstring());
#else
            libraries.push_back((root / ("jre" + std::to_string(i)) / "lib" / type / "libjvm.so").wstring());
#endif
    // found is summed over all rounds; dividing by rounds gives 400 when every file exists.
    int found = 0;
    const auto statStart = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        for (const std::wstring& library : libraries) found += tovik::platform::pathExists(library);
    const double statMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - statStart).count() / rounds;

    tovik::platform::setRegistry(nullptr);
    // The folder is removed before printing, so the chosen path no longer exists when it is shown.
    fs::remove_all(root);
    std::printf("jvm_select: 200 versions x 2 JVM types: %.3f ms per choice (goal < 5 ms), %d rounds\n", ms, rounds);
    std::printf("  of which the 400 existence tests alone: %.3f ms (%d found per round)\n", statMs, found / rounds);
    std::printf("chosen: %ls\n", chosen.c_str());
    return 0;
}
