#include "launch/JavaStrings.h"

#include "platform/Text.h"

namespace tovik {

jni::jstring javaString(jni::JNIEnv* env, const std::wstring& text) {
    const std::u16string units = platform::toUtf16(text);
    return env->functions->NewString(env, units.data(), static_cast<jni::jsize>(units.size()));
}

jni::jobjectArray javaStringArray(jni::JNIEnv* env, const std::vector<std::wstring>& texts) {
    jni::jstring empty = env->functions->NewStringUTF(env, "");
    jni::jclass stringClass = env->functions->FindClass(env, "java/lang/String");
    jni::jobjectArray array =
        stringClass ? env->functions->NewObjectArray(env, static_cast<jni::jsize>(texts.size()), stringClass, empty)
                    : nullptr;
    if (!array) return nullptr;
    for (std::size_t i = 0; i < texts.size(); ++i)
        env->functions->SetObjectArrayElement(env, array, static_cast<jni::jsize>(i), javaString(env, texts[i]));
    return array;
}

}  // namespace tovik
