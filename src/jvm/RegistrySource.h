// The places in the registry (below HKEY_LOCAL_MACHINE) where Java installers
// record their installations, one row per place, in the order they are read.
// The first four are the keys that Java 8 and earlier write; the rows after
// them are read after those, so that they only add candidates.
#pragma once

#include <cstddef>
#include <vector>

namespace tovik {

struct RegistrySource {
    // The key whose subkeys are the installations.
    const wchar_t* keyPath;
    // "sdk" or "jre": the bundle of the installations found here.
    const wchar_t* bundle;
    // What a subkey's name must look like. Null: any name, which is then the
    // version unchanged. Otherwise the name is this prefix, a version made of
    // digits and dots, and `nameSuffix`; the version is read from the values
    // below when they are present, else taken from the name.
    const wchar_t* namePrefix;
    const wchar_t* nameSuffix;
    // Below the subkey, where the home value lives ("" for the subkey itself).
    const wchar_t* valueSubkey;
    // The value that holds the Java home.
    const wchar_t* homeValue;
    // True for the vendors' own keys, which give "MajorVersion",
    // "MinorVersion" and "BuildNumber" values.
    bool versionValues;
    // True when a development kit may keep its JVM in the home's bin folder
    // (Java 9 and later have no jre folder): every row of kits, the classic
    // "Java Development Kit" keys too, where a newer kit may be recorded. The
    // runtime rows of the classic keys keep the one layout of runtimes.
    bool kitMayLackJre;
};

// Every source, in reading order.
const std::vector<RegistrySource>& registrySources();

}  // namespace tovik
