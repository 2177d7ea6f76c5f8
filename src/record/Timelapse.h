#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// What a time-lapse export is made of and how, shared by the Recordings
// window, the command line and the benchmark.
namespace timelapse {

enum class Format { Mp4, WebM, Gif };

// By the output's extension (.mp4, .webm, .gif, in any case).
std::optional<Format> formatFor(const QString& outPath);

struct Options {
  int fps = 30;
  // Real seconds per second of video ("1 hour becomes 10 seconds": 360). Zero
  // makes each picture one frame.
  double speedUp = 0;
  bool timeStamp = false;  // burned into the bottom right corner
  QDateTime from;          // invalid: from the first picture
  QDateTime to;            // invalid: to the last picture
};

// A picture on disk, or one held in memory (the history, a movie file's
// frame): then bytes holds it and path is only its name in messages.
struct Picture {
  QString path;
  QDateTime time;
  QByteArray bytes;
};

struct Pictures {
  QList<Picture> list;  // in time (for plain folders, name) order
  int skipped = 0;      // zero-byte files and files that are not JPEGs by name
};

// A cam's recording folder (day folders of HHMMSS-mmm.jpg) or any folder of
// JPEGs, taken in name order with their files' times. Pictures outside
// [from, to] are left out.
Pictures collect(const QString& folder, const QDateTime& from = {}, const QDateTime& to = {});

// The pictures that become frames: all of them, or with a speed-up, for each
// frame the last picture taken at or before its moment.
QList<Picture> frames(const QList<Picture>& pictures, const Options& options);

enum class Error {
  None,
  NoPictures,        // the folder holds no picture to export
  NothingReadable,   // every picture was damaged
  UnknownExtension,  // the output's extension names no format we write
  Unwritable,        // the output cannot be created
  DiskFull,
  Encoder,  // the codec could not be set up or failed
  Cancelled,
};

struct Result {
  Result() = default;
  Result(Error kind, QString why = {}, int skippedPictures = 0)
      : error(kind), detail(std::move(why)), skipped(skippedPictures) {}
  Error error = Error::None;
  QString detail;  // the system's or codec's reason, when there is one
  int frames = 0;
  int skipped = 0;  // damaged pictures left out while encoding
  bool ok() const { return error == Error::None; }
};

// One line for the user: "Nothing to export: the folder holds no pictures".
QString errorText(const Result& result, const QString& folder, const QString& out);

}  // namespace timelapse
