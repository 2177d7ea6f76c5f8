#pragma once

#include <QLoggingCategory>

// Messages from src/ffmpeg: "ovisto.ffmpeg" (loading FFmpeg's libraries on first use).
Q_DECLARE_LOGGING_CATEGORY(lcFfmpeg)
