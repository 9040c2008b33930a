#pragma once
// The Android side of the library. On Android the player hands the library its Java VM when
// it loads it (JNI_OnLoad, defined here for the whole library); calls into the running
// activity go through that VM. Elsewhere there is no Java side and the calls do nothing.

#include <string>

namespace hotstart::android {

// Hands `command` to the static RuntimeExecAsync(Activity, String) of the running activity
// (the player class's static field "currentActivity"). Does nothing without a Java VM, or
// when the class, the activity or the method is missing; Java exceptions are cleared.
void RuntimeExecAsync(const std::string& command);

}  // namespace hotstart::android
