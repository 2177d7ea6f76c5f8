/*
 * Defines the ovisto.ffmpeg category, with debug messages off by default.
 */
#include "ffmpeg/Log.h"

Q_LOGGING_CATEGORY(lcFfmpeg, "ovisto.ffmpeg", QtInfoMsg)
