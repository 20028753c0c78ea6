// Compile check only: GNUstep's AppKit, plus declarations (from Apple's public AppKit
// documentation, macOS 11) of the members the macOS backend uses that GNUstep lacks.
#pragma once

#include_next <AppKit/AppKit.h>
#include <os/availability.h>

// The keys are plain NSString pointers, so they go into an options dictionary as they are. The two
// version keys differ: NSAboutPanelOptionApplicationVersion is the release version,
// NSAboutPanelOptionVersion the build version.
typedef NSString* NSAboutPanelOptionKey;
APPKIT_EXPORT NSAboutPanelOptionKey const NSAboutPanelOptionApplicationName;
APPKIT_EXPORT NSAboutPanelOptionKey const NSAboutPanelOptionApplicationVersion;
APPKIT_EXPORT NSAboutPanelOptionKey const NSAboutPanelOptionVersion;

@interface NSApplication (DovraCompat)
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy;
- (void)setHelpMenu:(NSMenu*)helpMenu;
- (void)activate API_AVAILABLE(macos(14.0));
@end

// AppKit's newer names for event types and modifier flags.
enum : NSUInteger {
  // The enum has no name, so it adds a constant without defining GNUstep's event type a second
  // time.
  NSEventTypeApplicationDefined = 15,
};
// Each flag is one bit, so flags combine with | and are tested with &: Shift and Command together
// are (1 << 17) | (1 << 20) = 1179648.
enum : NSEventModifierFlags {
  NSEventModifierFlagShift = 1 << 17,
  NSEventModifierFlagControl = 1 << 18,
  NSEventModifierFlagOption = 1 << 19,
  NSEventModifierFlagCommand = 1 << 20,
};

typedef NS_ENUM(NSInteger, NSWindowTitleVisibility) {
  NSWindowTitleVisible,
  NSWindowTitleHidden,
};
typedef NS_ENUM(NSUInteger, NSWindowSharingType) {
  // Zero keeps other processes from reading the window's contents, so a zeroed value is the
  // strictest choice, not the default one.
  NSWindowSharingNone,
  NSWindowSharingReadOnly,
  NSWindowSharingReadWrite,
};

typedef NS_ENUM(NSInteger, NSWindowTabbingMode) {
  NSWindowTabbingModeAutomatic,
  NSWindowTabbingModePreferred,
  NSWindowTabbingModeDisallowed,
} API_AVAILABLE(macos(10.12));

@interface NSWindow (DovraCompat)
@property(class) BOOL allowsAutomaticWindowTabbing API_AVAILABLE(macos(10.12));
// Holds for one window, while the class property above switches automatic tabbing for the whole
// application.
@property NSWindowTabbingMode tabbingMode API_AVAILABLE(macos(10.12));
@property NSWindowTitleVisibility titleVisibility;
@property BOOL titlebarAppearsTransparent;
@property NSWindowSharingType sharingType;
@property(copy) NSString* tabbingIdentifier;
// Nil means the window inherits its appearance, so read effectiveAppearance to learn whether it is
// drawn light or dark.
@property(strong) NSAppearance* appearance;
@property(readonly, strong) NSAppearance* effectiveAppearance;
- (void)toggleFullScreen:(id)sender;
@end

@interface NSMenuItem (DovraCompat) <NSUserInterfaceItemIdentification>
@end

@interface NSScreen (DovraCompat)
@property(readonly, copy) NSString* localizedName;
@end

APPKIT_EXPORT NSString* const NSPasteboardTypeFileURL;
APPKIT_EXPORT NSString* const NSPasteboardURLReadingFileURLsOnlyKey;

// The array is nil on failure but empty when nothing on the pasteboard matches, so callers have to
// handle both.
@interface NSPasteboard (DovraCompat)
- (NSArray*)readObjectsForClasses:(NSArray*)classArray options:(NSDictionary*)options;
@end

@interface NSWorkspace (DovraCompat)
- (void)activateFileViewerSelectingURLs:(NSArray*)fileURLs;
@end

@interface NSAlert (DovraCompat)
@property(strong) NSView* accessoryView;
- (void)layout;
- (void)beginSheetModalForWindow:(NSWindow*)sheetWindow
               completionHandler:(void (^)(NSModalResponse returnCode))handler;
@end

@interface NSWindow (DovraCompatSheets)
- (void)endSheet:(NSWindow*)sheetWindow returnCode:(NSModalResponse)returnCode;
@end
