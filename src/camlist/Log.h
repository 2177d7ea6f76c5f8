#pragma once

#include <QLoggingCategory>

// Messages from src/camlist: "ovisto.camlist" (QT_LOGGING_RULES="ovisto.camlist.debug=true" adds
// its debug lines).
Q_DECLARE_LOGGING_CATEGORY(lcCamlist)
