// Compile check only: the GNU runtime's objc/runtime.h, plus the Apple runtime function the
// macOS backend uses that it lacks (declared from Apple's public Objective-C runtime
// documentation).
#pragma once

#include_next <objc/runtime.h>

#ifdef __cplusplus
extern "C" {
#endif

// An implementation that calls `block` with the receiver as its first argument.
IMP imp_implementationWithBlock(id block);

#ifdef __cplusplus
}
#endif
