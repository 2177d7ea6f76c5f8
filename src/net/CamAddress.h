#pragma once

// The earlier name of CamUrl, kept so code written against it still builds.
#include "net/CamUrl.h"

using CamAddress = CamUrl;
namespace camaddress = camurl;
