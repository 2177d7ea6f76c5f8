#pragma once

#include <QLoggingCategory>

// Messages from src/app: "ovisto.app" (QT_LOGGING_RULES="ovisto.app.debug=true" adds its debug
// lines).
Q_DECLARE_LOGGING_CATEGORY(lcApp)
