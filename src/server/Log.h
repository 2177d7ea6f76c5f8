#pragma once

#include <QLoggingCategory>

// Messages from src/server: "ovisto.server" (QT_LOGGING_RULES="ovisto.server.debug=true" adds its
// debug lines).
Q_DECLARE_LOGGING_CATEGORY(lcServer)
