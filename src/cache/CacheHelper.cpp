#include "cache/CacheHelper.h"

#include <memory>

#include "base/Guard.h"
#include "cache/CachePublishing.h"
#include "cache/StartupCache.h"
#include "jni/JniTypes.h"
#include "jni/JvmInitArgs.h"
#include "jvm/JavaRuntimeFiles.h"
#include "platform/Files.h"
#include "platform/JavaInstallation.h"
#include "platform/Libraries.h"
#include "platform/Process.h"

namespace tovik {
namespace {

// "create": the JVM with the options given, which makes the AOT cache and ends
// the process inside its creation.
int createAotCache(const std::vector<std::wstring>& argv) {
    if (argv.size() < 2) return 2;
    const std::wstring& jvmLibrary = argv[1];
    const std::wstring home = javaruntime::homeOfJvmLibrary(jvmLibrary);
    if (!home.empty()) platform::addLibrarySearchDirectory(home + platform::javaInstallationLayout().companionFolder);
    std::wstring error;
    std::unique_ptr<platform::Library> library = platform::Library::load(jvmLibrary, error);
    auto create = library ? reinterpret_cast<jni::CreateJavaVMFunction>(library->symbol("JNI_CreateJavaVM")) : nullptr;
    if (!create) return 3;
    jni::JavaVMInitArgs args{};
    JvmOptionStorage storage;
    std::wstring unconvertible;
    if (!makeJvmInitArgs({}, std::vector<std::wstring>(argv.begin() + 2, argv.end()), args, storage, {}, unconvertible))
        return 4;
    jni::JavaVM* vm = nullptr;
    void* env = nullptr;
    return create(&vm, &env, &args) == jni::JNI_OK ? 0 : 5;
}

// "build": takes over the recorded configuration, has "create" make the cache
// from it under a temporary name, and publishes the cache when complete.
int buildAotCache(const std::vector<std::wstring>& argv) {
    if (argv.size() < 7) return 2;
    const std::wstring& workingDirectory = argv[1];
    const CacheNames names{argv[2], argv[3], argv[4], L"aot"};
    const std::wstring& recorded = argv[5];
    const std::wstring& jvmLibrary = argv[6];
    platform::changeDirectory(workingDirectory);
    const unsigned long pid = platform::processId();
    // Under this process's id the configuration tells other launches that
    // the cache is being made.
    const std::wstring configuration = names.configuration(pid);
    if (!platform::renameFile(recorded, configuration)) return 3;
    const std::wstring temporary = names.temporary(pid);
    std::vector<std::wstring> arguments = {jvmLibrary};
    arguments.insert(arguments.end(), argv.begin() + 7, argv.end());
    arguments.push_back(kQuietAotOptions);
    arguments.push_back(L"-XX:AOTMode=create");
    arguments.push_back(L"-XX:AOTConfiguration=" + configuration);
    arguments.push_back(L"-XX:AOTCache=" + temporary);
    // The JVM's exit code says nothing here (0 also when it failed); the
    // file does.
    platform::runBackgroundProcess(platform::executablePath(), arguments, kCacheHelperVariable, kCacheHelperCreate);
    const bool published = publishCache(names, temporary, kStaticArchiveMagic);
    platform::removeFile(configuration);
    if (!published) {
        platform::removeFile(temporary);
        markCacheFailed(names);
    }
    return published ? 0 : 1;
}

}  // namespace

// The helper shows nothing: whatever fails, its exit code says so and the
// cache is left for a later run.
int runCacheBuilder(const std::vector<std::wstring>& argv) {
    return guarded(nullptr, Messages::NotShown, [&] { return buildAotCache(argv); });
}

int runCacheCreator(const std::vector<std::wstring>& argv) {
    return guarded(nullptr, Messages::NotShown, [&] { return createAotCache(argv); });
}

}  // namespace tovik
