// Where Java installations keep their files on Linux: the JVM library is
// lib/<type>/libjvm.so (Java 9 and later), lib/amd64/<type>/libjvm.so (a Java 8
// runtime) or jre/lib/amd64/<type>/libjvm.so (a Java 8 kit).
#include "platform/JavaInstallation.h"

namespace tovik::platform {

const JavaInstallationLayout& javaInstallationLayout() {
    static const JavaInstallationLayout layout = {
        L"libjvm.so",
        {{L"/lib/", L""}, {L"/lib/amd64/", L""}, {L"/jre/lib/amd64/", L"/jre"}},
        L"/lib/",
        L"/jre/lib/amd64/",
        {L"/lib/", L"/lib/amd64/"},
        {L"/jre/lib/amd64/", L"/lib/"},
        L"/lib",
        // libjvm.so finds the system's C run-time by itself.
        {},
        L"/lib/libsplashscreen.so",
        L"bin/javac",
        {L"/usr/lib/jvm"},
    };
    return layout;
}

}  // namespace tovik::platform
