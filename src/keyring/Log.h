#pragma once

#include <QLoggingCategory>

// Messages from src/keyring: "ovisto.keyring" (QT_LOGGING_RULES="ovisto.keyring.debug=true" adds
// its debug lines).
Q_DECLARE_LOGGING_CATEGORY(lcKeyring)
