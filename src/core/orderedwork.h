#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// Work done on several threads whose results are taken in the order the work
// was given: the producer hands items over one by one and takes the results
// back oldest first, so what it writes keeps the input's order whatever
// finishes first. At most `window` items are between being handed over and
// being taken back, which bounds the memory of a stream of any length.
namespace rankora {

template <class Item, class Result>
class OrderedWork {
  public:
    using Work = std::function<Result(Item&&)>;

    // threads 0 or 1: the work runs on the producer's thread, in give().
    // window: at least 1 (more than threads keeps them busy while the oldest
    // item is still running).
    OrderedWork(int threads, std::size_t window, Work work)
        : work_(std::move(work)), window_(window < 1 ? 1 : window) {
        if (threads < 2) return;
        workers_.reserve(static_cast<std::size_t>(threads));
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { workerLoop(); });
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;
    // Items not begun are dropped; those running are finished first.
    ~OrderedWork() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        workCv_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

    // Whether give() would wait: `window` items are out already.
    bool full() const {
        const std::lock_guard lock(mutex_);
        return entries_.size() >= window_;
    }
    // Items given and not yet taken back.
    std::size_t pending() const {
        const std::lock_guard lock(mutex_);
        return entries_.size();
    }

    // Hands an item over. The caller takes results back before the window
    // is full (take() while full()); give() on a full window is a fault.
    void give(Item item) {
        if (workers_.empty()) {
            Entry e;
            run(e, std::move(item));
            const std::lock_guard lock(mutex_);
            entries_.push_back(std::move(e));
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            entries_.emplace_back();
            entries_.back().item = std::move(item);
        }
        workCv_.notify_one();
    }

    // The oldest result, waiting for it when `wait`; none when nothing is
    // out, or when it is not finished and `wait` is false. A work that threw
    // throws here, in its turn.
    std::optional<Result> take(bool wait = true) {
        std::unique_lock lock(mutex_);
        if (entries_.empty()) return std::nullopt;
        if (!entries_.front().finished) {
            if (!wait) return std::nullopt;
            doneCv_.wait(lock, [this] { return entries_.front().finished; });
        }
        Entry e = std::move(entries_.front());
        entries_.pop_front();
        ++taken_;
        lock.unlock();
        if (e.error) std::rethrow_exception(e.error);
        return std::move(e.result);
    }

  private:
    struct Entry {
        std::optional<Item> item;
        std::optional<Result> result;
        std::exception_ptr error;
        bool finished = false;
    };

    void run(Entry& e, Item&& item) {
        try {
            e.result.emplace(work_(std::move(item)));
        } catch (...) {
            e.error = std::current_exception();
        }
        e.finished = true;
    }

    void workerLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            workCv_.wait(lock, [this] { return stop_ || begun_ < taken_ + entries_.size(); });
            if (stop_) return;
            const std::size_t seq = begun_++;
            // A deque keeps its elements in place as the ends change, so the
            // entry stays valid unlocked; it is taken back only once finished.
            Entry& e = entries_[seq - taken_];
            Item item = std::move(*e.item);
            e.item.reset();
            lock.unlock();
            Entry done;
            run(done, std::move(item));
            lock.lock();
            e.result = std::move(done.result);
            e.error = done.error;
            e.finished = true;
            if (seq == taken_) doneCv_.notify_one();
        }
    }

    Work work_;
    std::size_t window_;
    mutable std::mutex mutex_;
    std::condition_variable workCv_;  // an item to begin, or stop
    std::condition_variable doneCv_;  // the oldest item finished
    std::deque<Entry> entries_;       // given and not taken back, oldest first
    std::size_t taken_ = 0;           // items taken back: the sequence of entries_.front()
    std::size_t begun_ = 0;           // items begun by a worker
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace rankora
