#pragma once
// Items handed from one producing thread to one consuming thread, at most `capacity` waiting: the
// producer waits for room, the consumer for an item. The producer ends with finish() or fail();
// the consumer can stop() it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

namespace core {

template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}

    // Waits for room; false once stopped.
    bool push(T item)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || items_.size() < capacity_; });
        if (stopped_)
            return false;
        items_.push_back(std::move(item));
        changed_.notify_all();
        return true;
    }
    void finish() { end(nullptr); }
    void fail(std::exception_ptr error) { end(std::move(error)); }
    void stop()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

    // The next item; nothing once the producer has finished and every item has been taken.
    // Rethrows what the producer failed with, at once.
    std::optional<T> pop() { return take(std::nullopt); }
    // The same, waiting at most `timeout`: nothing also when no item came in that time.
    std::optional<T> pop(std::chrono::milliseconds timeout) { return take(timeout); }
    // True when the producer has finished and every item has been taken.
    bool finished()
    {
        std::lock_guard lock(mutex_);
        return done_ && items_.empty();
    }

private:
    void end(std::exception_ptr error)
    {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
        done_ = true;
        changed_.notify_all();
    }

    std::optional<T> take(std::optional<std::chrono::milliseconds> timeout)
    {
        std::unique_lock lock(mutex_);
        const auto ready = [&] { return done_ || !items_.empty(); };
        if (timeout)
            changed_.wait_for(lock, *timeout, ready);
        else
            changed_.wait(lock, ready);
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
        if (items_.empty())
            return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        changed_.notify_all();
        return item;
    }

    const size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
    std::exception_ptr error_;
    bool done_ = false;
    bool stopped_ = false;
};

} // namespace core
