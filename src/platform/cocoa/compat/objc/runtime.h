// Compile check only: the GNU runtime's objc/runtime.h, plus the Apple runtime functions the
// macOS backend uses that it lacks (declared from Apple's public Objective-C runtime
// documentation).
#pragma once

#if defined(__OBJC2__)
// The ARC pass checks with Apple's runtime, whose `id` is opaque. The GNU header defines
// object_getClass inline by reading the isa field through `id`; that one definition gets a
// parameter type it can read through and a name of its own, and object_getClass is
// declared below as Apple's runtime has it.
#define object_getClass(parameter) dovra_gnu_object_getClass(struct objc_object* object)
#include_next <objc/runtime.h>
#undef object_getClass
#else
#include_next <objc/runtime.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__OBJC2__)
Class object_getClass(id object);
#endif

// An implementation that calls `block` with the receiver as its first argument.
IMP imp_implementationWithBlock(id block);

#ifdef __cplusplus
}
#endif
