/*
 * Defines the logging category that the viewer's messages go through.
 */
#include "viewer/Log.h"

Q_LOGGING_CATEGORY(lcViewer, "ovisto.viewer")
