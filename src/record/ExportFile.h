#pragma once

#include <QString>

// The file an export writes before it has a name: an unnamed file in the
// target's folder (O_TMPFILE), which the system drops by itself when the
// program ends without finishing, even by kill -9. Where the file system
// has no unnamed files, a temporary of the save helper's form stands in.
// finish() gives it the target's name in one step.
class ExportFile {
 public:
  explicit ExportFile(QString target);
  ~ExportFile();
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  // errno, or 0 when the file is open.
  int open();
  // The path through which encoders open the file for writing (and reading back).
  QString writePath() const { return m_writePath; }
  // Syncs, names the file as the target (replacing an old one); errno or 0.
  int finish();

 private:
  QString m_target;
  QString m_writePath;
  QString m_named;  // the stand-in's path, while there is one
  int m_fd = -1;
};
