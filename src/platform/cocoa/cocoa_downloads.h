// Downloads in the macOS backend (macOS 11.3 and later, WKDownload): every download goes
// through the core's DownloadHandler, which picks the file; this only reports and performs.
// On earlier systems a download is refused, and the user told so.
// Objective-C++ only; WebKit calls everything here on the main thread.
#pragma once

#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include <map>
#include <string>

#include "platform/platform.h"

// The delegate of every download of the application's web views.
@interface DovraDownloads : NSObject <WKDownloadDelegate> {
  dovra::platform::DownloadHandler handler_;
  // The file reserved for each download under way; "" for one that was refused.
  std::map<const void*, std::string> paths_;
}
- (void)setHandler:(dovra::platform::DownloadHandler)handler;
// A download was refused because this macOS has no WKDownload: the handler says so.
- (void)refuseForOldSystem;
@end
