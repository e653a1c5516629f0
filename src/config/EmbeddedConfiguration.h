// Where a program carries a configuration of its own: tovik-pack embeds the
// ".lap" file's bytes, as they were in the file, as this resource, and the
// launcher reads them in place of the file beside the program.
#pragma once

#include <cstdint>

namespace tovik {

// RT_RCDATA, the type of raw application data.
inline constexpr std::uint16_t kEmbeddedConfigurationType = 10;
// Upper case, as the system's lookup compares resource names in upper case.
inline constexpr const wchar_t* kEmbeddedConfigurationName = L"TOVIK_LAP";
// What follows the program's path where a message names the configuration.
inline constexpr const wchar_t* kEmbeddedConfigurationSuffix = L" (embedded configuration)";

}  // namespace tovik
