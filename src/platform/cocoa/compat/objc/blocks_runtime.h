// Compile check only (GNUstep on Linux): the blocks runtime entry points GNUstep's headers
// expect from a blocks-capable Objective-C runtime. The GCC runtime we check against has
// none; nothing is linked, so declarations are all that is needed.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void* _Block_copy(const void* block);
void _Block_release(const void* block);

#ifdef __cplusplus
}
#endif
