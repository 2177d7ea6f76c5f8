#pragma once

#include <QLoggingCategory>

// Messages from src/viewer: "ovisto.viewer" (QT_LOGGING_RULES="ovisto.viewer.debug=true" adds its
// debug lines).
Q_DECLARE_LOGGING_CATEGORY(lcViewer)
