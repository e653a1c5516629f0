// The launcher's own work before JNI_CreateJavaVM for a program that carries
// its jar, against the same jar beside the program as tovik.main.jar: the
// configuration (the record of the built-in jar and no configuration at all,
// or a ".lap" file naming the jar), the JVM option array, and the main jar's
// manifest read as the launch reads it (MainJar). The jar is made here: 50 MB
// in 20,000 entries; the program is an image of 4 KB, the jar and a
// signature's 8 KB after it. The JVM choice is a fixed answer in both, so
// that only what differs is measured. Prints the median and fastest of each
// and the difference of the medians.
//
//   bench_builtin_jar [RUNS]
//
// Goal: the built-in jar costs less than 1 ms more.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "config/EmbeddedJar.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "jar/MainJar.h"
#include "jni/JvmInitArgs.h"
#include "jvm/JVMCandidate.h"
#include "launch/JvmOptions.h"

namespace {

constexpr std::size_t kEntries = 20000;
constexpr std::size_t kJarBytes = 50u << 20;
constexpr std::size_t kImageBytes = 4096;
constexpr std::size_t kSignatureBytes = 8192;

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A jar of stored entries: the manifest first, then classes of equal size.
std::string makeJar() {
    std::string out, directory;
    std::uint32_t state = 2463534242u;
    const std::size_t each = kJarBytes / kEntries - 100;
    for (std::size_t i = 0; i <= kEntries; ++i) {
        const std::string name = i == 0 ? "META-INF/MANIFEST.MF" : "app/p" + std::to_string(i / 500) + "/C" + std::to_string(i) + ".class";
        std::string data;
        if (i == 0) {
            data = "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\nClass-Path: lib/a.jar lib/b.jar\r\n\r\n";
        } else {
            data.resize(each);
            for (char& c : data) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                c = static_cast<char>(state >> 24);
            }
        }
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const std::uint32_t local = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50); put16(out, 10); put16(out, 0); put16(out, 0); put32(out, 0);
        put32(out, crc); put32(out, static_cast<std::uint32_t>(data.size())); put32(out, static_cast<std::uint32_t>(data.size()));
        put16(out, static_cast<std::uint32_t>(name.size())); put16(out, 0);
        out += name;
        out += data;
        put32(directory, 0x02014b50); put16(directory, 20); put16(directory, 10); put16(directory, 0); put16(directory, 0);
        put32(directory, 0); put32(directory, crc); put32(directory, static_cast<std::uint32_t>(data.size()));
        put32(directory, static_cast<std::uint32_t>(data.size())); put16(directory, static_cast<std::uint32_t>(name.size()));
        put16(directory, 0); put16(directory, 0); put16(directory, 0); put16(directory, 0); put32(directory, 0);
        put32(directory, local);
        directory += name;
    }
    const std::uint32_t directoryAt = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50); put16(out, 0); put16(out, 0);
    put16(out, static_cast<std::uint32_t>((kEntries + 1) & 0xFFFF)); put16(out, static_cast<std::uint32_t>((kEntries + 1) & 0xFFFF));
    put32(out, static_cast<std::uint32_t>(directory.size())); put32(out, directoryAt); put16(out, 0);
    return out;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One launch's preparation; `record` for the built-in jar, else the .lap file beside.
double onePreparation(const std::wstring& exe, const std::optional<std::string>& record) {
    const auto start = std::chrono::steady_clock::now();
    tovik::Properties properties;
    properties.setFullPathAndNameOfExe(exe);
    tovik::JVMCandidate jvm;
    jvm.setJvmPath(L"/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so");
    tovik::PropertiesFile file(properties, [&](tovik::Properties&) { return &jvm; });
    file.loadProgramConfiguration(std::nullopt, record);
    const auto& builtIn = properties.getBuiltInJar();
    const tovik::MainJar jar =
        builtIn ? tovik::MainJar::readBuiltIn(properties.getMainJar(), {builtIn->offset(), builtIn->length()}, true)
                : tovik::MainJar::read(properties.getMainJar(), true);
    if (jar.mainClass() != L"app.Main") std::abort();
    properties.addHeapSizeOptions();
    tovik::jni::JavaVMInitArgs args{};
    tovik::JvmOptionStorage storage;
    tovik::completeJvmOptions(properties);
    tovik::fillJvmInitArgs({}, properties.getJavaSystemProperties(), args, storage);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

struct Figures {
    double median, fastest;
};

Figures measure(const std::wstring& exe, const std::optional<std::string>& record, int runs) {
    onePreparation(exe, record);  // warm the file system caches
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(onePreparation(exe, record));
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tovik-bench-builtin-jar";
    std::filesystem::create_directories(folder / "beside");
    std::filesystem::create_directories(folder / "builtin");
    const std::string jar = makeJar();
    writeFile(folder / "beside" / "MyTool", std::string(kImageBytes, 'I'));
    writeFile(folder / "beside" / "MyTool.lap", "tovik.main.jar=app.jar\n");
    writeFile(folder / "beside" / "app.jar", jar);
    writeFile(folder / "builtin" / "MyTool", std::string(kImageBytes, 'I') + jar + std::string(kSignatureBytes, 'S'));
    const std::string record = tovik::EmbeddedJar(kImageBytes, jar.size()).record();

    const Figures beside = measure((folder / "beside" / "MyTool").wstring(), std::nullopt, runs);
    const Figures builtIn = measure((folder / "builtin" / "MyTool").wstring(), record, runs);
    std::printf("jar of %zu bytes in %zu entries, %d runs each\n", jar.size(), kEntries + 1, runs);
    std::printf("jar beside the program (tovik.main.jar): median %.3f ms, fastest %.3f ms\n", beside.median, beside.fastest);
    std::printf("jar built into the program (no configuration): median %.3f ms, fastest %.3f ms\n", builtIn.median,
                builtIn.fastest);
    std::printf("built-in minus beside: %+.3f ms (goal: less than 1 ms more)\n", builtIn.median - beside.median);
    std::filesystem::remove_all(folder);
    return 0;
}
