#pragma once

#include <QString>
#include <atomic>
#include <functional>

#include "record/Timelapse.h"

// Encodes pictures into a video or an animated GIF with FFmpeg's libraries
// and giflib. The first readable picture sets the size; others are scaled
// and letterboxed to it. Damaged pictures are skipped and counted. The file
// appears under its name only once it is complete.
namespace timelapse {

// Called after each frame, on the exporting thread.
using ProgressFn = std::function<void(int done, int total)>;

Result exportFrames(const QList<Picture>& frames, const QString& out, const Options& options,
                    const ProgressFn& progress = {}, const std::atomic<bool>* cancel = nullptr);

// collect(), frames() and exportFrames() in one; skipped counts both the
// files left out by name and the pictures that could not be read.
Result exportFolder(const QString& folder, const QString& out, const Options& options,
                    const ProgressFn& progress = {}, const std::atomic<bool>* cancel = nullptr);

}  // namespace timelapse
