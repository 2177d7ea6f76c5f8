/*
 * Runs one recorder per cam of the record list and decides whether its pictures come from a feed
 * of its own or from a shared one that watches the same URL field. apply() sets up the budget,
 * drops the cams gone from the list and hands new ones to startCam(), which wires a feed through
 * take() to the recorder. bind() picks the source of one cam, and rebind() repeats that for the
 * rest whenever a shared feed signals a change. The recorders hold the budget by raw pointer, so
 * it has to outlive them.
 */
#include "record/RecordingService.h"

#include <QDateTime>

#include "feed/CamFeed.h"
#include "net/CamFetch.h"
#include "record/CamKey.h"

// Members are destroyed in reverse order, so the feed, whose signals reach the recorder, goes
// before it. Keep feed declared after recorder.
struct RecordingService::Cam {
  RecordList::Cam entry;
  std::unique_ptr<Recorder> recorder;
  std::unique_ptr<CamFeed> feed;
  const CamFeed* borrowed = nullptr;  // the shared feed taken from, if any
  QString lastModified;               // of the last picture, asked again with if-Modified-Since
};

RecordingService::RecordingService(QObject* parent) : QObject(parent) {}

RecordingService::~RecordingService() = default;

void RecordingService::apply(const RecordList& list) {
  const bool newRoot = !m_budget || m_budget->root() != list.root();
  m_list = list;
  if (newRoot) {
    // The recorders point to the old budget, so they must be gone before it is replaced. With the
    // hash empty, the last loop starts every listed cam under the new root.
    m_cams.clear();
    m_budget = std::make_unique<RecordBudget>(list.root());
  }
  m_budget->setDefaultLimits({list.days, 0});
  // Decimal gigabytes: 2.5 gives 2,500,000,000 bytes.
  m_budget->setTotalBytes(qint64(list.gigabytes * 1e9));
  m_budget->scan();
  m_budget->enforce(QDate::currentDate());
  // keys() returns a copy, so removing from the hash inside the loop is allowed.
  for (const QString& url : m_cams.keys())
    if (list.indexOf(url) < 0) {
      m_cams.remove(url);
      Q_EMIT changed(url);
    }
  for (const RecordList::Cam& cam : list.cams)
    if (!m_cams.contains(cam.urlField)) startCam(cam);
}

void RecordingService::startCam(const RecordList::Cam& entry) {
  auto cam = std::make_shared<Cam>();
  cam->entry = entry;
  cam->recorder = std::make_unique<Recorder>(
      m_budget->root() + u'/' + camkey::make(entry.name, entry.urlField), m_budget.get());
  // Zero means two things: the feed still needs an interval and gets 5 s, while the recorder's own
  // period stays 0 and keeps each picture that differs from the last.
  const int period = entry.periodSeconds > 0 ? entry.periodSeconds : kDefaultFetchSeconds;
  cam->recorder->setPeriod(std::chrono::seconds(entry.periodSeconds));
  // The write and its sync stay off the user-interface thread.
  cam->recorder->setBackground(true);
  cam->feed = std::make_unique<CamFeed>();
  cam->feed->setUrlField(entry.urlField);
  cam->feed->setNewOnly(true);
  // Only the bytes are kept: decoding small is all the feed needs to do.
  cam->feed->setFit(QSize(32, 32));
  cam->feed->countdown().setPeriod(period);
  // The slots hold a plain pointer: a shared_ptr kept by the feed's own connections would make the
  // cam own itself and never be freed.
  Cam* raw = cam.get();
  cam->feed->setLastModifiedLookup([raw](const QString&) { return raw->lastModified; });
  connect(cam->feed.get(), &CamFeed::picture, this, [this, raw](const FeedPicture& picture) {
    // A picture held back for its period is asked for in full again.
    if (take(*raw, picture)) raw->lastModified = picture.lastModified;
  });
  connect(cam->feed.get(), &CamFeed::unchanged, this, [raw] { raw->recorder->notNew(); });
  // A login the recorder cannot answer: it is not asked for here.
  connect(&cam->feed->fetch(), &CamFetch::loginNeeded, &cam->feed->fetch(), &CamFetch::cancelLogin,
          Qt::QueuedConnection);
  const QString url = entry.urlField;
  connect(cam->recorder.get(), &Recorder::stateChanged, this, [this, url] { Q_EMIT changed(url); });
  m_cams.insert(url, cam);
  bind(*cam);
  // bind() does nothing for a new cam that finds no shared feed, since borrowed was null already,
  // so its own feed gets its first start here.
  if (!cam->borrowed) {
    cam->feed->start();
    cam->feed->refreshNow();
  }
  Q_EMIT changed(url);
}

bool RecordingService::take(Cam& cam, const FeedPicture& picture) {
  // A stream sends many frames a second: one per period is kept.
  if (picture.live && cam.entry.periodSeconds == 0)
    cam.recorder->setPeriod(std::chrono::seconds(kDefaultFetchSeconds));
  const QDateTime when =
      picture.arrived.isValid() ? picture.arrived.toLocalTime() : QDateTime::currentDateTime();
  // With a 5 s period the recorder allows 250 ms of slack, so after a kept frame it holds back
  // those that come less than 4750 ms later.
  return cam.recorder->picture(picture.encoded, when);
}

void RecordingService::share(const CamFeed* feed) {
  if (!feed || m_shared.contains(feed)) return;
  m_shared.append(feed);
  // The feed tells of another cam or of watching no more by its next fetch or state.
  connect(feed, &CamFeed::fetchStarting, this, &RecordingService::rebind);
  connect(feed, &CamFeed::stateChanged, this, &RecordingService::rebind);
  // A feed can move to another cam, so being bound to it is not enough: the picture's source must
  // also name this cam, or it would land in the wrong folder.
  connect(feed, &CamFeed::picture, this, [this, feed](const FeedPicture& picture) {
    for (const auto& cam : std::as_const(m_cams))
      if (cam->borrowed == feed && picture.source == cam->entry.urlField) take(*cam, picture);
  });
  connect(feed, &CamFeed::unchanged, this, [this, feed] {
    for (const auto& cam : std::as_const(m_cams))
      if (cam->borrowed == feed) cam->recorder->notNew();
  });
  connect(feed, &QObject::destroyed, this, [this, feed] {
    // Its cams are bound anew; their pointer to it is only compared, never used.
    m_shared.removeIf([feed](const QPointer<const CamFeed>& f) { return !f || f == feed; });
    rebind();
  });
  rebind();
}

void RecordingService::rebind() {
  for (const auto& cam : std::as_const(m_cams)) bind(*cam);
}

void RecordingService::bind(Cam& cam) {
  const CamFeed* from = nullptr;
  for (const QPointer<const CamFeed>& f : std::as_const(m_shared))
    if (f && f->watching() && f->urlField() == cam.entry.urlField) {
      from = f;
      break;
    }
  // rebind() runs at every fetch of a shared feed, so an unchanged source must end here; otherwise
  // the cam's own feed would be stopped or restarted each time.
  if (from == cam.borrowed) return;
  const bool wasBorrowing = cam.borrowed != nullptr;
  cam.borrowed = from;
  if (from) {
    cam.feed->stop();
  } else if (wasBorrowing) {
    cam.feed->start();
    cam.feed->refreshNow();
  }
}

const CamFeed* RecordingService::source(const QString& urlField) const {
  const auto it = m_cams.constFind(urlField);
  if (it == m_cams.cend()) return nullptr;
  return (*it)->borrowed ? (*it)->borrowed : (*it)->feed.get();
}

bool RecordingService::isRecording(const QString& urlField) const {
  return m_cams.contains(urlField);
}

void RecordingService::setRecording(const QString& name, const QString& urlField, bool on) {
  // Goes through apply() with a changed copy, so switching one cam also rescans and enforces the
  // budget, even when the list stays the same.
  RecordList list = m_list;
  const qsizetype at = list.indexOf(urlField);
  if (on && at < 0) list.cams.append({name, urlField, 0});
  if (!on && at >= 0) list.cams.removeAt(at);
  apply(list);
}

Recorder* RecordingService::recorder(const QString& urlField) const {
  const auto it = m_cams.constFind(urlField);
  return it == m_cams.cend() ? nullptr : (*it)->recorder.get();
}

Recorder::State RecordingService::state(const QString& urlField) const {
  const Recorder* r = recorder(urlField);
  return r ? r->state() : Recorder::State::Recording;
}

QString RecordingService::stateText(const QString& urlField) const {
  const Recorder* r = recorder(urlField);
  return r ? Recorder::stateText(r->state(), r->camFolder()) : QString();
}
