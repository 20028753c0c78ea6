// One command call from a page, as a service's command handler sees it: the decoded
// arguments, where the call came from, and the way to answer it (once, from any thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/json_decode.h"
#include "support/headers.h"
#include "support/result.h"

namespace dovra {

class App;

using Headers = HeaderList;

// The settled outcome of a call, as the transport sends it back to the page.
struct CommandOutcome {
  bool ok = true;
  nlohmann::json value;              // result, or the error value (a text, or null)
  std::optional<std::string> bytes;  // a raw byte result instead of `value`
};

// Carries an outcome back to the calling page. Implemented by the bridge's transport.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void respond(CommandOutcome outcome) = 0;  // any thread, at most once
};

class Invocation {
 public:
  Invocation(App& app, std::shared_ptr<Responder> responder)
      : app_(app), responder_(std::move(responder)) {}

  App& app() const { return app_; }

  std::string service;                             // "notification"
  std::string command;                             // "notify" (the bare name)
  std::string fullName;                            // "plugin:notification|notify"
  nlohmann::json args = nlohmann::json::object();  // named arguments
  std::optional<std::string> rawBody;              // set when the page sent raw bytes instead
  Headers headers;
  std::string windowLabel = "main";
  std::string webviewLabel = "main";
  std::string pageUrl;
  std::string documentToken;  // the calling document, as the bridge's script named it
  std::vector<std::optional<uint64_t>> grantScopeIds;  // scopes of the grants that allowed the call

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive

  // The argument `key`, decoded as T. Errors are the bridge's "invalid args" texts.
  template <typename T>
  Result<T> arg(std::string_view key) const {
    if (rawBody) return fail(invalidArgs(key, bytesPayloadReason(key)));
    auto member = args.find(key);
    if (member == args.end()) {
      if constexpr (IsOptional<T>::value) return T{};
      return fail(invalidArgs(key, missingKeyReason(key)));
    }
    auto decoded = decodeJson<T>(*member);
    if (!decoded) return fail(invalidArgs(key, decoded.error()));
    return std::move(decoded).value();
  }

  std::string invalidArgs(std::string_view key, std::string_view reason) const;
  std::string missingKeyReason(std::string_view key) const;
  std::string bytesPayloadReason(std::string_view key) const;

  // Answering: the first call wins; later calls are ignored.
  void resolve(nlohmann::json value = nullptr) { settle({true, std::move(value), std::nullopt}); }
  void resolveBytes(std::string bytes) { settle({true, nullptr, std::move(bytes)}); }
  void reject(nlohmann::json error = nullptr) { settle({false, std::move(error), std::nullopt}); }

  // A copy-able handle for answering later, from another thread.
  std::shared_ptr<Responder> responder() const { return responder_; }

 private:
  void settle(CommandOutcome outcome);

  App& app_;
  std::shared_ptr<Responder> responder_;
  std::atomic<bool> settled_ = false;
};

}  // namespace dovra
