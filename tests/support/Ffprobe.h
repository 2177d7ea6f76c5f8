/*
 * Runs ffprobe on a file, waits for it to end and turns its key=value lines into a Probe for the
 * first video stream. A failed run comes back as a non-empty error with the other fields at their
 * defaults.
 */
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace ffprobe {

// What ffprobe (Debian's ffmpeg) reads from a file.
struct Probe {
  QString codec;
  int width = 0;
  int height = 0;
  int frames = 0;
  double duration = 0;
  QString error;
};

inline Probe probe(const QString& file) {
  QProcess process;
  // With -count_frames ffprobe reads the whole stream, so nb_read_frames is a real count and long
  // files take longer.
  process.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                 "stream=codec_name,width,height,nb_read_frames:format=duration", "-of",
                 "default=noprint_wrappers=1", file});
  Probe out;
  if (!process.waitForFinished(60000) || process.exitCode() != 0) {
    out.error = QString::fromLocal8Bit(process.readAllStandardError());
    if (out.error.isEmpty()) out.error = QStringLiteral("ffprobe did not run");
    return out;
  }
  for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
    // "width=640" splits into the key width and the value 640.
    const qsizetype eq = line.indexOf('=');
    const QByteArray key = line.left(eq), value = line.mid(eq + 1);
    if (key == "codec_name") out.codec = QString::fromLatin1(value);
    if (key == "width") out.width = value.toInt();
    if (key == "height") out.height = value.toInt();
    if (key == "nb_read_frames") out.frames = value.toInt();
    // Text that is no number, such as N/A, gives 0.
    if (key == "duration") out.duration = value.toDouble();
  }
  return out;
}

}  // namespace ffprobe
