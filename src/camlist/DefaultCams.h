#pragma once

#include <vector>

#include "camlist/ListFile.h"

// The list a user starts with when there is none: eleven cams in "Cities",
// then one in "Sights".
const std::vector<listfile::Record>& defaultCams();
