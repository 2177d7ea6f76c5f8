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
    QObject::connect(&watcher_, &QFutureWatcherBase::resultsReadyAt, &watcher_,
                     [this] { flush(); });
    QObject::connect(&watcher_, &QFutureWatcherBase::finished, &watcher_, [this] { flush(); });
  }
  ~OrderedMap() { cancel(); }
  OrderedMap(const OrderedMap&) = delete;
  OrderedMap& operator=(const OrderedMap&) = delete;

  template <typename List, typename Fn>
  void start(const List& items, Fn fn, ResultSink sink, std::function<void()> done) {
    cancel();
    ++generation_;
    sink_ = std::move(sink);
    done_ = std::move(done);
    total_ = items.size();
    next_ = 0;
    running_ = true;
    watcher_.setFuture(QtConcurrent::mapped(items, fn));
  }

  // Stops handing out results and waits for the frames being worked on.
  void cancel() {
    if (!running_) return;
    running_ = false;
    ++generation_;
    QFuture<T> future = watcher_.future();
    future.cancel();
    future.waitForFinished();
    watcher_.setFuture(QFuture<T>());
  }

  bool isRunning() const { return running_; }

 private:
  void flush() {
    const QFuture<T> future = watcher_.future();
    while (running_ && next_ < total_ && future.isResultReadyAt(int(next_))) {
      const qsizetype index = next_++;
      const quint64 generation = generation_;
      const bool more = sink_(index, future.resultAt(int(index)));
      if (generation != generation_) return;  // the sink cancelled or restarted us
      if (!more) {
        cancel();
        return;
      }
    }
    if (running_ && next_ == total_) {
      running_ = false;
      watcher_.setFuture(QFuture<T>());  // release the results
      if (done_) done_();
    }
  }

  QFutureWatcher<T> watcher_;
  ResultSink sink_;
  std::function<void()> done_;
  qsizetype total_ = 0;
  qsizetype next_ = 0;
  bool running_ = false;
  quint64 generation_ = 0;
};
