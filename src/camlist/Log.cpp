/*
 * Defines the logging category that the header declares for camlist messages.
 */
#include "camlist/Log.h"

Q_LOGGING_CATEGORY(lcCamlist, "ovisto.camlist")
