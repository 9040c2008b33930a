#include <hotstart/platform/AndroidBridge.h>

#ifdef __ANDROID__
#include <jni.h>
#endif

namespace hotstart::android {

#ifdef __ANDROID__
namespace {
JavaVM* g_javaVm = nullptr;
// The player class of the Android side; its static field holds the running activity.
constexpr const char* kAndroidPlayerClass = "com/hotstart/player/HotstartPlayer";
}  // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
  g_javaVm = vm;
  return JNI_VERSION_1_6;
}

void RuntimeExecAsync(const std::string& command) {
  if (!g_javaVm) return;
  JNIEnv* env = nullptr;
  if (g_javaVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK &&
      g_javaVm->AttachCurrentThread(&env, nullptr) != JNI_OK)
    return;
  jclass player = env->FindClass(kAndroidPlayerClass);
  if (!player) {
    env->ExceptionClear();
    return;
  }
  jfieldID field = env->GetStaticFieldID(player, "currentActivity", "Landroid/app/Activity;");
  jobject activity = field ? env->GetStaticObjectField(player, field) : nullptr;
  if (env->ExceptionCheck()) env->ExceptionClear();
  if (activity) {
    jclass activityClass = env->GetObjectClass(activity);
    jmethodID method =
        env->GetStaticMethodID(activityClass, "RuntimeExecAsync", "(Landroid/app/Activity;Ljava/lang/String;)V");
    if (method) {
      jstring text = env->NewStringUTF(command.c_str());
      env->CallStaticVoidMethod(activityClass, method, activity, text);
      if (text) env->DeleteLocalRef(text);
    }
    if (env->ExceptionCheck()) env->ExceptionClear();
    env->DeleteLocalRef(activityClass);
    env->DeleteLocalRef(activity);
  }
  env->DeleteLocalRef(player);
}
#else
// No Android runtime here: the command goes nowhere, and nothing is logged.
void RuntimeExecAsync(const std::string& /*command*/) {}
#endif

}  // namespace hotstart::android
