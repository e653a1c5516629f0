// The part of the Java Native Interface that the launcher uses, declared from
// the published JNI specification: the invocation interface (JNI_CreateJavaVM,
// JavaVMInitArgs, the JavaVM function table) and the JNIEnv function table.
//
// Both function tables are arrays of pointers whose slot numbers are fixed by
// the JNI specification. Slots the launcher does not call are kept as plain
// padding pointers; every slot it calls is checked against its published index
// below, so a miscount cannot compile.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define TOVIK_JNICALL __stdcall
#else
#define TOVIK_JNICALL
#endif

namespace tovik::jni {

using jint = std::int32_t;
using jsize = jint;
using jboolean = unsigned char;
using jchar = char16_t;

struct Object;
using jobject = Object*;
using jclass = jobject;
using jstring = jobject;
using jarray = jobject;
using jobjectArray = jarray;
using jthrowable = jobject;
struct MethodEntry;
using jmethodID = MethodEntry*;

inline constexpr jint JNI_VERSION_1_2 = 0x00010002;
inline constexpr jint JNI_OK = 0;

struct JavaVMOption {
    char* optionString;
    void* extraInfo;
};

struct JavaVMInitArgs {
    jint version;
    jint nOptions;
    JavaVMOption* options;
    jboolean ignoreUnrecognized;
};

inline constexpr jint JNI_VERSION_1_1 = 0x00010001;

// The init arguments of JNI 1.1, still answered by JNI_GetDefaultJavaVMInitArgs:
// given version 1.1, the JVM fills in its default thread stack size.
struct JDK1_1InitArgs {
    jint version;
    char** properties;
    jint checkSource;
    jint nativeStackSize;
    jint javaStackSize;
    jint minHeapSize;
    jint maxHeapSize;
    jint verifyMode;
    char* classpath;
    void* vfprintf;
    void* exit;
    void* abort;
    jint enableClassGC;
    jint enableVerboseGC;
    jint disableAsyncGC;
    jint verbose;
    jboolean debugging;
    jint debugPort;
};

// The hooks a JavaVMOption named "exit" or "abort" hands the JVM in its
// extraInfo: called when the JVM ends the process.
using ExitHook = void(TOVIK_JNICALL*)(jint code);
using AbortHook = void(TOVIK_JNICALL*)();

struct JNIEnv;
struct JavaVM;

// JNIEnv function table (slots 0 to 3 are reserved). A function with a
// variable argument list always takes the C calling convention (the caller
// removes the arguments), so those slots have no JNICALL.
struct NativeInterface {
    void* reserved[4];                 // 0-3
    void* GetVersion;                  // 4
    void* DefineClass;                 // 5
    jclass(TOVIK_JNICALL* FindClass)(JNIEnv* env, const char* name);  // 6
    void* FromReflectedMethod;         // 7
    void* FromReflectedField;          // 8
    jobject(TOVIK_JNICALL* ToReflectedMethod)(JNIEnv* env, jclass clazz, jmethodID method,
                                              jboolean isStatic);  // 9
    void* slots10to12[3];              // GetSuperclass .. ToReflectedField
    jint(TOVIK_JNICALL* Throw)(JNIEnv* env, jthrowable throwable);   // 13
    void* ThrowNew;                    // 14
    jthrowable(TOVIK_JNICALL* ExceptionOccurred)(JNIEnv* env);       // 15
    void(TOVIK_JNICALL* ExceptionDescribe)(JNIEnv* env);             // 16
    void(TOVIK_JNICALL* ExceptionClear)(JNIEnv* env);                // 17
    void* slots18to22[5];              // FatalError .. DeleteGlobalRef
    void(TOVIK_JNICALL* DeleteLocalRef)(JNIEnv* env, jobject object);  // 23
    void* slots24to27[4];              // IsSameObject .. AllocObject
    jobject (*NewObject)(JNIEnv* env, jclass clazz, jmethodID constructor, ...);  // 28
    void* slots29to31[3];              // NewObjectV .. GetObjectClass
    jboolean(TOVIK_JNICALL* IsInstanceOf)(JNIEnv* env, jobject object, jclass clazz);  // 32
    jmethodID(TOVIK_JNICALL* GetMethodID)(JNIEnv* env, jclass clazz, const char* name,
                                          const char* signature);  // 33
    void* slots34to48[15];             // CallObjectMethod .. CallShortMethodA
    jint (*CallIntMethod)(JNIEnv* env, jobject object, jmethodID method, ...);  // 49
    void* slots50to60[11];             // CallIntMethodV .. CallDoubleMethodA
    void (*CallVoidMethod)(JNIEnv* env, jobject object, jmethodID method, ...);  // 61
    void* slots62to112[51];            // CallVoidMethodV .. SetDoubleField
    jmethodID(TOVIK_JNICALL* GetStaticMethodID)(JNIEnv* env, jclass clazz, const char* name,
                                                const char* signature);  // 113
    void* slots114to140[27];           // CallStaticObjectMethod .. CallStaticDoubleMethodA
    void (*CallStaticVoidMethod)(JNIEnv* env, jclass clazz, jmethodID method, ...);  // 141
    void* slots142to162[21];           // CallStaticVoidMethodV .. SetStaticDoubleField
    jstring(TOVIK_JNICALL* NewString)(JNIEnv* env, const jchar* unicode, jsize length);  // 163
    void* slots164to166[3];            // GetStringLength .. ReleaseStringChars
    jstring(TOVIK_JNICALL* NewStringUTF)(JNIEnv* env, const char* utf);  // 167
    void* slots168to171[4];            // GetStringUTFLength .. GetArrayLength
    jobjectArray(TOVIK_JNICALL* NewObjectArray)(JNIEnv* env, jsize length, jclass elementClass,
                                                jobject initialElement);  // 172
    void* GetObjectArrayElement;       // 173
    void(TOVIK_JNICALL* SetObjectArrayElement)(JNIEnv* env, jobjectArray array, jsize index,
                                               jobject value);  // 174
};

// JavaVM function table (slots 0 to 2 are reserved).
struct InvokeInterface {
    void* reserved[3];                                                                // 0-2
    jint(TOVIK_JNICALL* DestroyJavaVM)(JavaVM* vm);                                   // 3
    jint(TOVIK_JNICALL* AttachCurrentThread)(JavaVM* vm, void** penv, void* args);    // 4
    jint(TOVIK_JNICALL* DetachCurrentThread)(JavaVM* vm);                             // 5
    void* GetEnv;                                                                     // 6
    void* AttachCurrentThreadAsDaemon;                                                // 7
};

struct JNIEnv {
    const NativeInterface* functions;
};

struct JavaVM {
    const InvokeInterface* functions;
};

using CreateJavaVMFunction = jint(TOVIK_JNICALL*)(JavaVM** pvm, void** penv, void* args);
using GetDefaultJavaVMInitArgsFunction = jint(TOVIK_JNICALL*)(void* args);

#define TOVIK_JNI_SLOT(table, member, index) \
    static_assert(offsetof(table, member) == (index) * sizeof(void*), #member " is not at its published slot")
TOVIK_JNI_SLOT(NativeInterface, FindClass, 6);
TOVIK_JNI_SLOT(NativeInterface, ToReflectedMethod, 9);
TOVIK_JNI_SLOT(NativeInterface, Throw, 13);
TOVIK_JNI_SLOT(NativeInterface, ExceptionOccurred, 15);
TOVIK_JNI_SLOT(NativeInterface, ExceptionDescribe, 16);
TOVIK_JNI_SLOT(NativeInterface, ExceptionClear, 17);
TOVIK_JNI_SLOT(NativeInterface, DeleteLocalRef, 23);
TOVIK_JNI_SLOT(NativeInterface, NewObject, 28);
TOVIK_JNI_SLOT(NativeInterface, IsInstanceOf, 32);
TOVIK_JNI_SLOT(NativeInterface, GetMethodID, 33);
TOVIK_JNI_SLOT(NativeInterface, CallIntMethod, 49);
TOVIK_JNI_SLOT(NativeInterface, CallVoidMethod, 61);
TOVIK_JNI_SLOT(NativeInterface, GetStaticMethodID, 113);
TOVIK_JNI_SLOT(NativeInterface, CallStaticVoidMethod, 141);
TOVIK_JNI_SLOT(NativeInterface, NewString, 163);
TOVIK_JNI_SLOT(NativeInterface, NewStringUTF, 167);
TOVIK_JNI_SLOT(NativeInterface, NewObjectArray, 172);
TOVIK_JNI_SLOT(NativeInterface, SetObjectArrayElement, 174);
TOVIK_JNI_SLOT(InvokeInterface, DestroyJavaVM, 3);
TOVIK_JNI_SLOT(InvokeInterface, AttachCurrentThread, 4);
TOVIK_JNI_SLOT(InvokeInterface, DetachCurrentThread, 5);
TOVIK_JNI_SLOT(InvokeInterface, AttachCurrentThreadAsDaemon, 7);
#undef TOVIK_JNI_SLOT

}  // namespace tovik::jni
