/*
 * Defines the ovisto.keyring category, where failed password reads and writes are logged.
 */
#include "keyring/Log.h"

Q_LOGGING_CATEGORY(lcKeyring, "ovisto.keyring")
