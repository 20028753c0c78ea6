#include "platform/cocoa/cocoa_menu.h"

#include <string>

#include "platform/cocoa/cocoa_rules.h"
#include "platform/cocoa/cocoa_strings.h"

namespace dovra::platform::cocoa {
namespace {

NSEventModifierFlags modifierFlags(const CocoaKey& key) {
  NSEventModifierFlags flags = 0;
  if (key.command) flags |= NSEventModifierFlagCommand;
  if (key.shift) flags |= NSEventModifierFlagShift;
  if (key.option) flags |= NSEventModifierFlagOption;
  if (key.control) flags |= NSEventModifierFlagControl;
  return flags;
}

struct BuiltMenus {
  NSMenu* services = nil;
};

NSMenuItem* menuItemFor(const MenuItem& item, id aboutTarget, BuiltMenus& built) {
  if (item.isSeparator()) return (NSMenuItem*)[NSMenuItem separatorItem];

  CocoaKey key = item.key ? cocoaKey(*item.key) : CocoaKey{};
  SEL action = nullptr;
  if (item.action == MenuAction::About) {
    action = @selector(showAboutPanel:);
  } else if (item.action != MenuAction::Services) {
    action = NSSelectorFromString(toNSString(standardSelector(item.action)));
  }
  NSMenuItem* out = [[NSMenuItem alloc] initWithTitle:toNSString(item.label)
                                               action:action
                                        keyEquivalent:toNSString(key.characters)];
  out.keyEquivalentModifierMask = modifierFlags(key);
  if (item.action == MenuAction::About) out.target = aboutTarget;  // nil target: responder chain
  if (item.action == MenuAction::Services) {
    // Filled by the system once registered as the Services menu.
    built.services = [[NSMenu alloc] initWithTitle:toNSString(item.label)];
    out.submenu = built.services;
  }
  return out;
}

NSMenu* submenuWithIdentifier(NSMenu* bar, std::string_view identifier) {
  NSString* wanted = toNSString(identifier);
  for (NSMenuItem* holder in bar.itemArray) {
    if ([holder.identifier isEqualToString:wanted]) return holder.submenu;
  }
  return nil;
}

}  // namespace

Status installMainMenu(const MenuModel& model, id aboutTarget) {
  BuiltMenus built;
  NSMenu* bar = [[NSMenu alloc] initWithTitle:@""];
  for (const Submenu& submenu : model.menus) {
    NSString* title = toNSString(submenu.title);
    NSMenu* menu = [[NSMenu alloc] initWithTitle:title];
    for (const MenuItem& item : submenu.items) [menu addItem:menuItemFor(item, aboutTarget, built)];
    NSMenuItem* holder = [[NSMenuItem alloc] initWithTitle:title action:nullptr keyEquivalent:@""];
    if (!submenu.identifier.empty()) holder.identifier = toNSString(submenu.identifier);
    holder.submenu = menu;
    [bar addItem:holder];
  }

  NSMenu* windows = submenuWithIdentifier(bar, kWindowMenuId);
  if (windows == nil) return fail("the application menu has no Window menu");
  NSMenu* help = submenuWithIdentifier(bar, kHelpMenuId);
  if (help == nil) return fail("the application menu has no Help menu");

  [NSApp setMainMenu:bar];
  [NSApp setWindowsMenu:windows];
  [NSApp setHelpMenu:help];
  if (built.services != nil) [NSApp setServicesMenu:built.services];
  return {};
}

}  // namespace dovra::platform::cocoa
