// Our declarations of the ICU C functions, types and constants the program uses, written from
// ICU's public C API reference (uchar.h, uidna.h, uregex.h, ustring.h, utypes.h). Included
// through url/icu.h only, when DOVRA_ICU_OWN_DECLARATIONS is set.
//
// macOS ships ICU as /usr/lib/libicucore.dylib, exporting the C API under its plain names
// (u_foldCase, not ICU's usual version-suffixed u_foldCase_74), for every macOS the program
// supports; linking it keeps the application free of any ICU of its own. The constants are
// ICU's stable values, which it never renumbers.
//
// DOVRA_ICU_SYMBOL_SUFFIX (such as _72) renames each function the way a stock ICU build
// does, so that these declarations can be checked against Linux's ICU.
#pragma once

#include <cstdint>

#if defined(DOVRA_ICU_SYMBOL_SUFFIX)
#define DOVRA_ICU_JOIN(name, suffix) name##suffix
#define DOVRA_ICU_RENAME(name, suffix) DOVRA_ICU_JOIN(name, suffix)
#define u_charDirection DOVRA_ICU_RENAME(u_charDirection, DOVRA_ICU_SYMBOL_SUFFIX)
#define u_charType DOVRA_ICU_RENAME(u_charType, DOVRA_ICU_SYMBOL_SUFFIX)
#define u_errorName DOVRA_ICU_RENAME(u_errorName, DOVRA_ICU_SYMBOL_SUFFIX)
#define u_foldCase DOVRA_ICU_RENAME(u_foldCase, DOVRA_ICU_SYMBOL_SUFFIX)
#define u_hasBinaryProperty DOVRA_ICU_RENAME(u_hasBinaryProperty, DOVRA_ICU_SYMBOL_SUFFIX)
#define u_isUAlphabetic DOVRA_ICU_RENAME(u_isUAlphabetic, DOVRA_ICU_SYMBOL_SUFFIX)
#define u_strFromUTF8WithSub DOVRA_ICU_RENAME(u_strFromUTF8WithSub, DOVRA_ICU_SYMBOL_SUFFIX)
#define u_strToUTF8WithSub DOVRA_ICU_RENAME(u_strToUTF8WithSub, DOVRA_ICU_SYMBOL_SUFFIX)
#define u_tolower DOVRA_ICU_RENAME(u_tolower, DOVRA_ICU_SYMBOL_SUFFIX)
#define u_toupper DOVRA_ICU_RENAME(u_toupper, DOVRA_ICU_SYMBOL_SUFFIX)
#define uidna_nameToASCII_UTF8 DOVRA_ICU_RENAME(uidna_nameToASCII_UTF8, DOVRA_ICU_SYMBOL_SUFFIX)
#define uidna_nameToUnicodeUTF8 DOVRA_ICU_RENAME(uidna_nameToUnicodeUTF8, DOVRA_ICU_SYMBOL_SUFFIX)
#define uidna_openUTS46 DOVRA_ICU_RENAME(uidna_openUTS46, DOVRA_ICU_SYMBOL_SUFFIX)
#define uregex_clone DOVRA_ICU_RENAME(uregex_clone, DOVRA_ICU_SYMBOL_SUFFIX)
#define uregex_close DOVRA_ICU_RENAME(uregex_close, DOVRA_ICU_SYMBOL_SUFFIX)
#define uregex_end DOVRA_ICU_RENAME(uregex_end, DOVRA_ICU_SYMBOL_SUFFIX)
#define uregex_findNext DOVRA_ICU_RENAME(uregex_findNext, DOVRA_ICU_SYMBOL_SUFFIX)
#define uregex_open DOVRA_ICU_RENAME(uregex_open, DOVRA_ICU_SYMBOL_SUFFIX)
#define uregex_setText DOVRA_ICU_RENAME(uregex_setText, DOVRA_ICU_SYMBOL_SUFFIX)
#define uregex_setTimeLimit DOVRA_ICU_RENAME(uregex_setTimeLimit, DOVRA_ICU_SYMBOL_SUFFIX)
#define uregex_start DOVRA_ICU_RENAME(uregex_start, DOVRA_ICU_SYMBOL_SUFFIX)
#endif

extern "C" {

// ---- utypes.h ----
typedef char16_t UChar;
typedef int32_t UChar32;
typedef int8_t UBool;

// A fixed underlying type: ICU returns codes and values beyond the few named here.
enum UErrorCode : int {
  U_ZERO_ERROR = 0,
  U_BUFFER_OVERFLOW_ERROR = 15,
};
#define U_SUCCESS(x) ((x) <= U_ZERO_ERROR)
#define U_FAILURE(x) ((x) > U_ZERO_ERROR)

const char* u_errorName(UErrorCode code);

// ---- uchar.h ----
enum UProperty : int {
  UCHAR_ID_CONTINUE = 15,
  UCHAR_ID_START = 16,
};

enum UCharDirection : int {
  U_LEFT_TO_RIGHT = 0,
  U_RIGHT_TO_LEFT = 1,
  U_EUROPEAN_NUMBER = 2,
  U_EUROPEAN_NUMBER_SEPARATOR = 3,
  U_EUROPEAN_NUMBER_TERMINATOR = 4,
  U_ARABIC_NUMBER = 5,
  U_COMMON_NUMBER_SEPARATOR = 6,
  U_BLOCK_SEPARATOR = 7,
  U_SEGMENT_SEPARATOR = 8,
  U_WHITE_SPACE_NEUTRAL = 9,
  U_OTHER_NEUTRAL = 10,
  U_LEFT_TO_RIGHT_EMBEDDING = 11,
  U_LEFT_TO_RIGHT_OVERRIDE = 12,
  U_RIGHT_TO_LEFT_ARABIC = 13,
  U_RIGHT_TO_LEFT_EMBEDDING = 14,
  U_RIGHT_TO_LEFT_OVERRIDE = 15,
  U_POP_DIRECTIONAL_FORMAT = 16,
  U_DIR_NON_SPACING_MARK = 17,
  U_BOUNDARY_NEUTRAL = 18,
  U_FIRST_STRONG_ISOLATE = 19,
  U_LEFT_TO_RIGHT_ISOLATE = 20,
  U_RIGHT_TO_LEFT_ISOLATE = 21,
  U_POP_DIRECTIONAL_ISOLATE = 22,
};

// UCharCategory, as u_charType returns it.
enum UCharCategory : int {
  U_DECIMAL_DIGIT_NUMBER = 9,
  U_LETTER_NUMBER = 10,
  U_OTHER_NUMBER = 11,
};

constexpr uint32_t U_FOLD_CASE_DEFAULT = 0;

UBool u_hasBinaryProperty(UChar32 c, UProperty which);
UBool u_isUAlphabetic(UChar32 c);
int8_t u_charType(UChar32 c);
UCharDirection u_charDirection(UChar32 c);
UChar32 u_foldCase(UChar32 c, uint32_t options);
UChar32 u_tolower(UChar32 c);
UChar32 u_toupper(UChar32 c);

// ---- uidna.h ----
struct UIDNA;
struct UIDNAInfo {
  int16_t size;
  UBool isTransitionalDifferent;
  UBool reservedB3;
  uint32_t errors;
  int32_t reservedI2;
  int32_t reservedI3;
};
#define UIDNA_INFO_INITIALIZER \
  { static_cast<int16_t>(sizeof(UIDNAInfo)), 0, 0, 0, 0, 0 }

constexpr uint32_t UIDNA_USE_STD3_RULES = 2;
constexpr uint32_t UIDNA_CHECK_BIDI = 4;
constexpr uint32_t UIDNA_CHECK_CONTEXTJ = 8;
constexpr uint32_t UIDNA_NONTRANSITIONAL_TO_ASCII = 0x10;
constexpr uint32_t UIDNA_NONTRANSITIONAL_TO_UNICODE = 0x20;

constexpr uint32_t UIDNA_ERROR_EMPTY_LABEL = 1;
constexpr uint32_t UIDNA_ERROR_LABEL_TOO_LONG = 2;
constexpr uint32_t UIDNA_ERROR_DOMAIN_NAME_TOO_LONG = 4;
constexpr uint32_t UIDNA_ERROR_LEADING_HYPHEN = 8;
constexpr uint32_t UIDNA_ERROR_TRAILING_HYPHEN = 0x10;
constexpr uint32_t UIDNA_ERROR_HYPHEN_3_4 = 0x20;
constexpr uint32_t UIDNA_ERROR_BIDI = 0x800;

UIDNA* uidna_openUTS46(uint32_t options, UErrorCode* pErrorCode);
int32_t uidna_nameToASCII_UTF8(const UIDNA* idna, const char* name, int32_t length, char* dest,
                               int32_t capacity, UIDNAInfo* pInfo, UErrorCode* pErrorCode);
int32_t uidna_nameToUnicodeUTF8(const UIDNA* idna, const char* name, int32_t length, char* dest,
                                int32_t capacity, UIDNAInfo* pInfo, UErrorCode* pErrorCode);

// ---- uregex.h ----
struct URegularExpression;
struct UParseError {
  int32_t line;
  int32_t offset;
  UChar preContext[16];
  UChar postContext[16];
};

constexpr uint32_t UREGEX_CASE_INSENSITIVE = 2;

URegularExpression* uregex_open(const UChar* pattern, int32_t patternLength, uint32_t flags,
                                UParseError* pe, UErrorCode* status);
URegularExpression* uregex_clone(const URegularExpression* regexp, UErrorCode* status);
void uregex_close(URegularExpression* regexp);
void uregex_setText(URegularExpression* regexp, const UChar* text, int32_t textLength,
                    UErrorCode* status);
void uregex_setTimeLimit(URegularExpression* regexp, int32_t limit, UErrorCode* status);
UBool uregex_findNext(URegularExpression* regexp, UErrorCode* status);
int32_t uregex_start(URegularExpression* regexp, int32_t groupNum, UErrorCode* status);
int32_t uregex_end(URegularExpression* regexp, int32_t groupNum, UErrorCode* status);

// ---- ustring.h ----
UChar* u_strFromUTF8WithSub(UChar* dest, int32_t destCapacity, int32_t* pDestLength,
                            const char* src, int32_t srcLength, UChar32 subchar,
                            int32_t* pNumSubstitutions, UErrorCode* pErrorCode);
char* u_strToUTF8WithSub(char* dest, int32_t destCapacity, int32_t* pDestLength, const UChar* src,
                         int32_t srcLength, UChar32 subchar, int32_t* pNumSubstitutions,
                         UErrorCode* pErrorCode);

}  // extern "C"
