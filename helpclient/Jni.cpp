// The Java native methods of com.halvern.help.CorluneHelp.
#include <jni.h>

#include "helpclient/KOHELP10.h"

// The Java virtual machine finds the methods by these names.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {

// The two jint arguments go through unsigned first, so a negative one is not sign-extended: with a
// 64-bit unsigned long, -1 arrives as 4294967295.
KOH_EXPORT jint JNICALL Java_com_halvern_help_CorluneHelp_HtmlHelpNative(JNIEnv* env, jclass, jstring data,
                                                                         jint command, jint data2) {
    if (!data) return 0;  // a null Java string is never converted
    const char* text = env->GetStringUTFChars(data, nullptr);
    if (!text) return 0;
    int result = HtmlHelp(const_cast<char*>(text), static_cast<unsigned long>(static_cast<unsigned>(command)),
                          static_cast<unsigned long>(static_cast<unsigned>(data2)));
    // The characters are on loan from the virtual machine until this call, so the result has to be
    // taken before it.
    env->ReleaseStringUTFChars(data, text);
    return result;
}

KOH_EXPORT jint JNICALL Java_com_halvern_help_CorluneHelp_HtmlHelpShowAlphaNative(JNIEnv* env, jclass, jstring library,
                                                                                  jstring alphaId) {
    const char* lib = library ? env->GetStringUTFChars(library, nullptr) : nullptr;
    const char* alpha = alphaId ? env->GetStringUTFChars(alphaId, nullptr) : nullptr;
    int result = 0;
    // Only a missing library name skips the call and leaves 0. alpha may be null here, for a null
    // alphaId or one whose conversion failed, and is passed on as null.
    if (lib) result = HtmlHelpShowAlpha(const_cast<char*>(lib), const_cast<char*>(alpha));
    if (lib) env->ReleaseStringUTFChars(library, lib);
    if (alpha) env->ReleaseStringUTFChars(alphaId, alpha);
    return result;
}
}
// NOLINTEND(readability-identifier-naming)
