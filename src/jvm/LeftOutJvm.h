// A Java installation the choice found but did not take, and why: what the
// explanation of a failed choice tells the user.
#pragma once

#include <string>

namespace tovik {

struct LeftOutJvm {
    enum class Reason {
        NotAJavaHome,  // a folder whose version cannot be read (`detail`: why)
        NoLibrary,     // no client or server JVM library (`detail`: the folder searched)
        OtherMachine,  // built for another machine (`detail`: its machine)
        TooOld,        // below tovik.min.java.version
        TooNew,        // above tovik.max.java.version
        OtherBundle,   // a runtime where a kit is required, or the reverse
        OtherType,     // a client JVM where the server JVM is required, or the reverse
    };

    Reason reason = Reason::NotAJavaHome;
    std::wstring javaHome;
    std::wstring version;  // empty when not known
    std::wstring bundle;   // "jre", "sdk", or empty when not known
    std::wstring type;     // "client", "server", or empty
    std::wstring detail;
};

}  // namespace tovik
