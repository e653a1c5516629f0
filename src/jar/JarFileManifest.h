// The manifest of a jar file: its entry found as the JDK finds it, read and
// parsed.
#pragma once

#include <cstddef>

#include "jar/JarFile.h"
#include "jar/JarManifest.h"

namespace tovik {

// The manifest's entry name; the JDK finds it ignoring ASCII case.
inline constexpr const char* kManifestEntryName = "META-INF/MANIFEST.MF";

// The manifest of an open jar, its entry found ignoring ASCII case: true, with
// no attributes when the jar has none; false when the entry is larger than
// `limit` bytes, cannot be read or is no valid manifest.
bool readJarManifest(JarFile& jar, std::size_t limit, JarManifest& manifest);

}  // namespace tovik
