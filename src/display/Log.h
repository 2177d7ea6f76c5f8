#pragma once

#include <QLoggingCategory>

// Messages from src/display: "ovisto.display" (QT_LOGGING_RULES="ovisto.display.debug=true" adds
// its debug lines).
Q_DECLARE_LOGGING_CATEGORY(lcDisplay)
