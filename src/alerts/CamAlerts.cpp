/*
 * Turns one cam's pictures and failed fetches into change, down and back alerts. A picture goes to
 * the down watch at once, then to the change watch, either directly or after a pool thread has
 * made a grey frame from its bytes. A failure goes to the down watch and sets a timer, so a down
 * alert can also come between fetches. The pool job gets only the bytes and hands back a frame,
 * leaving the members to the object's own thread.
 */
#include "alerts/CamAlerts.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "alerts/AlertFiles.h"
#include "feed/CamFeed.h"
#include "feed/DecoderPool.h"
#include "net/FetchError.h"

CamAlerts::CamAlerts(const QString& camName, const AlertSettings& settings, QObject* parent)
    : QObject(parent),
      m_name(camName),
      m_settings(settings),
      m_change(settings),
      m_down(settings.downMinutes),
      m_clock([] { return QDateTime::currentDateTime(); }),
      m_downTimer(new QTimer(this)) {
  // The mask is not loaded here: a message sent from the constructor would reach no one, as
  // nothing can be connected yet.
  m_downTimer->setSingleShot(true);
  connect(m_downTimer, &QTimer::timeout, this, &CamAlerts::checkDown);
  connect(&m_reduction, &QFutureWatcherBase::finished, this, &CamAlerts::onReduced);
}

void CamAlerts::setSettings(const AlertSettings& settings) {
  // The file may have been drawn anew even when the setting stayed on.
  const bool maskChanged = settings.useMask || m_settings.useMask;
  // maskChanged had to be worked out before this line, while the old settings were still there.
  // Turning the mask off also needs loadMask, which then clears it.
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
  // Such a picture is dropped whole; the down watch does not hear of it either.
  if (!p.sample) return;
  if (!m_change.readsBytes(p.image)) return picture(p.encoded, p.key(), p.image);
  // A view smaller than detection needs (a small wall tile): decoding the
  // bytes again would stall the user-interface thread on a large picture.
  const QDateTime now = m_clock();
  // Done before the reduction, so a back alert does not wait for the pool.
  arrived(p.encoded, p.key(), now);
  // Replaces a picture still waiting. If B and C come while A is being reduced, B is skipped and C
  // goes next.
  m_waiting = Reduction{p.encoded, p.key(), now};
  if (!m_reduction.isRunning()) reduceNext();
}

void CamAlerts::reduceNext() {
  if (!m_waiting) return;
  m_reducing = std::move(*m_waiting);
  m_waiting.reset();
  // The job holds its own QByteArray, so m_reducing can change without disturbing it.
  m_reduction.setFuture(QtConcurrent::run(
      &decoderpool::shared(), [bytes = m_reducing.encoded] { return GreyFrame::fromJpeg(bytes); }));
}

void CamAlerts::onReduced() {
  // Only one job runs at a time, so the result belongs to the picture in m_reducing.
  const Reduction done = std::exchange(m_reducing, {});
  tellChange(m_change.judge(m_reduction.result(), done.at), done.encoded, done.pictureKey, done.at);
  reduceNext();
}

void CamAlerts::take(const FetchError& e) { failed(fetchErrorText(e)); }

void CamAlerts::loadMask() {
  if (!m_settings.useMask) {
    m_change.setMask({});
    return;
  }
  const alertmask::Loaded loaded = alertmask::load(m_settings.urlField);
  // After a failed load this is a null image, which lifts any earlier mask, as the message says.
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
  arrived(encoded, pictureKey, now);
  tellChange(m_change.picture(encoded, now, decoded), encoded, pictureKey, now);
}

void CamAlerts::arrived(const QByteArray& encoded, const QString& pictureKey, const QDateTime& at) {
  m_downTimer->stop();
  // The watch must hear of the picture even with down alerts off, so its call stands first in the
  // condition.
  if (m_down.picture(at) && m_settings.onDown) {
    Alert a = make(Alert::Kind::Back);
    a.picture = encoded;
    a.pictureKey = pictureKey;
    Q_EMIT alert(a);
  }
}

void CamAlerts::tellChange(std::optional<double> score, const QByteArray& encoded,
                           const QString& pictureKey, const QDateTime& at) {
  if (!score) return;
  Alert a = make(Alert::Kind::Change);
  a.when = at;  // the picture's time, also when its frame was made later
  a.score = *score;
  a.picture = encoded;
  a.pictureKey = pictureKey;
  Q_EMIT alert(a);
}

void CamAlerts::failed(const QString& error) {
  if (m_down.failed(m_clock(), error)) tellDown();
  armDownTimer();
}

void CamAlerts::checkDown() {
  if (m_down.check(m_clock())) tellDown();
}

void CamAlerts::tellDown() {
  // Tested here, after the watch has been updated, so it keeps track of failures while the alerts
  // are off.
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
  // A due time already past gives 0 and fires on the next pass of the event loop; 5 minutes ahead
  // gives 300,000 ms. The upper limit of 86,400,000 keeps the value within an int. Starting a
  // running timer restarts it, so there is one deadline at a time.
  m_downTimer->start(int(std::clamp<qint64>(m_clock().msecsTo(due), 0, 24LL * 3600 * 1000)));
}
