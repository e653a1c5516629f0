// The JDK_JAVA_OPTIONS environment variable read as the `java` launcher of
// JDK 9 and later reads it: split at white space, quotes grouping; the
// options that take their value as the next word joined to it as `java`
// hands them to the JVM; the options `java` refuses there refused with its
// words.
#pragma once

#include <string>
#include <vector>

namespace tovik {

inline constexpr const wchar_t* kJdkJavaOptionsVariable = L"JDK_JAVA_OPTIONS";

// The JVM options that the variable's value stands for, in order:
// - words are separated by white space (blank, tab, line feed, vertical tab,
//   form feed, carriage return); a single or double quote keeps everything up
//   to the same quote in the word, the quotes themselves dropped
//   (-Dname="a b"c is -Dname=a bc); a quote without its partner is refused;
// - a module option followed by its value becomes one option, as the JVM
//   takes it: "--add-opens X" is "--add-opens=X" (also --add-exports,
//   --add-modules, --add-reads, --enable-native-access, --limit-modules,
//   --patch-module, --module-path and -p, --upgrade-module-path);
// - a class path (-cp X, -classpath X, --class-path X, --class-path=X)
//   becomes -Djava.class.path=X;
// - what would choose or replace the program is refused, as `java` refuses
//   it: -jar, -m, --module, the help and version options, --dry-run, an
//   @-file, and a word that is no option (a main class); so are the launcher
//   modes that have no meaning here (--source, --describe-module, -d).
// Throws a LauncherError with the message.
std::vector<std::wstring> parseJdkJavaOptions(const std::wstring& value);

// The line `java` writes on standard error when it takes the variable:
// "NOTE: Picked up JDK_JAVA_OPTIONS: " and the value as it is.
std::wstring jdkJavaOptionsNote(const std::wstring& value);

}  // namespace tovik
