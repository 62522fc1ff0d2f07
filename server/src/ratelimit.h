// Limits on how often and how many: events per key in a sliding window, and
// work that may run only so many at a time. Both live in memory.
#pragma once

#include "http.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace lumbrel {

class RateLimiter {
public:
    // Keys kept at most; memory stays bounded under a flood of distinct keys.
    static constexpr size_t kMaxKeys = 100000;

    RateLimiter(size_t limit, int64_t windowSeconds) : limit_(limit), window_(windowSeconds) {}

    // Records one event; false, recording nothing, when the key is at its limit.
    // Recording before the work it guards keeps parallel requests from all
    // slipping under the limit.
    bool allow(const std::string &key)
    {
        std::lock_guard lk(mu_);
        auto &q = touch(key);
        if (q.size() >= limit_)
            return false;
        q.push_back(nowUnix());
        return true;
    }
    // Takes back the event allow() recorded last, when it turned out not to count.
    void release(const std::string &key)
    {
        std::lock_guard lk(mu_);
        if (auto it = entries_.find(key); it != entries_.end() && !it->second.hits.empty())
            it->second.hits.pop_back();
    }
    // Drops every event of the key.
    void forget(const std::string &key)
    {
        std::lock_guard lk(mu_);
        if (auto it = entries_.find(key); it != entries_.end()) {
            order_.erase(it->second.place);
            entries_.erase(it);
        }
    }

private:
    struct Entry {
        std::deque<int64_t> hits;
        std::list<std::string>::iterator place; // in order_
    };

    // The key's events inside the window, marked as used last. A flood of
    // distinct keys pushes out the keys left alone longest, whose events are
    // the oldest, never the ones in play.
    std::deque<int64_t> &touch(const std::string &key)
    {
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            while (entries_.size() >= kMaxKeys && !order_.empty()) {
                entries_.erase(order_.front());
                order_.pop_front();
            }
            order_.push_back(key);
            it = entries_.emplace(key, Entry{{}, std::prev(order_.end())}).first;
        } else {
            order_.splice(order_.end(), order_, it->second.place);
        }
        auto &q = it->second.hits;
        const int64_t now = nowUnix();
        while (!q.empty() && q.front() <= now - window_)
            q.pop_front();
        return q;
    }

    std::mutex mu_;
    size_t limit_;
    int64_t window_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> order_; // least recently used first
};

// Lets at most `slots` holders in at once; the others wait a little, then give up.
class Gate {
public:
    explicit Gate(size_t slots) : slots_(std::max<size_t>(slots, 1)) {}

    class Pass {
    public:
        explicit Pass(Gate &g) : gate_(&g) {}
        Pass(Pass &&o) noexcept : gate_(std::exchange(o.gate_, nullptr)) {}
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;
        Pass &operator=(Pass &&) = delete;
        ~Pass()
        {
            if (gate_)
                gate_->leave();
        }

    private:
        Gate *gate_;
    };

    // A pass, or nothing when no slot came free within `patience`.
    std::optional<Pass> enter(std::chrono::milliseconds patience)
    {
        std::unique_lock lk(mu_);
        if (!freed_.wait_for(lk, patience, [this] { return inside_ < slots_; }))
            return std::nullopt;
        peak_ = std::max(peak_, ++inside_);
        return std::optional<Pass>(std::in_place, *this);
    }
    size_t slots() const { return slots_; }
    // The most holders ever inside at once.
    size_t peak() const
    {
        std::lock_guard lk(mu_);
        return peak_;
    }

private:
    void leave()
    {
        {
            std::lock_guard lk(mu_);
            --inside_;
        }
        freed_.notify_one();
    }

    const size_t slots_;
    mutable std::mutex mu_;
    std::condition_variable freed_;
    size_t inside_ = 0;
    size_t peak_ = 0;
};

} // namespace lumbrel
