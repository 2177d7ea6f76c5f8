/*
 * Defines the logging category that messages from src/directory are filed under.
 */
#include "directory/Log.h"

Q_LOGGING_CATEGORY(lcDirectory, "ovisto.directory")
