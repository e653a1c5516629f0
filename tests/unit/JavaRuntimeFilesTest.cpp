/*
 * Checks homeOfJvmLibrary. It gives the folder two levels above the library's folder when that
 * folder lies in bin on Windows, in any letter case and with either slash, or in lib elsewhere, in
 * exact case, and an empty string otherwise.
 */
#include "jvm/JavaRuntimeFiles.h"

#include "TestSupport.h"

namespace tovik::javaruntime {
namespace {

TEST(JavaRuntimeFiles, TheHomeOfAJvmLibraryInItsUsualPlace) {
    struct Case { const wchar_t* library; const wchar_t* home; } cases[] = {
#ifdef _WIN32
        {L"C:\\Java\\jdk-17\\bin\\server\\jvm.dll", L"C:\\Java\\jdk-17"},
        {L"C:\\Java\\jre8\\BIN\\client\\JVM.DLL", L"C:\\Java\\jre8"},
        {L"C:/Java/jdk/bin/server/jvm.dll", L"C:/Java/jdk"},
        {L"C:\\Java\\jdk\\\\bin\\\\server\\jvm.dll", L"C:\\Java\\jdk"},
        {L"jre\\bin\\server\\jvm.dll", L"jre"},
        {L"bin\\server\\jvm.dll", L"."},
        {L"C:\\bin\\server\\jvm.dll", L"C:"},
        // A bin folder at the root of the current drive, or no bin folder at all.
        {L"\\bin\\server\\jvm.dll", L""},
        {L"C:\\custom\\jvm.dll", L""},
        {L"C:\\Java\\jdk\\lib\\server\\jvm.dll", L""},
        {L"server\\jvm.dll", L""},
        {L"jvm.dll", L""},
        {L"C:\\Java\\jdk\\bin\\server\\", L""},
#else
        {L"/usr/lib/jvm/java-17/lib/server/libjvm.so", L"/usr/lib/jvm/java-17"},
        {L"/opt//jdk//lib//client//libjvm.so", L"/opt//jdk"},
        {L"lib/server/libjvm.so", L"."},
        {L"/lib/server/libjvm.so", L""},
        {L"/usr/lib/jvm/java-8/jre/lib/amd64/server/libjvm.so", L""},
        {L"/opt/jdk/LIB/server/libjvm.so", L""},
        {L"/opt/jdk/bin/server/libjvm.so", L""},
        {L"libjvm.so", L""},
#endif
        {L"", L""},
    };
    // A path starting at the bin or lib folder gives ".", and a drive such as C: counts as a home,
    // but a bare root gives nothing. Doubled separators are collapsed on Windows and kept
    // elsewhere.
    for (const Case& c : cases) EXPECT_EQ(homeOfJvmLibrary(c.library), c.home) << c.library;
}

}  // namespace
}  // namespace tovik::javaruntime
