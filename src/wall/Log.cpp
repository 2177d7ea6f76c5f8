/*
 * Defines the logging category declared in the header, once for the program.
 */
#include "wall/Log.h"

Q_LOGGING_CATEGORY(lcWall, "ovisto.wall")
