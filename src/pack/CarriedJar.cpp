/*
 * Produces the bytes of a jar to build into a program, either from a jar file or from the jar an
 * existing program carries, found through a resource record. Both paths go through checkedZip,
 * which opens the span as a jar, refuses ZIP64, an empty directory, any entry whose place check
 * fails and an oversized zip, then returns the zip's start and end. Only those bytes are returned,
 * so anything in the span around the zip is dropped.
 */
#include "pack/CarriedJar.h"

#include <memory>

#include "base/LauncherError.h"
#include "config/EmbeddedJar.h"
#include "jar/JarFile.h"
#include "platform/Files.h"

namespace tovik::pack {
namespace {

// Where the zip lies in the file, once every check has passed; every refusal
// is the reason between `before` and `after`.
struct ZipPlace {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

ZipPlace checkedZip(const std::wstring& path, const JarSpan& span, const std::wstring& before,
                    const std::wstring& after = L"") {
    // For a carried jar, `after` adds the closing parenthesis and the remedy; for a file it stays
    // empty.
    const auto refuse = [&](const std::wstring& reason) { throw LauncherError(before + reason + after); };
    std::wstring error;
    std::unique_ptr<JarFile> jar = JarFile::openSpan(path, span, error);
    if (!jar) refuse(error);
    if (jar->isZip64()) refuse(L"it is a ZIP64 archive, which is not supported");
    if (jar->entryCount() == 0) refuse(L"it has no central directory (no entries)");
    // The first entry that fails ends the check with that entry's own reason.
    for (std::size_t i = 0; i < jar->entryCount(); ++i)
        if (!jar->checkEntryPlace(i, error)) refuse(error);
    const ZipPlace place{jar->zipStart(), jar->zipEnd()};
    // The limit applies to the zip's own length, which can be smaller than the span.
    if (place.end - place.start > EmbeddedJar::kMaxLength) refuse(L"it is larger than 2 GB, which is not supported");
    return place;
}

}  // namespace

std::string CarriedJar::fromFile(const std::wstring& path) {
    platform::RandomAccessFile file;
    if (!file.open(path)) throw LauncherError(L"cannot read the jar " + path);
    const std::wstring refusal = L"the jar " + path + L" cannot be built in: ";
    if (file.size() == 0) throw LauncherError(refusal + L"the file is empty");
    // Refused before a byte is read: the record reaches no further.
    if (file.size() > EmbeddedJar::kMaxLength)
        throw LauncherError(refusal + L"it is larger than 2 GB, which is not supported");
    // The whole file is the span; only the part from place.start to place.end is read.
    const ZipPlace place = checkedZip(path, JarSpan{0, file.size()}, refusal);
    std::string bytes;
    if (!file.readAt(place.start, static_cast<std::size_t>(place.end - place.start), bytes))
        throw LauncherError(L"cannot read the jar " + path);
    return bytes;
}

std::optional<std::string> CarriedJar::ofProgram(const PeImage& program, const ResourceTree& tree,
                                                 const std::wstring& path) {
    const ResourceTree::Languages* records = tree.find(kEmbeddedJarType, ResourceId::named(kEmbeddedJarName));
    // No record, or a record with no language entries, means the program carries no jar: nullopt,
    // not an error.
    if (!records || records->empty()) return std::nullopt;
    const std::wstring remedy = L": give --jar FILE to build in another, or --no-jar to leave it out";
    EmbeddedJar record;
    // More than one language version of the record counts as damage, as does a record that
    // EmbeddedJar::read rejects.
    if (records->size() != 1 || !EmbeddedJar::read(records->begin()->second.bytes, record))
        throw LauncherError(path + L" carries a damaged record of its jar (" + std::wstring(kEmbeddedJarName) + L")" +
                            remedy);
    const std::uint64_t size = program.bytes().size();
    // The length is compared against what remains rather than summed, so no sum can wrap: in a
    // 1000-byte file, offset 900 with length 200 fails since 200 > 100.
    if (record.offset() < program.imageDataEnd() || record.offset() > size || record.length() > size - record.offset())
        throw LauncherError(path + L" carries a jar that does not fit the file" + remedy);
    const ZipPlace place = checkedZip(path, JarSpan{record.offset(), record.length()},
                                      L"the jar that " + path + L" carries cannot be kept (", L")" + remedy);
    // The zip's bytes come from the program bytes already held, not read again from disk.
    return program.bytes().substr(static_cast<std::size_t>(place.start), static_cast<std::size_t>(place.end - place.start));
}

}  // namespace tovik::pack
