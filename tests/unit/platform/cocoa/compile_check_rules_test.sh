#!/usr/bin/env bash
# The cocoa compile check holds code to the Mac build's rules: each probe below is checked
# on its own and must fail in the pass named, with clang's message for the fault; the
# clean probe, which does the same things the right way, must pass both passes.
#
# Usage: compile_check_rules_test.sh <repository root>
set -uo pipefail

root="$1"
check="$root/tools/cocoa_compile_check.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0

# expect <name> <"pass" or the failing pass> <expected message or ""> <source>
expect() {
  local name="$1" outcome="$2" message="$3" source="$4"
  local file="$work/$name.mm" output status
  printf '%s\n' "$source" >"$file"
  output="$(bash "$check" "$root" "$file" 2>&1)"
  status=$?
  if [[ "$outcome" == pass ]]; then
    if ((status != 0)); then
      echo "FAIL $name: should pass, the check said:"$'\n'"$output"
      failures=$((failures + 1))
    fi
    return
  fi
  if ((status == 0)) || ! grep -q "^FAILED  $outcome " <<<"$output" ||
    ! grep -qF -- "$message" <<<"$output"; then
    echo "FAIL $name: should fail the $outcome pass with \"$message\"; the check said:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

expect clean pass "" '#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>
void bringForward() {
  if (@available(macOS 14.0, *)) {
    [NSApp activate];
  } else {
    [NSApp activateIgnoringOtherApps:YES];
  }
}
const void* keyOf(NSObject* object) { return (__bridge const void*)object; }
void showPage(WKWebView* view, NSURLRequest* request) {
  if (@available(macOS 12.0, *)) [view loadSimulatedRequest:request responseHTMLString:@""];
}'

expect retain-call arc "ARC forbids explicit message send of 'retain'" '#import <Foundation/Foundation.h>
void keep(NSObject* object) { [object retain]; }'

expect release-call arc "ARC forbids explicit message send of 'release'" '#import <Foundation/Foundation.h>
void drop(NSObject* object) { [object release]; }'

expect unbridged-cast arc "requires a bridged cast" '#import <Foundation/Foundation.h>
const void* keyOf(NSObject* object) { return (const void*)object; }'

expect block-retain-cycle arc "is likely to lead to a retain cycle" '#import <Foundation/Foundation.h>
@interface Button : NSObject
@property(nonatomic, copy) void (^action)(void);
@end
void wire(Button* button) { button.action = ^{ (void)button.action; }; }'

expect unguarded-macos-12 arc "is only available on macOS 12.0 or newer" '#import <WebKit/WebKit.h>
void showPage(WKWebView* view, NSURLRequest* request) {
  [view loadSimulatedRequest:request responseHTMLString:@""];
}'

expect unguarded-macos-14 arc "is only available on macOS 14.0 or newer" '#import <AppKit/AppKit.h>
void bringForward() { [NSApp activate]; }'

expect unguarded-macos-11-3 arc "is only available on macOS 11.3 or newer" '#import <WebKit/WebKit.h>
BOOL saves(WKNavigationAction* action) { return action.shouldPerformDownload; }'

if ((failures > 0)); then
  echo "compile check rules: $failures case(s) failed"
  exit 1
fi
echo "compile check rules: all cases behave"
