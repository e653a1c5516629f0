/*
 * Finds the manifest entry ignoring ASCII case, reads it within `limit` bytes, and parses it into
 * `manifest`, which is first reset.
 */
#include "jar/JarFileManifest.h"

#include <string>

namespace tovik {

bool readJarManifest(JarFile& jar, std::size_t limit, JarManifest& manifest) {
    manifest = JarManifest();
    std::string name;
    if (!jar.findEntryIgnoringCase(kManifestEntryName, name)) return true;
    std::string bytes;
    std::wstring error;
    std::string whyNot;
    // The read error and parse reason are dropped; callers see only false.
    return jar.readEntry(name, bytes, error, limit) && JarManifest::parse(bytes, manifest, whyNot);
}

}  // namespace tovik
