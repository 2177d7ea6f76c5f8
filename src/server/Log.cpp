/*
 * Defines the lcServer logging category once, for every includer of Log.h.
 */
#include "server/Log.h"

Q_LOGGING_CATEGORY(lcServer, "ovisto.server")
