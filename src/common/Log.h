#pragma once

#include <QLoggingCategory>

// Messages from src/common: "ovisto.common" (QT_LOGGING_RULES="ovisto.common.debug=true" adds its
// debug lines).
Q_DECLARE_LOGGING_CATEGORY(lcCommon)
