// Conversions between Foundation strings and UTF-8 std::strings. Objective-C++ only.
#pragma once

#import <Foundation/Foundation.h>

#include <string>
#include <string_view>

namespace dovra::platform::cocoa {

// The whole string as UTF-8, embedded NULs included; unpaired surrogates (which a page's
// JavaScript string may hold) are replaced rather than failing the conversion.
inline std::string toStdString(NSString* text) {
  if (text == nil) return {};
  NSData* bytes = [text dataUsingEncoding:NSUTF8StringEncoding allowLossyConversion:YES];
  return std::string(static_cast<const char*>(bytes.bytes), bytes.length);
}

// A UTF-8 text as an NSString; invalid UTF-8 yields the empty string, never nil.
inline NSString* toNSString(std::string_view text) {
  NSString* out = [[NSString alloc] initWithBytes:text.data()
                                           length:text.size()
                                         encoding:NSUTF8StringEncoding];
  return out != nil ? out : @"";
}

inline std::string toStdString(NSData* data) {
  if (data == nil) return {};
  return std::string(static_cast<const char*>(data.bytes), data.length);
}

}  // namespace dovra::platform::cocoa
