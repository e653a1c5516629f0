// Any bytes as a program that carries a jar: the first 32 bytes are read as
// the record of where the jar lies (TOVIK_JAR), the rest is the program's
// file. Reading the record, and the jar within the span it names (the end
// record's search, the directory, the entries' places and the manifest),
// never crash, hang or allocate beyond the limit; an accepted record reads
// back as written; what is found of the zip lies within the span; and every
// refusal has a reason. A refused record still names a span (from its
// numbers, bounded by the file) so that the search runs on every input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "FuzzSupport.h"
#include "config/EmbeddedJar.h"
#include "jar/JarFile.h"
#include "jar/JarFileManifest.h"

using namespace tovik;

namespace {

constexpr std::size_t kLimit = 64 * 1024;

std::string g_directory;
std::string g_path;

void removeProgram() {
    unlink(g_path.c_str());
    rmdir(g_directory.c_str());
}

const std::string& programPath() {
    if (g_path.empty()) {
        char directory[] = "/tmp/tovik-fuzz-builtin-XXXXXX";
        if (!mkdtemp(directory)) fuzz::finding("no temporary folder", L"");
        g_directory = directory;
        g_path = g_directory + "/program.exe";
        std::atexit(removeProgram);
    }
    return g_path;
}

std::uint64_t number(const std::string& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 8; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < EmbeddedJar::kRecordSize) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string recordBytes = input.substr(0, EmbeddedJar::kRecordSize);
    const std::string program = input.substr(EmbeddedJar::kRecordSize);

    EmbeddedJar record;
    JarSpan span;
    if (EmbeddedJar::read(recordBytes, record)) {
        if (record.record() != recordBytes) fuzz::finding("a record that does not read back as written", L"");
        if (record.length() == 0 || record.length() > EmbeddedJar::kMaxLength)
            fuzz::finding("a record of a length out of range accepted", L"");
        span = {record.offset(), record.length()};
    } else {
        // Numbers from the refused record, bounded by the file (and at times
        // beyond it by one), so that most inputs name a span inside it.
        const std::uint64_t fileSize = program.size();
        const std::uint64_t offset = fileSize == 0 ? 0 : number(recordBytes, 16) % (fileSize + 1);
        const std::uint64_t room = fileSize - offset;
        span = {offset, number(recordBytes, 24) % (room + 2)};
    }

    const std::string& path = programPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) fuzz::finding("the input cannot be written", L"");
    if (!program.empty() && std::fwrite(program.data(), 1, program.size(), file) != program.size())
        fuzz::finding("the input cannot be written", L"");
    std::fclose(file);

    std::wstring error;
    std::unique_ptr<JarFile> jar = JarFile::openSpan(platform::posix::fromUtf8(path), span, error);
    const bool fits = span.offset <= program.size() && span.length <= program.size() - span.offset;
    if (!jar) {
        if (error.empty()) fuzz::finding("a jar refused without a reason", L"");
        return 0;
    }
    if (!fits) fuzz::finding("a span beyond the file opened", L"");
    if (!error.empty()) fuzz::finding("an error for a jar opened", error);
    if (jar->zipStart() < span.offset || jar->zipEnd() > span.offset + span.length || jar->zipStart() > jar->zipEnd())
        fuzz::finding("the zip found outside its span", L"");
    if (jar->entryCount() > span.length / 46) fuzz::finding("more entries than the span can hold", L"");
    jar->endRecordNearFileEnd();
    for (std::size_t i = 0; i < jar->entryCount() && i < 16; ++i) {
        if (!jar->checkEntryPlace(i, error) && error.empty()) fuzz::finding("an entry's place refused without a reason", L"");
    }
    JarManifest manifest;
    readJarManifest(*jar, kLimit, manifest);
    return 0;
}
