#include "record/RecordingService.h"

#include <QDateTime>

#include "net/CamFetch.h"
#include "record/CamKey.h"

struct RecordingService::Cam {
  RecordList::Cam entry;
  std::unique_ptr<Recorder> recorder;
  std::unique_ptr<CamFetch> fetch;
  QTimer timer;
  QString lastModified;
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
  cam->recorder->setPeriod(std::chrono::seconds(entry.periodSeconds));
  cam->fetch = std::make_unique<CamFetch>();
  Cam* raw = cam.get();
  connect(cam->fetch.get(), &CamFetch::picture, this,
          [raw](const QByteArray& bytes, const QString&, const QString&, const QString& modified) {
            raw->lastModified = modified;
            raw->recorder->picture(bytes, QDateTime::currentDateTime());
          });
  connect(cam->fetch.get(), &CamFetch::notModified, this, [raw] { raw->recorder->notNew(); });
  // A login the recorder cannot answer: it is not asked for again here.
  connect(cam->fetch.get(), &CamFetch::loginNeeded, cam->fetch.get(), &CamFetch::cancelLogin,
          Qt::QueuedConnection);
  const QString url = entry.urlField;
  connect(cam->recorder.get(), &Recorder::stateChanged, this, [this, url] { Q_EMIT changed(url); });
  cam->timer.setInterval(1000 *
                         (entry.periodSeconds > 0 ? entry.periodSeconds : kDefaultFetchSeconds));
  connect(&cam->timer, &QTimer::timeout, this, [this, raw] { fetch(raw); });
  m_cams.insert(url, cam);
  cam->timer.start();
  fetch(raw);
  Q_EMIT changed(url);
}

void RecordingService::fetch(Cam* cam) {
  if (cam->fetch->isRunning()) return;
  CamFetch::Request request;
  request.urlField = cam->entry.urlField;
  request.lastModified = cam->lastModified;
  cam->fetch->start(request);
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
