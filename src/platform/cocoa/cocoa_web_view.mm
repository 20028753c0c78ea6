#import "platform/cocoa/cocoa_web_view.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/cocoa/cocoa_rules.h"
#include "platform/cocoa/cocoa_strings.h"

using dovra::platform::DragEvent;
using dovra::platform::DragStage;

@implementation DovraWebView

- (instancetype)initWithFrame:(NSRect)frame
                configuration:(WKWebViewConfiguration*)configuration
                       onDrag:(std::function<void(const DragEvent&)>)onDrag
            acceptsFirstMouse:(BOOL)acceptsFirstMouse {
  if ((self = [super initWithFrame:frame configuration:configuration])) {
    takesDrags_ = onDrag ? YES : NO;
    onDrag_ = std::move(onDrag);
    acceptsFirstMouse_ = acceptsFirstMouse;
    // WebKit has registered the types a page can take; make sure files are among them. The
    // union is registered again, whether AppKit adds to the list or replaces it.
    if (takesDrags_) {
      NSArray* types = self.registeredDraggedTypes;
      if (types == nil) types = @[];
      if (![types containsObject:NSPasteboardTypeFileURL]) {
        [self registerForDraggedTypes:[types arrayByAddingObject:NSPasteboardTypeFileURL]];
      }
    }
  }
  return self;
}

- (void)detach {
  onDrag_ = nullptr;
}

- (BOOL)acceptsFirstMouse:(NSEvent*)event {
  (void)event;
  return acceptsFirstMouse_;
}

// The file paths a drag carries; none when it carries no files.
- (std::vector<std::string>)pathsOf:(id<NSDraggingInfo>)info {
  std::vector<std::string> paths;
  NSArray* urls = [[info draggingPasteboard]
      readObjectsForClasses:@[ [NSURL class] ]
                    options:@{NSPasteboardURLReadingFileURLsOnlyKey : @(YES)}];
  for (NSURL* url in urls) {
    if (url.isFileURL) paths.push_back(dovra::platform::cocoa::toStdString(url.path));
  }
  return paths;
}

- (void)report:(DragStage)stage of:(id<NSDraggingInfo>)info {
  if (!onDrag_) return;
  DragEvent event;
  event.stage = stage;
  if (stage == DragStage::Entered || stage == DragStage::Dropped) event.paths = [self pathsOf:info];
  if (stage != DragStage::Left) {
    NSPoint local = [self convertPoint:[info draggingLocation] fromView:nil];
    auto position = dovra::platform::cocoa::topLeftPoint({local.x, local.y},
                                                         self.bounds.size.height, self.isFlipped);
    event.x = position.x;
    event.y = position.y;
  }
  // Copy the callback: the handler may close the window, which detaches this view.
  auto onDrag = onDrag_;
  onDrag(event);
}

// WebKit's own handlers, for a view that does not take drags. Not every one of them is
// implemented by WKWebView, so ask before forwarding.
- (BOOL)superHandles:(SEL)selector {
  return [WKWebView instancesRespondToSelector:selector];
}

- (NSDragOperation)draggingEntered:(id<NSDraggingInfo>)info {
  if (!takesDrags_) {
    return [self superHandles:_cmd] ? [super draggingEntered:info] : NSDragOperationNone;
  }
  [self report:DragStage::Entered of:info];
  return NSDragOperationCopy;
}

- (NSDragOperation)draggingUpdated:(id<NSDraggingInfo>)info {
  if (!takesDrags_) {
    return [self superHandles:_cmd] ? [super draggingUpdated:info] : NSDragOperationNone;
  }
  [self report:DragStage::Over of:info];
  return NSDragOperationCopy;
}

- (void)draggingExited:(id<NSDraggingInfo>)info {
  if (!takesDrags_) {
    if ([self superHandles:_cmd]) [super draggingExited:info];
    return;
  }
  [self report:DragStage::Left of:info];
}

- (BOOL)prepareForDragOperation:(id<NSDraggingInfo>)info {
  if (!takesDrags_) return [self superHandles:_cmd] ? [super prepareForDragOperation:info] : NO;
  return YES;
}

- (BOOL)performDragOperation:(id<NSDraggingInfo>)info {
  if (!takesDrags_) return [self superHandles:_cmd] ? [super performDragOperation:info] : NO;
  [self report:DragStage::Dropped of:info];
  return YES;
}

- (void)concludeDragOperation:(id<NSDraggingInfo>)info {
  if (!takesDrags_ && [self superHandles:_cmd]) [super concludeDragOperation:info];
}

- (void)draggingEnded:(id<NSDraggingInfo>)info {
  if (!takesDrags_ && [self superHandles:_cmd]) [super draggingEnded:info];
}

// Only real pointer movement is reported as "over", not a timer while the pointer rests.
- (BOOL)wantsPeriodicDraggingUpdates {
  if (!takesDrags_) return [self superHandles:_cmd] ? [super wantsPeriodicDraggingUpdates] : YES;
  return NO;
}

@end
