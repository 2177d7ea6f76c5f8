#pragma once

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentMap>
#include <functional>

// Maps a function over a list on the thread pool and hands the results back
// on the owner's thread in list order: each one as soon as it and all before
// it are ready, so progress can be shown frame by frame while the event loop
// keeps running.
template <typename T>
class OrderedMap {
 public:
  // Return false to stop: the rest is cancelled and done is not called.
  using ResultSink = std::function<bool(qsizetype index, const T& result)>;

  OrderedMap() {
    QObject::connect(&m_watcher, &QFutureWatcherBase::resultsReadyAt, &m_watcher,
                     [this] { flush(); });
    QObject::connect(&m_watcher, &QFutureWatcherBase::finished, &m_watcher, [this] { flush(); });
  }
  ~OrderedMap() { cancel(); }
  OrderedMap(const OrderedMap&) = delete;
  OrderedMap& operator=(const OrderedMap&) = delete;

  template <typename List, typename Fn>
  void start(const List& items, Fn fn, ResultSink sink, std::function<void()> done) {
    cancel();
    ++m_generation;
    m_sink = std::move(sink);
    m_done = std::move(done);
    m_total = items.size();
    m_next = 0;
    m_running = true;
    m_watcher.setFuture(QtConcurrent::mapped(items, fn));
  }

  // Stops handing out results and waits for the frames being worked on.
  void cancel() {
    if (!m_running) return;
    m_running = false;
    ++m_generation;
    QFuture<T> future = m_watcher.future();
    future.cancel();
    future.waitForFinished();
    m_watcher.setFuture(QFuture<T>());
  }

  bool isRunning() const { return m_running; }

 private:
  void flush() {
    const QFuture<T> future = m_watcher.future();
    while (m_running && m_next < m_total && future.isResultReadyAt(int(m_next))) {
      const qsizetype index = m_next++;
      const quint64 generation = m_generation;
      const bool more = m_sink(index, future.resultAt(int(index)));
      if (generation != m_generation) return;  // the sink cancelled or restarted us
      if (!more) {
        cancel();
        return;
      }
    }
    if (m_running && m_next == m_total) {
      m_running = false;
      m_watcher.setFuture(QFuture<T>());  // release the results
      if (m_done) m_done();
    }
  }

  QFutureWatcher<T> m_watcher;
  ResultSink m_sink;
  std::function<void()> m_done;
  qsizetype m_total = 0;
  qsizetype m_next = 0;
  bool m_running = false;
  quint64 m_generation = 0;
};
