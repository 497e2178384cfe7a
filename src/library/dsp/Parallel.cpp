#include "library/dsp/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <functional>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vemra::dsp {
namespace {

// Helper threads, started when a call first needs them and kept for the next ones. A thread's memory stays with
// the allocator's arena of that thread: threads started afresh for every call would leave arenas behind that a
// later call does not reuse, so a process that analysed a few responses would keep growing. Starting a thread
// costs, too. Calls are served one at a time.
class Pool {
public:
    ~Pool()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    void run(int tasks, int workers, const std::function<void(int task, int worker)>& task)
    {
        std::lock_guard serial(callMutex_);
        const int helpers = startHelpers(workers - 1);
        std::unique_lock lock(mutex_);
        task_ = &task;
        tasks_ = tasks;
        next_.store(0);
        wanted_ = helpers;
        busy_ = helpers;
        failure_ = nullptr;
        ++generation_;
        lock.unlock();
        wake_.notify_all();
        work(0);
        lock.lock();
        done_.wait(lock, [&] { return busy_ == 0; });
        task_ = nullptr;
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    // Makes sure `count` helpers exist; fewer when no more threads are to be had.
    int startHelpers(int count)
    {
        while (static_cast<int>(threads_.size()) < count) {
            try {
                const int index = static_cast<int>(threads_.size());
                threads_.emplace_back([this, index] { serve(index); });
            } catch (...) {
                break;
            }
        }
        return std::min(count, static_cast<int>(threads_.size()));
    }

    void serve(int index)
    {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && index < wanted_); });
            if (stopping_)
                return;
            seen = generation_;
            lock.unlock();
            work(index + 1);
            lock.lock();
            if (--busy_ == 0)
                done_.notify_one();
        }
    }

    void work(int worker)
    {
        for (int t = next_.fetch_add(1); t < tasks_; t = next_.fetch_add(1)) {
            try {
                (*task_)(t, worker);
            } catch (...) {
                std::lock_guard lock(failureMutex_);
                if (!failure_)
                    failure_ = std::current_exception();
            }
        }
    }

    std::mutex callMutex_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(int, int)>* task_ = nullptr;
    int tasks_ = 0;
    std::atomic<int> next_{0};
    int wanted_ = 0, busy_ = 0;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

Pool& pool()
{
    static Pool p;
    return p;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cores the affinity of the calling thread allows; 0 when it cannot be asked.
int affinityCores()
{
    // Sets for machines with more cores than cpu_set_t holds are grown until the kernel's mask fits.
    for (int cores = CPU_SETSIZE; cores <= (1 << 16); cores *= 2) {
        cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cores));
        if (!set)
            return 0;
        const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cores));
        CPU_ZERO_S(size, set);
        const bool known = sched_getaffinity(0, size, set) == 0;
        const int count = known ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (known || errno != EINVAL)
            return count;
    }
    return 0;
}

} // namespace

int cpuQuotaCores(std::string_view membership, const std::string& root)
{
    int least = 0;
    const auto take = [&](int cores) {
        if (cores > 0 && (least == 0 || cores < least))
            least = cores;
    };
    // Each group from `path` up to the hierarchy's root: a quota anywhere above the process holds it too.
    const auto walkUp = [](std::string path, const std::function<void(const std::string&)>& group) {
        for (;;) {
            group(path);
            const std::size_t up = path.find_last_of('/');
            if (path.empty() || up == std::string::npos)
                break;
            path.erase(up);
        }
    };
    std::istringstream groups{std::string(membership)};
    for (std::string line; std::getline(groups, line);) {
        // "<id>:<controllers>:<path>"; cgroup v2 has id 0 and no controllers.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = ',' + line.substr(first + 1, second - first - 1) + ',';
        const std::string path = line.substr(second + 1);
        if (controllers == ",,") {
            walkUp(path, [&](const std::string& group) { take(coresOfCpuQuota(fileText(root + group + "/cpu.max"))); });
        } else if (controllers.find(",cpu,") != std::string::npos) {
            walkUp(path, [&](const std::string& group) {
                const std::string dir = root + "/cpu" + group;
                std::istringstream quota(fileText(dir + "/cpu.cfs_quota_us"));
                std::istringstream period(fileText(dir + "/cpu.cfs_period_us"));
                std::string q, p;
                if (quota >> q && period >> p)
                    take(coresOfCpuQuota(q + ' ' + p));
            });
        }
    }
    return least;
}

int coresOfCpuQuota(std::string_view cpuMax)
{
    const auto number = [&](long long& value) {
        while (!cpuMax.empty() && (cpuMax.front() == ' ' || cpuMax.front() == '\t'))
            cpuMax.remove_prefix(1);
        const auto [end, error] = std::from_chars(cpuMax.data(), cpuMax.data() + cpuMax.size(), value);
        cpuMax.remove_prefix(std::size_t(end - cpuMax.data()));
        return error == std::errc();
    };
    long long quota = 0, period = 0;
    // "max" (and cgroup v1's -1) is no limit; so is anything that does not read as two positive numbers.
    if (!number(quota) || !number(period) || quota <= 0 || period <= 0)
        return 0;
    const long long cores = (quota + period - 1) / period;
    return static_cast<int>(std::min<long long>(cores, 1 << 16));
}

int hardwareThreads()
{
    int cores = affinityCores();
    if (cores <= 0)
        cores = static_cast<int>(std::thread::hardware_concurrency());
    // The control groups' quota is read once: it is files to read, and a process keeps its group. The affinity,
    // one call, is asked each time (a thread's may be narrowed).
    static const int granted = cpuQuotaCores(fileText("/proc/self/cgroup"), "/sys/fs/cgroup");
    if (granted > 0)
        cores = std::min(cores, granted);
    return std::max(1, cores);
}

void runTasks(int tasks, int threads, const std::function<void(int task, int worker)>& run)
{
    if (tasks <= 0)
        return;
    const int workers = std::clamp(threads, 1, tasks);
    if (workers == 1) {
        for (int t = 0; t < tasks; ++t)
            run(t, 0);
        return;
    }
    pool().run(tasks, workers, run);
}

} // namespace vemra::dsp
