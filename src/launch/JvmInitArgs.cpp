#include "launch/JvmInitArgs.h"

#include <string>
#include <vector>

#include "config/Properties.h"
#include "platform/platform.h"
#include "base/Guard.h"
#include "base/LauncherError.h"

namespace tovik {

void buildJvmInitArgs(Properties& properties, jni::JavaVMInitArgs& args, JvmOptionStorage& storage) {
    guarded(L"Error while setting up JVM init arguments.", Messages::Shown, [&] {
        args.version = jni::JNI_VERSION_1_2;
        args.nOptions = 0;
        args.options = nullptr;
        args.ignoreUnrecognized = 0;

        std::vector<std::wstring>& list = properties.getJavaSystemProperties();
        const std::wstring& jars = properties.getJarsInClasspath();
        const std::wstring& libraryPath = properties.getLibraryPath();
        bool classPathSeen = false;
        bool libraryPathSeen = false;
        // Every matching option is extended, not only the first. The path lists
        // already begin with a separator.
        for (std::wstring& option : list) {
            if (Properties::isClassPathOption(option)) {
                option += jars;
                classPathSeen = true;
            } else if (Properties::isLibraryPathOption(option)) {
                option += libraryPath;
                libraryPathSeen = true;
            }
        }
        if (!classPathSeen && !jars.empty()) list.push_back(L"-Djava.class.path=" + jars);
        if (!libraryPathSeen && !libraryPath.empty()) list.push_back(L"-Djava.library.path=" + libraryPath);

        storage.texts.assign(list.size(), std::string());
        storage.options.assign(list.size(), jni::JavaVMOption{});
        for (std::size_t i = 0; i < list.size(); ++i) {
            // An option the JVM cannot be given as text is not passed on as a
            // null pointer, which the JVM would read without a test.
            if (!platform::toNarrow(list[i], storage.texts[i]))
                throw LauncherError(L"This JVM option cannot be given to the JVM as text: " + list[i]);
            storage.options[i].optionString = &storage.texts[i][0];
            storage.options[i].extraInfo = nullptr;
        }
        args.nOptions = static_cast<jni::jint>(list.size());
        args.options = storage.options.empty() ? nullptr : storage.options.data();
    });
}

}  // namespace tovik
