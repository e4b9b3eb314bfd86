// The service's own words, stated once: the event names of the devices' reports and of the task
// rules, and the statuses of a prize exchange as the records and the console show them (the stored
// values: changing one changes what old records mean).
#pragma once

namespace service {

inline constexpr int kEventCount = 7;
// In the order of the devices' event counters: small three, small four, big three, big four, small
// train, big train, cat.
inline constexpr const char* kEventNames[kEventCount] = {"xiaosanyuan", "xiaosixi", "dasanyuan", "dasixi",
                                                         "kaihuoche",   "dahuoche", "xiaomao"};

inline constexpr const char* kWaitingToBeSent = "待发货";
inline constexpr const char* kShippedStatus = "已发货";
inline constexpr const char* kRefundedStatus = "已退款";

}  // namespace service
