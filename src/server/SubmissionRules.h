#pragma once

#include <QString>

#include "server/CamRecord.h"

// The checks a submitted cam passes before anything else is done with it.
namespace submissionrules {

inline constexpr int kMaxField = 200;
inline constexpr int kMaxUrl = 2000;
inline constexpr int kPerHour = 10;

// Empty when the fields are acceptable, else a short reason for the sender.
QString refusal(const CamRecord& cam);

}  // namespace submissionrules
