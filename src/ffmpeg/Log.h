#pragma once

#include <QLoggingCategory>

// Messages from src/ffmpeg: "ovisto.ffmpeg", loading FFmpeg's libraries on first use
// (QT_LOGGING_RULES="ovisto.ffmpeg.debug=true" adds a line for each library loaded).
Q_DECLARE_LOGGING_CATEGORY(lcFfmpeg)
