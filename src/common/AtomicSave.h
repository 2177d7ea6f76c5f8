#pragma once

#include <QByteArrayView>
#include <QString>
#include <chrono>

// Every file the program writes goes through here, so that a file is written
// whole or not at all. The bytes go to a temporary file beside the target
// (see isTemporaryName); every write, the sync to disk and the close are
// checked, and only then is the temporary renamed over the target. On any
// failure the temporary is removed and the target keeps its old bytes.
namespace atomicsave {

struct Result {
  // The system's reason ("No space left on device"); empty when saved.
  QString error;
  // The errno behind error (ENOSPC, EACCES, ...); 0 when saved.
  int code = 0;
  bool ok() const { return error.isEmpty(); }
  explicit operator bool() const { return ok(); }
};

// Replaces the file at path by bytes. A symbolic link is followed, so the
// file it points to is replaced and the link stays; a new file gets the old
// file's permissions.
Result save(const QString& path, QByteArrayView bytes);

// Removes the file; one that is not there counts as removed.
Result remove(const QString& path);

// "Could not save /path/list.dat: No space left on device."
QString failureText(const QString& path, const Result& result);

// The reason given when a picture to be saved cannot be encoded at all.
QString pictureNotEncoded();

// Temporary files of ours: "<name>.ovisto-save-" and six letters or digits.
bool isTemporaryName(const QString& fileName);

// Removes the temporary files of ours in folder that were last changed at
// least minAge ago (a save still running elsewhere stays). Returns how many.
int removeLeftOvers(const QString& folder, std::chrono::seconds minAge = std::chrono::seconds(60));

// A seam for tests: sees each step of every save in the process and may make
// it fail as the system would.
class StepHook {
 public:
  enum class Step { Create, Write, Sync, Close, Rename };
  virtual ~StepHook() = default;
  // An errno value (ENOSPC, EIO, ...) to fail the step with, or 0 to run it.
  // Called on the thread that saves.
  virtual int before(Step step, const QString& target) = 0;
};

// Takes no ownership; nullptr removes the hook.
void setStepHook(StepHook* hook);

}  // namespace atomicsave
