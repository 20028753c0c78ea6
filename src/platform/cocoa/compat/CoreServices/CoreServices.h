// Compile check only (GNUstep on Linux has neither Core Foundation nor Launch Services): the
// few Core Foundation types and functions and the one Launch Services call the macOS
// backend uses, declared from Apple's public documentation.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef const void* CFTypeRef;
typedef long CFIndex;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFArray* CFArrayRef;
typedef struct __CFError* CFErrorRef;

void CFRelease(CFTypeRef object);
CFIndex CFArrayGetCount(CFArrayRef array);

// The URLs of the applications registered with this bundle identifier, or NULL when there
// are none. The caller releases the array.
CFArrayRef LSCopyApplicationURLsForBundleIdentifier(CFStringRef bundleIdentifier,
                                                    CFErrorRef* error);

#ifdef __cplusplus
}
#endif
