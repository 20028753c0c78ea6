/*
 * Decides whether a page may run a command, and by which grants. `classifyOrigin` reduces the
 * page's URL to local or remote, and `resolveCommandAccess` weighs that origin against the tables,
 * denials before grants. Results are pointers rather than copies: a remote origin refers to the
 * caller's URL and the matched grants refer to the tables, so both must outlive them.
 */
#include "permissions/permission_tables.h"

namespace dovra {
namespace {

bool contextMatches(const GrantContext& context, const PageOrigin& origin) {
  if (context.isLocal()) return origin.isLocal();
  if (origin.isLocal()) return false;
  // Both sides are remote by now, so neither `remote` nor `remoteUrl` is null here.
  return context.remote->matches(*origin.remoteUrl);
}

bool anyMatches(const std::vector<url::Glob>& patterns, std::string_view label) {
  for (const auto& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

bool labelsMatch(const CommandGrant& grant, std::string_view windowLabel,
                 std::string_view webviewLabel) {
  // One matching label is enough, so a window pattern covers each web view in that window. An
  // empty pattern list matches nothing, and a grant with both lists empty never applies.
  return anyMatches(grant.webviewPatterns, webviewLabel) ||
         anyMatches(grant.windowPatterns, windowLabel);
}

bool grantApplies(const CommandGrant& grant, std::string_view windowLabel,
                  std::string_view webviewLabel, const PageOrigin& origin) {
  // Cheapest test first: the kind of context, then the labels, then a URL pattern.
  if (grant.context.isLocal() != origin.isLocal()) return false;
  return labelsMatch(grant, windowLabel, webviewLabel) && contextMatches(grant.context, origin);
}

}  // namespace

PageOrigin classifyOrigin(const url::Url& pageUrl, const OriginRules& rules) {
  auto scheme = pageUrl.scheme();
  // 1. The shell's own page protocol.
  if (scheme == rules.pageProtocolScheme && pageUrl.hostname() == rules.pageProtocolDomain)
    return PageOrigin::local();
  // 2. Relative to the front-end base: same scheme, host and port; the path plays no part.
  const auto& base = rules.frontEndUrl;
  // A front-end URL that cannot be a base makes no page local by this rule.
  if (base.canBeBase() && scheme == base.scheme() && pageUrl.hostname() == base.hostname() &&
      pageUrl.hostKind() == base.hostKind() && pageUrl.portNumber() == base.portNumber())
    return PageOrigin::local();
  // 3. A scheme the shell serves itself.
  if (rules.customSchemes && rules.customSchemes->contains(scheme)) return PageOrigin::local();
  return PageOrigin::remote(pageUrl);
}

std::optional<MatchedGrants> resolveCommandAccess(const PermissionTables& tables,
                                                  std::string_view command,
                                                  std::string_view windowLabel,
                                                  std::string_view webviewLabel,
                                                  const PageOrigin& origin) {
  if (!tables.deniedCommands.empty()) {
    auto denied = tables.deniedCommands.find(command);
    if (denied != tables.deniedCommands.end()) {
      for (const auto& grant : denied->second) {
        // A denial looks at the context only, not at the labels: one that fits the origin refuses
        // the command in every window, whatever the allowed grants say.
        if (contextMatches(grant.context, origin)) return std::nullopt;
      }
    }
  }
  const auto* allowed = tables.allowedGrants(command);
  if (!allowed) return std::nullopt;
  MatchedGrants matched;
  for (const auto& grant : *allowed) {
    // The loop goes on after the first match, because the caller receives every grant that
    // applies.
    if (grantApplies(grant, windowLabel, webviewLabel, origin)) matched.add(grant);
  }
  if (matched.empty()) return std::nullopt;
  return matched;
}

}  // namespace dovra
