#include "record/RecordingService.h"

#include <QDateTime>

#include "feed/CamFeed.h"
#include "net/CamFetch.h"
#include "record/CamKey.h"

struct RecordingService::Cam {
  RecordList::Cam entry;
  std::unique_ptr<Recorder> recorder;
  std::unique_ptr<CamFeed> feed;
  QString lastModified;  // of the last picture, asked again with if-Modified-Since
};

RecordingService::RecordingService(QObject* parent) : QObject(parent) {}

RecordingService::~RecordingService() = default;

void RecordingService::apply(const RecordList& list) {
  const bool newRoot = !m_budget || m_budget->root() != list.root();
  m_list = list;
  if (newRoot) {
    m_cams.clear();
    m_budget = std::make_unique<RecordBudget>(list.root());
  }
  m_budget->setDefaultLimits({list.days, 0});
  m_budget->setTotalBytes(qint64(list.gigabytes * 1e9));
  m_budget->scan();
  m_budget->enforce(QDate::currentDate());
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
  const int period = entry.periodSeconds > 0 ? entry.periodSeconds : kDefaultFetchSeconds;
  cam->recorder->setPeriod(std::chrono::seconds(entry.periodSeconds));
  cam->feed = std::make_unique<CamFeed>();
  cam->feed->setUrlField(entry.urlField);
  cam->feed->setNewOnly(true);
  // Only the bytes are kept: decoding small is all the feed needs to do.
  cam->feed->setFit(QSize(32, 32));
  cam->feed->countdown().setPeriod(period);
  Cam* raw = cam.get();
  cam->feed->setLastModifiedLookup([raw](const QString&) { return raw->lastModified; });
  connect(cam->feed.get(), &CamFeed::picture, this, [raw, period](const FeedPicture& picture) {
    // A stream sends many frames a second: one per period is kept.
    if (picture.live && raw->entry.periodSeconds == 0)
      raw->recorder->setPeriod(std::chrono::seconds(period));
    const QDateTime when =
        picture.arrived.isValid() ? picture.arrived.toLocalTime() : QDateTime::currentDateTime();
    raw->lastModified = picture.lastModified;
    raw->recorder->picture(picture.encoded, when);
  });
  connect(cam->feed.get(), &CamFeed::unchanged, this, [raw] { raw->recorder->notNew(); });
  // A login the recorder cannot answer: it is not asked for here.
  connect(&cam->feed->fetch(), &CamFetch::loginNeeded, &cam->feed->fetch(), &CamFetch::cancelLogin,
          Qt::QueuedConnection);
  const QString url = entry.urlField;
  connect(cam->recorder.get(), &Recorder::stateChanged, this, [this, url] { Q_EMIT changed(url); });
  m_cams.insert(url, cam);
  cam->feed->start();
  cam->feed->refreshNow();
  Q_EMIT changed(url);
}

bool RecordingService::isRecording(const QString& urlField) const {
  return m_cams.contains(urlField);
}

void RecordingService::setRecording(const QString& name, const QString& urlField, bool on) {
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
