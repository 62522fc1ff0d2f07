// Counts events per key in a sliding window, in memory.
#pragma once

#include "http.h"

#include <deque>
#include <map>
#include <mutex>

namespace lumbrel {

class RateLimiter {
public:
    RateLimiter(size_t limit, int64_t windowSeconds) : limit_(limit), window_(windowSeconds) {}

    // Records one event; false when the key is already at its limit.
    bool allow(const std::string &key)
    {
        std::lock_guard lk(mu_);
        auto &q = prune(key);
        if (q.size() >= limit_)
            return false;
        q.push_back(nowUnix());
        return true;
    }
    bool blocked(const std::string &key)
    {
        std::lock_guard lk(mu_);
        return prune(key).size() >= limit_;
    }
    void record(const std::string &key)
    {
        std::lock_guard lk(mu_);
        prune(key).push_back(nowUnix());
    }

private:
    std::deque<int64_t> &prune(const std::string &key)
    {
        const int64_t now = nowUnix();
        if (hits_.size() > 100000)
            hits_.clear(); // bounded memory under a flood of distinct keys
        auto &q = hits_[key];
        while (!q.empty() && q.front() <= now - window_)
            q.pop_front();
        return q;
    }

    std::mutex mu_;
    size_t limit_;
    int64_t window_;
    std::map<std::string, std::deque<int64_t>> hits_;
};

} // namespace lumbrel
