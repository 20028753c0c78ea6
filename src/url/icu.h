// The ICU C functions the program calls (character properties, case mapping, UTS #46, regular
// expressions, UTF-8 and UTF-16 conversion), from one of two places:
// - ICU's own headers, for the ICU the build finds with pkg-config (Linux);
// - our declarations (url/icu_declarations.h) when DOVRA_ICU_OWN_DECLARATIONS is set: macOS
//   links the system's libicucore, which has ICU's stable C API but no headers in the SDK.
//   The ASan build on Linux uses them too, against Linux's ICU, so every URL and event
//   test checks them.
// Only ICU's C API is used: its C++ API is neither stable across versions nor exported by
// libicucore for use outside Apple.
#pragma once

#if defined(DOVRA_ICU_OWN_DECLARATIONS)
#include "url/icu_declarations.h"
#else
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>
#endif
