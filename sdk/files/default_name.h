// The default name of an export file: "motion" followed by the local year, month, day, hour,
// minute and second, each in decimal without leading zeros (5 March 2024, 09:07:02 gives
// "motion202435972").
#pragma once

#include <ctime>
#include <string>

namespace kinolyt {

std::string makeDefaultName();
// The name for a given local time.
std::string defaultNameAt(const std::tm& local);

}  // namespace kinolyt
