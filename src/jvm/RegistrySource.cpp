#include "jvm/RegistrySource.h"

#include <string>

namespace tovik {

const std::vector<RegistrySource>& registrySources() {
    // Vendor layouts, as their installers write them:
    //   JavaSoft\JDK\<version>, JavaSoft\JRE\<version>        "JavaHome" (Java 9 and later)
    //   Eclipse Adoptium\{JDK,JRE}\<version>\hotspot\MSI      "Path"
    //   AdoptOpenJDK\{JDK,JRE}\<version>\hotspot\MSI          "Path"
    //   Microsoft\JDK\<version>\hotspot\MSI                   "Path"
    //   Semeru\{JDK,JRE}\<version>\openj9\MSI                 "Path"
    //   Azul Systems\Zulu\zulu-<major>[-jre]                  "InstallationPath"
    //   BellSoft\Liberica\{jdk,jre}-<major>                   "InstallationPath"
    // Each is read in the plain view first and then under Wow6432Node (the
    // 32-bit installations on 64-bit Windows).
    static const std::vector<RegistrySource> sources = [] {
        std::vector<RegistrySource> rows = {
            {L"SOFTWARE\\JavaSoft\\Java Development Kit", L"sdk", nullptr, nullptr, L"", L"JavaHome", false, true},
            {L"SOFTWARE\\JavaSoft\\Java Runtime Environment", L"jre", nullptr, nullptr, L"", L"JavaHome", false, false},
            {L"SOFTWARE\\Wow6432Node\\JavaSoft\\Java Development Kit", L"sdk", nullptr, nullptr, L"", L"JavaHome", false,
             true},
            {L"SOFTWARE\\Wow6432Node\\JavaSoft\\Java Runtime Environment", L"jre", nullptr, nullptr, L"", L"JavaHome",
             false, false},
        };
        const RegistrySource further[] = {
            {L"JavaSoft\\JDK", L"sdk", nullptr, nullptr, L"", L"JavaHome", false, true},
            {L"JavaSoft\\JRE", L"jre", nullptr, nullptr, L"", L"JavaHome", false, true},
            {L"Eclipse Adoptium\\JDK", L"sdk", nullptr, nullptr, L"\\hotspot\\MSI", L"Path", false, true},
            {L"Eclipse Adoptium\\JRE", L"jre", nullptr, nullptr, L"\\hotspot\\MSI", L"Path", false, true},
            {L"AdoptOpenJDK\\JDK", L"sdk", nullptr, nullptr, L"\\hotspot\\MSI", L"Path", false, true},
            {L"AdoptOpenJDK\\JRE", L"jre", nullptr, nullptr, L"\\hotspot\\MSI", L"Path", false, true},
            {L"Microsoft\\JDK", L"sdk", nullptr, nullptr, L"\\hotspot\\MSI", L"Path", false, true},
            {L"Semeru\\JDK", L"sdk", nullptr, nullptr, L"\\openj9\\MSI", L"Path", false, true},
            {L"Semeru\\JRE", L"jre", nullptr, nullptr, L"\\openj9\\MSI", L"Path", false, true},
            {L"Azul Systems\\Zulu", L"sdk", L"zulu-", L"", L"", L"InstallationPath", true, true},
            {L"Azul Systems\\Zulu", L"jre", L"zulu-", L"-jre", L"", L"InstallationPath", true, true},
            {L"BellSoft\\Liberica", L"sdk", L"jdk-", L"", L"", L"InstallationPath", true, true},
            {L"BellSoft\\Liberica", L"jre", L"jre-", L"", L"", L"InstallationPath", true, true},
        };
        // The key paths must live as long as the table: keep the joined texts.
        static std::vector<std::wstring> paths;
        for (const wchar_t* view : {L"SOFTWARE\\", L"SOFTWARE\\Wow6432Node\\"})
            for (const RegistrySource& row : further) paths.push_back(std::wstring(view) + row.keyPath);
        std::size_t index = 0;
        for (int view = 0; view < 2; ++view)
            for (RegistrySource row : further) {
                row.keyPath = paths[index++].c_str();
                rows.push_back(row);
            }
        return rows;
    }();
    return sources;
}

}  // namespace tovik
