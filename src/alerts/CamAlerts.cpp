#include "alerts/CamAlerts.h"

#include <QTimer>

#include "alerts/AlertFiles.h"
#include "feed/CamFeed.h"
#include "net/FetchError.h"

CamAlerts::CamAlerts(const QString& camName, const AlertSettings& settings, QObject* parent)
    : QObject(parent),
      m_name(camName),
      m_settings(settings),
      m_change(settings),
      m_down(settings.downMinutes),
      m_clock([] { return QDateTime::currentDateTime(); }),
      m_downTimer(new QTimer(this)) {
  m_downTimer->setSingleShot(true);
  connect(m_downTimer, &QTimer::timeout, this, &CamAlerts::checkDown);
}

void CamAlerts::setSettings(const AlertSettings& settings) {
  // The file may have been drawn anew even when the setting stayed on.
  const bool maskChanged = settings.useMask || m_settings.useMask;
  m_settings = settings;
  m_change.setSettings(settings);
  m_down.setDownMinutes(settings.downMinutes);
  if (maskChanged) loadMask();
  armDownTimer();
}

void CamAlerts::watch(const CamFeed* feed) {
  connect(feed, &CamFeed::picture, this, qOverload<const FeedPicture&>(&CamAlerts::take));
  connect(feed, &CamFeed::failed, this, qOverload<const FetchError&>(&CamAlerts::take));
}

void CamAlerts::take(const FeedPicture& p) {
  if (!p.sample) return;
  picture(p.encoded, p.key(), p.image);
}

void CamAlerts::take(const FetchError& e) { failed(fetchErrorText(e)); }

void CamAlerts::loadMask() {
  if (!m_settings.useMask) {
    m_change.setMask({});
    return;
  }
  const alertmask::Loaded loaded = alertmask::load(m_settings.urlField);
  m_change.setMask(loaded.mask);
  if (loaded.problem != alertmask::Loaded::Problem::None)
    Q_EMIT message(alertmask::problemText(m_name, loaded.problem));
}

Alert CamAlerts::make(Alert::Kind kind) const {
  Alert a;
  a.kind = kind;
  a.camName = m_name;
  a.urlField = m_settings.urlField;
  a.when = m_clock();
  return a;
}

void CamAlerts::picture(const QByteArray& encoded, const QString& pictureKey,
                        const QImage& decoded) {
  const QDateTime now = m_clock();
  m_downTimer->stop();
  if (m_down.picture(now) && m_settings.onDown) {
    Alert a = make(Alert::Kind::Back);
    a.picture = encoded;
    a.pictureKey = pictureKey;
    Q_EMIT alert(a);
  }
  if (const std::optional<double> score = m_change.picture(encoded, now, decoded)) {
    Alert a = make(Alert::Kind::Change);
    a.score = *score;
    a.picture = encoded;
    a.pictureKey = pictureKey;
    Q_EMIT alert(a);
  }
}

void CamAlerts::failed(const QString& error) {
  if (m_down.failed(m_clock(), error)) tellDown();
  armDownTimer();
}

void CamAlerts::checkDown() {
  if (m_down.check(m_clock())) tellDown();
}

void CamAlerts::tellDown() {
  if (!m_settings.onDown) return;
  Alert a = make(Alert::Kind::Down);
  a.since = m_down.failingSince();
  a.error = m_down.lastError();
  Q_EMIT alert(a);
}

// A cam whose fetches back off may not fail again for a while: the timer
// makes the alert come on time anyway.
void CamAlerts::armDownTimer() {
  const QDateTime due = m_down.downAt();
  if (!m_settings.onDown || !due.isValid()) {
    m_downTimer->stop();
    return;
  }
  m_downTimer->start(int(std::clamp<qint64>(m_clock().msecsTo(due), 0, 24LL * 3600 * 1000)));
}
