/*
 * Defines the logging category that the header declares, exactly once.
 */
#include "net/Log.h"

Q_LOGGING_CATEGORY(lcNet, "ovisto.net")
