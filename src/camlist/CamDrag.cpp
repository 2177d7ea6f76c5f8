/*
 * Packs a list of cams into a byte stream for dragging, as a marker, a count and then the pairs,
 * and unpacks it again.
 */
#include "camlist/CamDrag.h"

#include <QDataStream>
#include <QIODevice>

namespace camdrag {

namespace {
constexpr quint32 kMagic = 0x4f564331;  // "OVC1"
constexpr quint32 kMaxCams = 100000;
}  // namespace

QByteArray encode(const Cams& cams) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << kMagic << quint32(cams.size());
  for (const auto& [name, url] : cams) out << name << url;
  return bytes;
}

Cams decode(const QByteArray& bytes) {
  QDataStream in(bytes);
  quint32 magic = 0, count = 0;
  in >> magic >> count;
  if (in.status() != QDataStream::Ok || magic != kMagic || count > kMaxCams) return {};
  Cams cams;
  for (quint32 i = 0; i < count; ++i) {
    QString name, url;
    in >> name >> url;
    // A stream cut short drops the pairs already read too, so the result is whole or empty.
    if (in.status() != QDataStream::Ok) return {};
    cams.append({name, url});
  }
  return cams;
}

}  // namespace camdrag
