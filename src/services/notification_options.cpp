/*
 * Decodes the JSON of a notification request into plain structs and reports the first problem
 * found as an error. Each decoder checks that it was given an object, then runs small steps
 * through `all`, so a step may rely on the ones before it having succeeded. The steps write into a
 * local struct that is returned only when the whole chain passed, and absent optional members keep
 * that struct's defaults. A schedule is an object with one member, whose key selects one of three
 * body readers.
 */
#include "services/notification_options.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace dovra {
namespace {

using nlohmann::json;

// Reads member `name` of `object` into `out` when present; `out` keeps its default when
// absent. A member of the wrong type is an error naming the member.
template <typename T>
Status readMember(const json& object, std::string_view name, T& out) {
  // On a JSON value that is not an object, find returns end(), so it would pass as an object
  // without this member; callers therefore check is_object() first.
  auto member = object.find(name);
  if (member == object.end()) return {};
  auto decoded = decodeJson<T>(*member);
  if (!decoded) return fail("`" + std::string(name) + "`: " + decoded.error());
  // Assigned only after decoding succeeded, so a failed read leaves `out` as it was.
  out = std::move(decoded).value();
  return {};
}

// Adds only a presence test to readMember: a null member counts as present, and its decoding
// decides whether T accepts null.
template <typename T>
Status readRequiredMember(const json& object, std::string_view name, T& out) {
  if (!object.contains(name)) return fail("missing field `" + std::string(name) + "`");
  return readMember(object, name, out);
}

// Runs the readers in order and stops at the first failure.
template <typename... Steps>
Status all(Steps&&... steps) {
  // Starts as success, which is also the result for no steps. The fold short-circuits from left to
  // right, so after a failure `result` still holds that failure's message.
  Status result;
  ((result = steps()) && ...);
  return result;
}

// The length is tested before any character is read, so callers may ask about positions past the
// end: in a text of 16 characters, (14, 2) is in range and (15, 2) gives false.
bool digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// "YYYY-MM-DDTHH:MM[:SS[.fraction]][Z|±HH:MM]", the forms JavaScript's Date writes and reads.
bool isIsoDateTime(std::string_view text) {
  // The size test must come before text[4] and the other direct accesses, which have no bounds
  // check of their own. The shortest accepted form, "2024-05-01T09:30", has exactly 16 characters.
  if (!digits(text, 0, 4) || text.size() < 16 || text[4] != '-' || !digits(text, 5, 2) ||
      text[7] != '-' || !digits(text, 8, 2) ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(text, 11, 2) ||
      text[13] != ':' || !digits(text, 14, 2))
    return false;
  // `at` is the first index not yet accepted. In "2024-05-01T09:30:15.250Z" it moves from 16 to 19
  // after the seconds, to 20 past the point and to 23 after the fraction, where the Z must be the
  // last character.
  std::size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    if (!digits(text, at + 1, 2)) return false;
    at += 3;
    if (at < text.size() && text[at] == '.') {
      std::size_t start = ++at;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
      if (at == start) return false;
    }
  }
  if (at == text.size()) return true;
  if ((text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) return true;
  // An offset such as "+02:00" must fill exactly the last six characters; testing that first keeps
  // text[at + 3] in range.
  return (text[at] == '+' || text[at] == '-') && at + 6 == text.size() && digits(text, at + 1, 2) &&
         text[at + 3] == ':' && digits(text, at + 4, 2);
}

// Names are compared in lower case, so "twoWeeks" gives TwoWeeks, while the error quotes the text
// as written.
Result<RepeatPeriod> parsePeriod(const std::string& written) {
  static constexpr std::array<std::pair<std::string_view, RepeatPeriod>, 8> kPeriods{{
      {"year", RepeatPeriod::Year},
      {"month", RepeatPeriod::Month},
      {"twoweeks", RepeatPeriod::TwoWeeks},
      {"week", RepeatPeriod::Week},
      {"day", RepeatPeriod::Day},
      {"hour", RepeatPeriod::Hour},
      {"minute", RepeatPeriod::Minute},
      {"second", RepeatPeriod::Second},
  }};
  std::string lower = written;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [name, period] : kPeriods) {
    if (lower == name) return period;
  }
  return fail("unknown every kind '" + written + "'");
}

// The date format is tested in the second step because schedule.date holds the request's text only
// once the first has succeeded. The date stays text; it is not converted to a time.
Status readAt(const json& body, NotificationSchedule& schedule) {
  return all([&] { return readRequiredMember(body, "date", schedule.date); },
             [&]() -> Status {
               if (isIsoDateTime(schedule.date)) return {};
               return fail("`date`: invalid date and time \"" + schedule.date + "\"");
             },
             [&] { return readMember(body, "repeating", schedule.repeating); },
             [&] { return readMember(body, "allowWhileIdle", schedule.allowWhileIdle); });
}

Status readInterval(const json& body, NotificationSchedule& schedule) {
  auto& interval = schedule.interval;
  return all(
      [&]() -> Status {
        // The name occurs twice, as in {"interval": {"interval": {"day": 1, "hour": 9}}}, and this
        // finds the inner one. Fields left out stay nullopt, so a given 0 differs from no value,
        // and an empty map is accepted.
        auto member = body.find("interval");
        if (member == body.end()) return fail("missing field `interval`");
        if (!member->is_object()) return fail("`interval`: " + typeMismatch(*member, "a map"));
        return all([&] { return readMember(*member, "year", interval.year); },
                   [&] { return readMember(*member, "month", interval.month); },
                   [&] { return readMember(*member, "day", interval.day); },
                   [&] { return readMember(*member, "weekday", interval.weekday); },
                   [&] { return readMember(*member, "hour", interval.hour); },
                   [&] { return readMember(*member, "minute", interval.minute); },
                   [&] { return readMember(*member, "second", interval.second); });
      },
      [&] { return readMember(body, "allowWhileIdle", schedule.allowWhileIdle); });
}

// Here `interval` names a period instead of holding a map: {"every": {"interval": "day", "count":
// 2}} gives Day and 2. `count` must be given, although the struct has a default for it.
Status readEvery(const json& body, NotificationSchedule& schedule) {
  std::string period;
  return all([&] { return readRequiredMember(body, "interval", period); },
             [&]() -> Status {
               auto parsed = parsePeriod(period);
               if (!parsed) return fail(parsed.error());
               schedule.every = *parsed;
               return {};
             },
             [&] { return readRequiredMember(body, "count", schedule.count); },
             [&] { return readMember(body, "allowWhileIdle", schedule.allowWhileIdle); });
}

}  // namespace

Result<NotificationSchedule> JsonDecoder<NotificationSchedule>::decode(const json& value) {
  if (!value.is_object())
    return fail(typeMismatch(value, "a schedule of the form at, interval or every"));
  // An empty object has to be turned away here, since begin() is dereferenced below.
  if (value.size() != 1)
    return fail("invalid schedule: expected exactly one member `at`, `interval` or `every`");
  // Named through the object's own iterator: both refer into `value`, which outlives them.
  const auto only = value.begin();
  const std::string& form = only.key();
  const json& body = only.value();
  // The readers fill only the fields of the chosen form and allowWhileIdle; the others keep their
  // defaults, so `kind` tells which ones carry meaning.
  NotificationSchedule schedule;
  Status read;
  if (form == "at") {
    schedule.kind = NotificationSchedule::Kind::At;
    if (!body.is_object()) return fail("`at`: " + typeMismatch(body, "a map"));
    read = readAt(body, schedule);
  } else if (form == "interval") {
    schedule.kind = NotificationSchedule::Kind::Interval;
    if (!body.is_object()) return fail("`interval`: " + typeMismatch(body, "a map"));
    read = readInterval(body, schedule);
  } else if (form == "every") {
    schedule.kind = NotificationSchedule::Kind::Every;
    if (!body.is_object()) return fail("`every`: " + typeMismatch(body, "a map"));
    read = readEvery(body, schedule);
  } else {
    return fail("unknown variant `" + form + "`, expected one of `at`, `interval`, `every`");
  }
  if (!read) return fail(read.error());
  return schedule;
}

Result<NotificationAttachment> JsonDecoder<NotificationAttachment>::decode(const json& value) {
  if (!value.is_object()) return fail(typeMismatch(value, "an attachment with `id` and `url`"));
  NotificationAttachment attachment;
  std::string urlText;
  Status read = all([&] { return readRequiredMember(value, "id", attachment.id); },
                    [&] { return readRequiredMember(value, "url", urlText); });
  if (!read) return fail(read.error());
  // Parsed only after both texts were read, so a missing `id` is reported ahead of a malformed
  // URL.
  auto parsed = url::Url::parse(urlText);
  if (!parsed) return fail("`url`: invalid URL \"" + urlText + "\": " + parsed.error());
  attachment.url = std::move(parsed).value();
  return attachment;
}

// Members that no step names are not looked at and cause no error. The order of the steps decides
// which of several mistakes is reported.
Result<NotificationOptions> JsonDecoder<NotificationOptions>::decode(const json& value) {
  if (!value.is_object()) return fail(typeMismatch(value, "a map of notification options"));
  NotificationOptions o;
  Status read = all([&] { return readMember(value, "id", o.id); },
                    [&]() -> Status {
                      // Absent means "draw one"; null is not a way of saying that.
                      auto id = value.find("id");
                      // readMember has already handled `id`, so a wrong type was reported there;
                      // this catches a null that it let through.
                      if (id != value.end() && id->is_null())
                        return fail("`id`: " + typeMismatch(*id, "a signed integer"));
                      return {};
                    },
                    [&] { return readMember(value, "channelId", o.channelId); },
                    [&] { return readMember(value, "title", o.title); },
                    [&] { return readMember(value, "body", o.body); },
                    [&] { return readMember(value, "schedule", o.schedule); },
                    [&] { return readMember(value, "largeBody", o.largeBody); },
                    [&] { return readMember(value, "summary", o.summary); },
                    [&] { return readMember(value, "actionTypeId", o.actionTypeId); },
                    [&] { return readMember(value, "group", o.group); },
                    [&] { return readMember(value, "groupSummary", o.groupSummary); },
                    [&] { return readMember(value, "sound", o.sound); },
                    [&] { return readMember(value, "inboxLines", o.inboxLines); },
                    [&] { return readMember(value, "icon", o.icon); },
                    [&] { return readMember(value, "largeIcon", o.largeIcon); },
                    [&] { return readMember(value, "iconColor", o.iconColor); },
                    [&] { return readMember(value, "attachments", o.attachments); },
                    [&]() -> Status {
                      auto extra = value.find("extra");
                      if (extra == value.end()) return {};
                      // Null is refused too, so o.extra is an object on success: the default {} or
                      // a copy of the given map.
                      if (!extra->is_object())
                        return fail("`extra`: " + typeMismatch(*extra, "a map"));
                      o.extra = *extra;
                      return {};
                    },
                    [&] { return readMember(value, "ongoing", o.ongoing); },
                    [&] { return readMember(value, "autoCancel", o.autoCancel); },
                    [&] { return readMember(value, "silent", o.silent); });
  if (!read) return fail(read.error());
  return o;
}

}  // namespace dovra
