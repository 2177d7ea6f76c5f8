#pragma once

#include <QLoggingCategory>

// Messages from src/directory: "ovisto.directory" (QT_LOGGING_RULES="ovisto.directory.debug=true"
// adds its debug lines).
Q_DECLARE_LOGGING_CATEGORY(lcDirectory)
