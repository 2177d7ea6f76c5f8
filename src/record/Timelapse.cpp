/*
 * Prepares a timelapse export: collect() gathers a folder's pictures within a time range, frames()
 * turns them into the sequence of frames for a speed and frame rate, formatFor() picks the output
 * format from the file name, and errorText() words the outcome. The functions share no state; the
 * list from collect() has the form frames() takes.
 */
#include "record/Timelapse.h"

#include <QDir>
#include <QFileInfo>

#include "record/RecordStore.h"

namespace timelapse {

std::optional<Format> formatFor(const QString& outPath) {
  // Only the last suffix counts, in any case: "day.1.MP4" is Mp4, while a name without a suffix
  // gives nullopt.
  const QString ext = QFileInfo(outPath).suffix().toLower();
  if (ext == QLatin1String("mp4")) return Format::Mp4;
  if (ext == QLatin1String("webm")) return Format::WebM;
  if (ext == QLatin1String("gif")) return Format::Gif;
  return std::nullopt;
}

namespace {

bool inRange(const QDateTime& time, const QDateTime& from, const QDateTime& to) {
  // An invalid bound leaves that side open; both bounds are inclusive.
  return (!from.isValid() || time >= from) && (!to.isValid() || time <= to);
}

bool isJpegName(const QString& name) {
  const QString ext = QFileInfo(name).suffix().toLower();
  return ext == QLatin1String("jpg") || ext == QLatin1String("jpeg");
}

}  // namespace

Pictures collect(const QString& folder, const QDateTime& from, const QDateTime& to) {
  Pictures out;
  const QList<QDate> days = recordstore::days(folder);
  // A folder with day folders is read as recordings only, and loose files beside them are ignored.
  // Any other folder is taken as a flat set of JPEGs, timed by their last modification.
  if (!days.isEmpty()) {
    for (QDate day : days) {
      // A coarse filter that spares reading far-off days. The day of slack on each side is for
      // bounds in another time zone, whose date can differ from the local one; inRange() decides
      // exactly.
      if (from.isValid() && day < from.date().addDays(-1)) continue;
      if (to.isValid() && day > to.date().addDays(1)) continue;
      int skipped = 0;
      for (const auto& p : recordstore::pictures(recordstore::dayFolder(folder, day), &skipped))
        if (inRange(p.time, from, to)) out.list.append({p.path, p.time, {}});
      out.skipped += skipped;
    }
    return out;
  }
  const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
  for (const QFileInfo& info : entries) {
    if (!isJpegName(info.fileName()) || info.size() == 0) {
      ++out.skipped;
      continue;
    }
    const QDateTime time = info.lastModified();
    if (inRange(time, from, to)) out.list.append({info.filePath(), time, {}});
  }
  return out;
}

QList<Picture> frames(const QList<Picture>& pictures, const Options& options) {
  if (options.speedUp <= 0 || pictures.isEmpty() || options.fps <= 0) return pictures;
  const QDateTime start = pictures.first().time;
  const qint64 spanMs = start.msecsTo(pictures.last().time);
  // Speed 60 at 30 fps gives 2000 ms of recording per frame. Pictures at 0, 5000 and 10,000 ms
  // then make 10,000 / 2000 + 1 = 6 frames, showing pictures 0, 0, 0, 1, 1, 2. The added one is
  // the frame at moment zero, so a single picture still gives a frame.
  const double msPerFrame = options.speedUp * 1000.0 / options.fps;
  const qint64 count = qint64(double(spanMs) / msPerFrame) + 1;
  QList<Picture> out;
  out.reserve(count);
  qsizetype at = 0;
  for (qint64 k = 0; k < count; ++k) {
    // Computed from k each time, so the rounding does not add up over a long export.
    const qint64 moment = qint64(double(k) * msPerFrame);
    while (at + 1 < pictures.size() && start.msecsTo(pictures[at + 1].time) <= moment) ++at;
    out.append(pictures[at]);
  }
  return out;
}

QString errorText(const Result& result, const QString& folder, const QString& out) {
  const QString in = QDir::toNativeSeparators(folder);
  const QString file = QDir::toNativeSeparators(out);
  // Carries its own colon, so a message without detail ends cleanly.
  const QString why = result.detail.isEmpty() ? QString() : QStringLiteral(": ") + result.detail;
  switch (result.error) {
    case Error::None:
      return {};
    case Error::NoPictures:
      return QStringLiteral("Nothing to export: %1 holds no pictures").arg(in);
    case Error::NothingReadable:
      return QStringLiteral("Nothing to export: no picture in %1 could be read").arg(in);
    case Error::UnknownExtension:
      return QStringLiteral("Cannot export to %1: use a name ending in .mp4, .webm or .gif")
          .arg(file);
    case Error::Unwritable:
      return QStringLiteral("Cannot write %1%2").arg(file, why);
    case Error::DiskFull:
      return QStringLiteral("Cannot write %1: disk full").arg(file);
    case Error::Encoder:
      return QStringLiteral("Could not encode %1%2").arg(file, why);
    case Error::Cancelled:
      return QStringLiteral("Export cancelled");
  }
  return {};
}

}  // namespace timelapse
