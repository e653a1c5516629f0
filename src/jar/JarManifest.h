// The main attributes of a jar's manifest (META-INF/MANIFEST.MF), read the way
// java.util.jar.Manifest reads them, so that the launcher sees what
// "java -jar" would see.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tovik {

class JarManifest {
public:
    // Reads the manifest's bytes. Lines end in CR LF, LF or CR; a line that
    // begins with one space continues the one before (the space dropped); a line
    // without its line end at the end of the bytes is ignored, as the JDK does.
    // The main section ends at the first empty line; the sections after it
    // ("Name: ...") are checked but not kept. An attribute is "Name: value",
    // split at the first colon, which must be followed by a space; names are
    // 1 to 70 of the characters A-Z a-z 0-9 _ - and compare ignoring ASCII case;
    // of a name given twice the last value counts. A line longer than 511 bytes
    // before its line end, a line without ": ", a misplaced continuation or an
    // invalid name makes the whole manifest invalid: parse returns false with the
    // JDK's reason ("invalid header field (line 3)"). Values are the bytes as
    // written (UTF-8 in a valid manifest).
    static bool parse(const std::string& bytes, JarManifest& manifest, std::string& whyNot);

    // The value of a main attribute, looked up ignoring ASCII case; null when the
    // main section does not have it.
    const std::string* mainAttribute(const std::string& name) const;

    // The main attributes in the order they first appear, each with its name as
    // first written and its last value.
    const std::vector<std::pair<std::string, std::string>>& mainAttributes() const { return m_main; }

private:
    std::vector<std::pair<std::string, std::string>> m_main;
};

// A value with Java's String.trim applied: every byte up to 0x20 (space and the
// control characters) removed at both ends. "java -jar" trims Main-Class so.
std::string trimAttributeValue(const std::string& value);

// The items of a value that lists them separated by spaces, as "java -jar"
// reads Add-Opens and Add-Exports ("java.base/java.lang java.base/java.util"):
// split at each space, each item trimmed as above, empty items left out.
std::vector<std::string> splitAttributeItems(const std::string& value);

}  // namespace tovik
