// What a page may put into a notification request. Only the title, the body and the sound
// reach the user; everything else is checked for its type and otherwise ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/json_decode.h"
#include "url/url.h"

namespace dovra {

struct NotificationAttachment {
  std::string id;
  url::Url url;
};

enum class RepeatPeriod { Year, Month, TwoWeeks, Week, Day, Hour, Minute, Second };

struct NotificationSchedule {
  enum class Kind { At, Interval, Every };
  struct Interval {
    std::optional<double> year, month, day, weekday, hour, minute, second;
  };
  Kind kind = Kind::At;
  std::string date;                        // At: ISO 8601 date and time
  bool repeating = false;                  // At
  Interval interval;                       // Interval
  RepeatPeriod every = RepeatPeriod::Day;  // Every
  double count = 1;                        // Every
  bool allowWhileIdle = false;
};

struct NotificationOptions {
  std::optional<int32_t> id;
  std::optional<std::string> channelId;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<NotificationSchedule> schedule;
  std::optional<std::string> largeBody;
  std::optional<std::string> summary;
  std::optional<std::string> actionTypeId;
  std::optional<std::string> group;
  bool groupSummary = false;
  std::optional<std::string> sound;
  std::vector<std::string> inboxLines;
  std::optional<std::string> icon;
  std::optional<std::string> largeIcon;
  std::optional<std::string> iconColor;
  std::vector<NotificationAttachment> attachments;
  nlohmann::json extra = nlohmann::json::object();
  bool ongoing = false;
  bool autoCancel = false;
  bool silent = false;
};

template <>
struct JsonDecoder<NotificationOptions> {
  static Result<NotificationOptions> decode(const nlohmann::json& value);
};

template <>
struct JsonDecoder<NotificationSchedule> {
  static Result<NotificationSchedule> decode(const nlohmann::json& value);
};

template <>
struct JsonDecoder<NotificationAttachment> {
  static Result<NotificationAttachment> decode(const nlohmann::json& value);
};

}  // namespace dovra
