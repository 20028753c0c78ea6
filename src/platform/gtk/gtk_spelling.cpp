#include "platform/gtk/gtk_spelling.h"

#include <enchant.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/spelling_languages.h"

namespace dovra::gtk {
namespace {

struct FreeBroker {
  void operator()(EnchantBroker* broker) const { enchant_broker_free(broker); }
};

// Asks Enchant which of the user's languages it has a dictionary for, and hands those to
// WebKit, which loads them there and then.
void enableSpellChecking(WebKitWebContext* context) {
  std::vector<std::string> localeNames;
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name)
    localeNames.emplace_back(*name);
  std::unique_ptr<EnchantBroker, FreeBroker> broker(enchant_broker_init());
  if (!broker) return;
  auto languages = platform::spellingLanguages(localeNames, [&](const std::string& language) {
    return enchant_broker_dict_exists(broker.get(), language.c_str()) != 0;
  });
  // WebKit given no language picks one of its own; without a dictionary nothing is checked.
  if (languages.empty()) return;
  std::vector<const gchar*> list;
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace

void SpellingOnFirstKey::watch(WebKitWebView* view) {
  if (!enabled_) g_signal_connect(view, "key-press-event", G_CALLBACK(onKeyPress), this);
}

// Runs before the web view's own handler, which sends the key to the web process: WebKit
// tells that process that checking is on first, on the same connection.
gboolean SpellingOnFirstKey::onKeyPress(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<SpellingOnFirstKey*>(data);
  if (!self->enabled_) {
    self->enabled_ = true;
    enableSpellChecking(self->context_);
  }
  return FALSE;  // the key goes on to the page
}

}  // namespace dovra::gtk
