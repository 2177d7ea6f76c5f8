#pragma once

#include <QLoggingCategory>

// Messages from src/net: "ovisto.net" (QT_LOGGING_RULES="ovisto.net.debug=true" adds its debug
// lines).
Q_DECLARE_LOGGING_CATEGORY(lcNet)
