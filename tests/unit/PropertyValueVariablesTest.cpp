// "${NAME}" references: which lines hold them, which are late, and what they
// are replaced by.
#include "config/PropertyValueVariables.h"

#include "TestSupport.h"
#include "config/Properties.h"
#include "jvm/JVMCandidate.h"

namespace tovik {
namespace {

using test::native;

// A record for the executable /App/bin/run.exe (home /App), started from
// /Caller, with a chosen JVM whose home is /Java/jdk.
class Variables : public ::testing::Test {
protected:
    Variables() {
        properties.setFullPathAndNameOfExe(native(L"/App/bin/run.exe"));
        properties.setCallerDir(native(L"/Caller"));
        jvm.setJavaHomePath(native(L"/Java/jdk"));
        properties.setFoundJvm(&jvm);
    }

    std::wstring resolve(std::wstring text) const {
        PropertyValueVariables variables(properties);
        std::wstring& result = variables.resolveVariables(text);
        EXPECT_EQ(&result, &text);  // changed in place, the same text returned
        return text;
    }

    Properties properties;
    JVMCandidate jvm;
    test::ScopedEnvironment value{L"TOVIK_TEST_VALUE", L"v1"};
    test::ScopedEnvironment reference{L"TOVIK_TEST_REFERENCE", L"${SELF_HOME}"};
    test::ScopedEnvironment empty{L"TOVIK_TEST_EMPTY", L""};
};

TEST_F(Variables, EachVariableHasItsValue) {
    struct Case { const wchar_t* text; std::wstring resolved; } cases[] = {
        {L"${SELF_HOME}", native(L"/App")},
        {L"${FOUND_EXE_FOLDER}", native(L"/App/bin")},
        {L"${CALLER_DIR}", native(L"/Caller")},
        {L"${FOUND_JAVA_HOME}", native(L"/Java/jdk")},
        {L"${env.TOVIK_TEST_VALUE}", L"v1"},
        {L"${env.TOVIK_TEST_EMPTY}", L""},
        {L"a${env.TOVIK_TEST_NO_SUCH_VARIABLE}b", L"ab"},
        {L"tovik.classpath.jars.dir=${SELF_HOME}/lib", L"tovik.classpath.jars.dir=" + native(L"/App") + L"/lib"},
        {L"tovik.library.path.dir=${FOUND_JAVA_HOME}/bin", L"tovik.library.path.dir=" + native(L"/Java/jdk") + L"/bin"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve(c.text), c.resolved) << c.text;
}

TEST_F(Variables, NamesAreComparedExactly) {
    struct Case { const wchar_t* text; std::wstring resolved; } cases[] = {
        {L"${NO_SUCH_NAME}", L""},
        {L"${}", L""},
        {L"${self_home}", L""},
        {L"${Env.TOVIK_TEST_VALUE}", L""},
        {L"${ENV.TOVIK_TEST_VALUE}", L""},
        {L"${SELF_HOME }", native(L"/App")},     // blanks before the "}" do not count
        {L"${SELF_HOME\t\n}", native(L"/App")},
        {L"${ SELF_HOME}", L""},                 // blanks after the "${" do
        {L"${ FOUND_JAVA_HOME}", L""},
        {L"${SELF_HOME\r}", L""},                // a carriage return is no blank
        {L"${env.}", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve(c.text), c.resolved) << c.text;
}

TEST_F(Variables, TextOutsideReferencesIsCopiedUnchanged) {
    struct Case { const wchar_t* text; std::wstring resolved; } cases[] = {
        {L"price=$5", L"price=$5"},
        {L"x={0}", L"x={0}"},
        {L"x=${abc", L"x=${abc"},                                   // unterminated
        {L"x=${SELF_HOME}${abc", L"x=" + native(L"/App") + L"${abc"},  // the rest stays after a reference
        {L"x=$${SELF_HOME}}", L"x=$" + native(L"/App") + L"}"},
        {L"${A${B}}", L"}"},                                       // one reference named "A${B"
        {L"x=${SELF_HOME};${CALLER_DIR}", L"x=" + native(L"/App") + L";" + native(L"/Caller")},
        {L"", L""},
        {L"$", L"$"},
        {L"${", L"${"},
        {L"}${", L"}${"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve(c.text), c.resolved) << c.text;
}

TEST_F(Variables, InsertedValuesAreNeverSearchedAgain) {
    EXPECT_EQ(resolve(L"x=${env.TOVIK_TEST_REFERENCE}"), L"x=${SELF_HOME}");
    EXPECT_EQ(resolve(L"${env.TOVIK_TEST_REFERENCE}${CALLER_DIR}"), L"${SELF_HOME}" + native(L"/Caller"));
    // A home that holds a reference is inserted as it is.
    jvm.setJavaHomePath(L"${CALLER_DIR}");
    EXPECT_EQ(resolve(L"${FOUND_JAVA_HOME}|${CALLER_DIR}"), L"${CALLER_DIR}|" + native(L"/Caller"));
}

TEST_F(Variables, FoundExeFolderIsTheWholePathWithoutASeparator) {
    Properties bare;
    bare.setFullPathAndNameOfExe(L"run.exe");
    PropertyValueVariables variables(bare);
    EXPECT_EQ(variables.getVariableValue(L"${FOUND_EXE_FOLDER"), L"run.exe");
    EXPECT_EQ(variables.getVariableValue(L"${SELF_HOME"), L"");
    // Before any JVM has been chosen the late variable is empty.
    EXPECT_EQ(variables.getVariableValue(L"${FOUND_JAVA_HOME"), L"");
}

TEST_F(Variables, ValuesAreReadWhenTheLineIsResolved) {
    std::wstring text = L"${env.TOVIK_TEST_LATER}";
    EXPECT_EQ(resolve(text), L"");
    test::ScopedEnvironment later(L"TOVIK_TEST_LATER", L"now set");
    EXPECT_EQ(resolve(text), L"now set");
    properties.setCallerDir(L"elsewhere");
    EXPECT_EQ(resolve(L"${CALLER_DIR}"), L"elsewhere");
}

TEST_F(Variables, GetVariableValueTakesTheReferenceWithoutItsClosingBrace) {
    PropertyValueVariables variables(properties);
    EXPECT_EQ(variables.getVariableValue(L"${SELF_HOME"), native(L"/App"));
    EXPECT_EQ(variables.getVariableValue(L"${env.TOVIK_TEST_VALUE"), L"v1");
    EXPECT_EQ(variables.getVariableValue(L"${"), L"");
    EXPECT_EQ(variables.getVariableValue(L""), L"");
    EXPECT_EQ(variables.getVariableValue(L"$"), L"");
}

TEST_F(Variables, ContainsVariablesNeedsAnOpeningAndALaterClosing) {
    struct Case { const wchar_t* text; bool variables; bool late; } cases[] = {
        {L"", false, false},
        {L"plain=text", false, false},
        {L"${SELF_HOME}", true, false},
        {L"${}", true, false},
        {L"}${", false, false},
        {L"${abc", false, false},
        {L"$5 {x}", false, false},
        {L"${FOUND_JAVA_HOME}", true, true},
        {L"${FOUND_JAVA_HOME \t\n}", true, true},  // blanks before the '}' do not count
        {L"${ FOUND_JAVA_HOME}", true, false},      // blanks after the "${" do
        {L"${\tFOUND_JAVA_HOME\n}", true, false},
        {L"${found_java_home}", true, false},
        {L"${FOUND_JAVA_HOME_X}", true, false},
        {L"${SELF_HOME}/${FOUND_JAVA_HOME}", true, true},
        {L"${FOUND_JAVA_HOME", false, false},
        {L"${A${FOUND_JAVA_HOME}", true, false},  // the name is "A${FOUND_JAVA_HOME"
        {L"${x}${FOUND_JAVA_HOME}}", true, true},
    };
    PropertyValueVariables variables(properties);
    for (const auto& c : cases) {
        EXPECT_EQ(PropertyValueVariables::containsVariables(c.text), c.variables) << c.text;
        EXPECT_EQ(variables.containsLateVariables(c.text), c.late) << c.text;
    }
}

// A line is held for the passes after the JVM choice exactly when its
// resolution uses the chosen Java home: both read a reference's name alike.
TEST_F(Variables, ALineIsLateExactlyWhenItResolvesToTheJavaHome) {
    struct Case {
        const wchar_t* text;
        bool late;
    } cases[] = {
        {L"-Dx=${FOUND_JAVA_HOME}", true},
        {L"-Dx=${FOUND_JAVA_HOME }", true},
        {L"-Dx=${FOUND_JAVA_HOME\t}", true},
        {L"-Dx=${ FOUND_JAVA_HOME}", false},
        {L"-Dx=${\nFOUND_JAVA_HOME}", false},
        {L"-Dx=${ FOUND_JAVA_HOME }", false},
        {L"-Dx=${SELF_HOME}${ FOUND_JAVA_HOME}", false},
    };
    PropertyValueVariables variables(properties);
    const std::wstring home = native(L"/Java/jdk");
    for (const Case& c : cases) {
        EXPECT_EQ(variables.containsLateVariables(c.text), c.late) << c.text;
        EXPECT_EQ(resolve(c.text).find(home) != std::wstring::npos, c.late) << c.text;
    }
}

}  // namespace
}  // namespace tovik
