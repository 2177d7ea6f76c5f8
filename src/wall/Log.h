#pragma once

#include <QLoggingCategory>

// Messages from src/wall: "ovisto.wall" (QT_LOGGING_RULES="ovisto.wall.debug=true" adds its debug
// lines).
Q_DECLARE_LOGGING_CATEGORY(lcWall)
