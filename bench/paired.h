// Two steps timed side by side in one benchmark: each round runs both, in
// turns as to which goes first, so that both meet the caches and a busy
// machine alike; the result is each one's median time (a step the system put
// aside now and then does not sway it). One untimed run of each goes first.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

struct PairedTimes
{
    double base; // seconds
    double subject;
};

inline double bench_Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The calling thread's processor time in seconds: for steps that do no
// waiting, it leaves out the time a busy machine gives to other programs.
inline double bench_ThreadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// base() and subject() each do their step once. With threadTime the steps
// are timed by the thread's processor time instead of the wall clock.
template <class Base, class Subject>
PairedTimes bench_Paired(benchmark::State& state, Base base, Subject subject, bool threadTime = false)
{
    auto timed = [threadTime](auto step) {
        if (threadTime) {
            const double t = bench_ThreadSeconds();
            step();
            return bench_ThreadSeconds() - t;
        }
        auto t = std::chrono::steady_clock::now();
        step();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    };
    base();
    subject();
    std::vector<double> baseTimes, subjectTimes;
    int round = 0;
    for (auto _ : state) {
        if (round++ % 2 == 0) {
            baseTimes.push_back(timed(base));
            subjectTimes.push_back(timed(subject));
        } else {
            subjectTimes.push_back(timed(subject));
            baseTimes.push_back(timed(base));
        }
    }
    return PairedTimes { bench_Median(baseTimes), bench_Median(subjectTimes) };
}

// The counters a paired benchmark reports: both medians in microseconds and
// name, the subject's median over the base's (1.0 = as fast).
inline void bench_Report(
    benchmark::State& state, const PairedTimes& t, const char* base, const char* subject, const char* name)
{
    state.counters[std::string(base) + "_us"] = t.base * 1e6;
    state.counters[std::string(subject) + "_us"] = t.subject * 1e6;
    state.counters[name] = t.base > 0 ? t.subject / t.base : 0;
}
