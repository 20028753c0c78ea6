#include "platform/gtk/freedesktop_notifications.h"

#include <gio/gio.h>

#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/notification_signals.h"

namespace dovra::gtk {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// The freedesktop sound theme's name for the sound of an incoming message.
constexpr const char* kDefaultSoundName = "message-new-instant";
constexpr const char* kSystemDefaultSound = "NSUserNotificationDefaultSoundName";
// The action key of a click on the notification itself.
constexpr const char* kDefaultAction = "default";

// Page texts are valid UTF-8 already (they came through JSON); this keeps GVariant safe
// whatever arrives.
std::string validUtf8(const std::string& text) {
  return takeString(g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size())));
}

std::string escapedMarkup(const std::string& text) {
  return takeString(g_markup_escape_text(text.c_str(), -1));
}

// A signal's arguments as plain values: D-Bus uint32s and strings, anything else opaque.
std::vector<SignalArgument> argumentsOf(GVariant* parameters) {
  std::vector<SignalArgument> arguments;
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE)) return arguments;
  const gsize count = g_variant_n_children(parameters);
  for (gsize i = 0; i < count; ++i) {
    GVariantRef child(g_variant_get_child_value(parameters, i));
    if (g_variant_is_of_type(child.get(), G_VARIANT_TYPE_UINT32)) {
      arguments.emplace_back(static_cast<uint32_t>(g_variant_get_uint32(child.get())));
    } else if (g_variant_is_of_type(child.get(), G_VARIANT_TYPE_STRING)) {
      arguments.emplace_back(std::string(g_variant_get_string(child.get(), nullptr)));
    } else {
      arguments.emplace_back(OtherArgument{});
    }
  }
  return arguments;
}

struct Pending {
  platform::Notification notification;
  std::function<void(bool)> delivered;
};

}  // namespace

// Lives on the main loop only.
struct FreedesktopNotifications::State : std::enable_shared_from_this<State> {
  enum class Bus { Unrequested, Requesting, Ready, Unavailable };

  std::string appName;
  std::string desktopEntry;
  Bus bus = Bus::Unrequested;
  GObjectRef<GDBusConnection> connection;
  guint actionSubscription = 0;
  guint closedSubscription = 0;
  // Whether the server reads the body as markup; unknown until GetCapabilities answered.
  std::optional<bool> bodyMarkup;
  bool capabilitiesRequested = false;
  std::deque<Pending> waiting;
  // Notify calls sent and not answered yet. A bus refuses a connection more calls awaiting
  // a reply than its limit (dbus-daemon's own default is 128): a burst is sent a few at a
  // time rather than lost.
  size_t inFlight = 0;
  static constexpr size_t kMostInFlight = 32;
  ShownNotifications shown;
  // What a click on a shown notification does, for those that do something.
  std::map<uint32_t, std::function<void()>> clickActions;

  ~State() {
    if (!connection) return;
    if (actionSubscription)
      g_dbus_connection_signal_unsubscribe(connection.get(), actionSubscription);
    if (closedSubscription)
      g_dbus_connection_signal_unsubscribe(connection.get(), closedSubscription);
  }

  void submit(Pending pending) {
    waiting.push_back(std::move(pending));
    advance();
  }

  void advance() {
    switch (bus) {
      case Bus::Unrequested:
        bus = Bus::Requesting;
        g_bus_get(G_BUS_TYPE_SESSION, nullptr, &State::onBus,
                  new std::weak_ptr<State>(weak_from_this()));
        return;
      case Bus::Requesting:
        return;
      case Bus::Unavailable:
        // No session bus: dropped without a message.
        for (auto& pending : std::exchange(waiting, {})) pending.delivered(false);
        return;
      case Bus::Ready:
        if (!bodyMarkup && !capabilitiesRequested) {
          capabilitiesRequested = true;
          g_dbus_connection_call(connection.get(), kBusName, kObjectPath, kInterface,
                                 "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                 G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &State::onCapabilities,
                                 new std::weak_ptr<State>(weak_from_this()));
        }
        if (capabilitiesRequested) return;
        sendWaiting();
        return;
    }
  }

  static void onBus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
    GErrorPtr error;
    auto connection =
        GObjectRef<GDBusConnection>::adopt(g_bus_get_finish(result, GErrorOut(error)));
    auto self = weak->lock();
    if (!self) return;
    if (!connection) {
      self->bus = Bus::Unavailable;
      self->advance();
      return;
    }
    self->connection = std::move(connection);
    self->bus = Bus::Ready;
    self->actionSubscription = self->subscribe("ActionInvoked");
    self->closedSubscription = self->subscribe("NotificationClosed");
    self->advance();
  }

  guint subscribe(const char* signal) {
    return g_dbus_connection_signal_subscribe(
        connection.get(), kBusName, kInterface, signal, kObjectPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &State::onSignal, new std::weak_ptr<State>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
  }

  static void onCapabilities(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
    GErrorPtr error;
    GVariantRef reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, GErrorOut(error)));
    auto self = weak->lock();
    if (!self) return;
    if (reply) {
      GVariantRef capabilities(g_variant_get_child_value(reply.get(), 0));
      gsize count = 0;
      GFreePtr<const gchar*> names(g_variant_get_strv(capabilities.get(), &count));
      bool markup = false;
      for (gsize i = 0; i < count; ++i)
        markup = markup || g_strcmp0(names.get()[i], "body-markup") == 0;
      self->bodyMarkup = markup;
    }
    self->capabilitiesRequested = false;
    // Without an answer (no server yet) the waiting notifications go out as plain text and
    // the next delivery asks again.
    self->sendWaiting();
  }

  void sendWaiting() {
    while (!waiting.empty() && inFlight < kMostInFlight) {
      Pending next = std::move(waiting.front());
      waiting.pop_front();
      send(std::move(next));
    }
  }

  void send(Pending pending) {
    const auto& n = pending.notification;
    std::string body = validUtf8(n.body);
    if (bodyMarkup.value_or(false)) body = escapedMarkup(body);

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The "default" action is a click on the notification itself.
    if (n.onClicked) {
      g_variant_builder_add(&actions, "s", kDefaultAction);
      g_variant_builder_add(&actions, "s", "Show");
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(desktopEntry.c_str()));
    if (n.sound && !n.sound->empty()) {
      std::string sound = *n.sound == kSystemDefaultSound ? kDefaultSoundName : validUtf8(*n.sound);
      g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(sound.c_str()));
    }
    GVariant* parameters =
        g_variant_new("(susssasa{sv}i)", appName.c_str(), guint32{0}, "",
                      validUtf8(n.title).c_str(), body.c_str(), &actions, &hints, gint32{-1});
    struct Call {
      std::weak_ptr<State> state;
      std::function<void(bool)> delivered;
      std::function<void()> onClicked;
    };
    g_dbus_connection_call(
        connection.get(), kBusName, kObjectPath, kInterface, "Notify", parameters,
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Call> call(static_cast<Call*>(data));
          GErrorPtr error;
          GVariantRef reply(
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, GErrorOut(error)));
          auto self = call->state.lock();
          guint32 id = 0;
          if (reply) g_variant_get(reply.get(), "(u)", &id);
          if (self && reply) {
            self->shown.add(id);
            if (call->onClicked) self->clickActions[id] = std::move(call->onClicked);
          }
          call->delivered(static_cast<bool>(reply));
          if (self) {
            --self->inFlight;
            self->sendWaiting();
          }
        },
        new Call{weak_from_this(), std::move(pending.delivered), n.onClicked});
    ++inFlight;
  }

  // A click (an action, the default one included) or a dismissal by the user closes the
  // notification, so it leaves the server's list too. The page hears nothing of it.
  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* signal, GVariant* parameters, gpointer data) {
    auto self = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (!self) return;
    auto read = readNotificationSignal(signal ? signal : "", argumentsOf(parameters));
    if (!read) return;
    // Any signal about a notification ends it; only a click on it runs its action.
    if (auto node = self->clickActions.extract(read->id); node && read->action == kDefaultAction)
      node.mapped()();
    if (!self->shown.settle(*read)) return;
    guint32 id = read->id;
    g_dbus_connection_call(self->connection.get(), kBusName, kObjectPath, kInterface,
                           "CloseNotification", g_variant_new("(u)", id), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
};

FreedesktopNotifications::FreedesktopNotifications(std::string appName, std::string desktopEntry,
                                                   std::shared_ptr<MainThreadQueue> mainThread)
    : mainThread_(std::move(mainThread)), state_(std::make_shared<State>()) {
  state_->appName = validUtf8(appName);
  state_->desktopEntry = validUtf8(desktopEntry);
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

void FreedesktopNotifications::deliver(const platform::Notification& notification,
                                       std::function<void(bool)> delivered) {
  std::weak_ptr<State> weak = state_;
  mainThread_->runOnMain([weak, pending = Pending{notification, std::move(delivered)}]() mutable {
    if (auto self = weak.lock()) self->submit(std::move(pending));
  });
}

}  // namespace dovra::gtk
