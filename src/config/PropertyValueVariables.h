// "${NAME}" references in the lines of the ".lap" file.
#pragma once

#include <string>
#include <string_view>

namespace tovik {

class Properties;

class PropertyValueVariables {
public:
    explicit PropertyValueVariables(const Properties& properties) : m_properties(properties) {}
    virtual ~PropertyValueVariables() = default;

    // True when the text holds "${" and a "}" after it.
    static bool containsVariables(const std::wstring& text);
    // True when one of its references names FOUND_JAVA_HOME, known only once the
    // JVM has been chosen.
    bool containsLateVariables(const std::wstring& text) const;
    // Replaces every reference, left to right, each once; inserted values are
    // not searched again.
    std::wstring& resolveVariables(std::wstring& text) const;
    // The value of one reference given as "${" and the name, without the "}".
    std::wstring getVariableValue(const std::wstring& reference) const;

private:
    // Appends the value of the variable `name` (a name that matches none adds nothing).
    void appendValue(std::wstring_view name, std::wstring& out) const;

    const Properties& m_properties;
};

}  // namespace tovik
