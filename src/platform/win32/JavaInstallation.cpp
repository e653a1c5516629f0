// Where Java installations keep their files on Windows.
#include "platform/JavaInstallation.h"
#include "platform/Registry.h"

namespace tovik::platform {

const JavaInstallationLayout& javaInstallationLayout() {
    static const JavaInstallationLayout layout = {
        L"jvm.dll",
        {{L"\\bin\\", L""}, {L"\\jre\\bin\\", L"\\jre"}},
        L"\\bin\\",
        L"\\jre\\bin\\",
        {L"\\bin\\"},
        // A kit of Java 8 and earlier keeps its JVM in jre\bin, a kit of
        // Java 9 and later in its own bin.
        {L"\\jre\\bin\\", L"\\bin\\"},
        L"\\bin",
        // Older runtimes ship their C run-time in bin.
        {L"\\bin\\msvcr71.dll", L"\\bin\\msvcr100.dll"},
        L"\\bin\\splashscreen.dll",
        L"bin\\javac.exe",
        // Windows installations are found through the registry.
        {},
    };
    return layout;
}

}  // namespace tovik::platform
