// The startup cache's background helper: the launcher started again, without
// a window or console, to make an AOT cache after a run that recorded one.
// Which role a start of the launcher has is the programs' choice; this is the
// work of each role.
#pragma once

#include <string>
#include <vector>

namespace tovik {

// The environment variable that makes a start of the launcher the helper,
// and its values: the builder waits for the creator, which makes the AOT
// cache inside the JVM's creation and ends there.
inline constexpr const wchar_t* kCacheHelperVariable = L"TOVIK_STARTUP_CACHE_HELPER";
inline constexpr const wchar_t* kCacheHelperBuild = L"build";
inline constexpr const wchar_t* kCacheHelperCreate = L"create";

// The builder: takes over the recorded configuration, has the creator make
// the cache from it under a temporary name, and publishes the cache when
// complete. `argv`: the program, the working folder, the cache folder, group
// and key, the recorded configuration, the JVM library, the JVM options.
int runCacheBuilder(const std::vector<std::wstring>& argv);
// The creator: the JVM with the options given (`argv`: the program, the JVM
// library, the options), which makes the AOT cache and ends the process.
int runCacheCreator(const std::vector<std::wstring>& argv);

}  // namespace tovik
