#include "jni/JvmInitArgs.h"

#include <string>
#include <vector>

#include "base/Guard.h"
#include "base/LauncherError.h"
#include "platform/Text.h"

namespace tovik {

bool makeJvmInitArgs(const std::vector<std::wstring>& leading, const std::vector<std::wstring>& options,
                     jni::JavaVMInitArgs& args, JvmOptionStorage& storage, const std::vector<jni::JavaVMOption>& hooks,
                     std::wstring& unconvertible) {
    args.version = jni::JNI_VERSION_1_2;
    args.nOptions = 0;
    args.options = nullptr;
    args.ignoreUnrecognized = 0;
    unconvertible.clear();

    const std::size_t count = leading.size() + options.size();
    storage.texts.assign(count, std::string());
    storage.options.assign(count, jni::JavaVMOption{});
    for (std::size_t i = 0; i < count; ++i) {
        const std::wstring& text = i < leading.size() ? leading[i] : options[i - leading.size()];
        // An option the JVM cannot be given as text is not passed on as a
        // null pointer, which the JVM would read without a test.
        if (!platform::toNarrow(text, storage.texts[i])) {
            unconvertible = text;
            return false;
        }
        storage.options[i].optionString = &storage.texts[i][0];
        storage.options[i].extraInfo = nullptr;
    }
    storage.options.insert(storage.options.end(), hooks.begin(), hooks.end());
    args.nOptions = static_cast<jni::jint>(storage.options.size());
    args.options = storage.options.empty() ? nullptr : storage.options.data();
    return true;
}

void fillJvmInitArgs(const std::vector<std::wstring>& leading, const std::vector<std::wstring>& options,
                     jni::JavaVMInitArgs& args, JvmOptionStorage& storage, const std::vector<jni::JavaVMOption>& hooks) {
    guarded(L"Error while setting up JVM init arguments.", Messages::Shown, [&] {
        std::wstring unconvertible;
        if (!makeJvmInitArgs(leading, options, args, storage, hooks, unconvertible))
            throw LauncherError(L"This JVM option cannot be given to the JVM as text: " + unconvertible);
    });
}

}  // namespace tovik
