/*
 * Defines the logging category that messages from src/display are filed under.
 */
#include "display/Log.h"

Q_LOGGING_CATEGORY(lcDisplay, "ovisto.display")
