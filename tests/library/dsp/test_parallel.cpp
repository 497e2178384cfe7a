// Tasks over the kept helper threads: each task runs once, on a worker the call allows, and is done when the call
// returns, call after call (the helpers are reused), with a task's failure thrown on the calling thread; the cores the
// process may use, from its affinity and its control groups' CPU quotas.
#include "library/dsp/Parallel.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vemra::dsp;

TEST(Parallel, EveryTaskRunsOnceOnAnAllowedWorkerBeforeTheCallReturns)
{
    struct Case {
        int tasks, threads;
    };
    // Growing and shrinking the number of helpers between calls.
    const Case cases[] = {{1, 8}, {3, 3}, {11, 8}, {2, 5}, {40, 3}, {5, 1}, {16, 8}, {7, 2}};
    for (int round = 0; round < 20; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.tasks << " tasks on " << c.threads << " threads");
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.tasks));
            std::atomic<int> badWorker{0};
            runTasks(c.tasks, c.threads, [&](int task, int worker) {
                if (worker < 0 || worker >= std::min(c.tasks, c.threads))
                    ++badWorker;
                if (task % 3 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200)); // others overtake
                ++runs[static_cast<std::size_t>(task)];
            });
            for (const auto& r : runs)
                ASSERT_EQ(r.load(), 1);
            ASSERT_EQ(badWorker.load(), 0);
        }
}

TEST(Parallel, AFailingTaskIsThrownOnTheCallerAfterTheOthersRan)
{
    std::atomic<int> ran{0};
    EXPECT_THROW(runTasks(9, 4,
                          [&](int task, int) {
                              ++ran;
                              if (task == 2)
                                  throw std::runtime_error("task 2");
                          }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 9);
    // The helpers still serve the next call.
    std::atomic<int> next{0};
    runTasks(6, 4, [&](int, int) { ++next; });
    EXPECT_EQ(next.load(), 6);
}

// A process allowed fewer cores than the machine has (taskset, a container's cpuset) runs as many threads as it
// may use: more would only take turns. Asked on a thread of its own, whose affinity is narrowed to one core and
// then two of those the test may use.
TEST(Parallel, ThreadsFollowTheCoresTheProcessMayRunOn)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed))
            cores.push_back(c);
    ASSERT_FALSE(cores.empty());
    for (std::size_t wanted : {std::size_t(1), std::size_t(2)}) {
        if (wanted > cores.size())
            continue;
        SCOPED_TRACE(testing::Message() << wanted << " cores allowed");
        int seen = 0;
        std::thread([&] {
            cpu_set_t narrow;
            CPU_ZERO(&narrow);
            for (std::size_t i = 0; i < wanted; ++i)
                CPU_SET(cores[i], &narrow);
            if (sched_setaffinity(0, sizeof narrow, &narrow) == 0)
                seen = hardwareThreads();
        }).join();
        EXPECT_EQ(seen, int(wanted));
    }
}

// A control group's CPU quota: quota over period, rounded up; no limit and unreadable text grant nothing (0).
TEST(Parallel, CoresOfACpuQuota)
{
    const std::pair<const char*, int> cases[] = {
        {"max 100000\n", 0},     {"100000 100000\n", 1}, {"150000 100000", 2}, {"50000 100000", 1},
        {"400000 100000\n", 4},  {"-1 100000", 0},       {"0 100000", 0},      {"100000 0", 0},
        {"", 0},                 {"max", 0},             {"100000", 0},        {"abc def", 0},
    };
    for (const auto& [text, cores] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(coresOfCpuQuota(text), cores);
    }
}

// The walk over a process's control groups, on a tree of files laid out as the kernel mounts them: the least quota
// of the process's groups and of every group above them, in cgroup v2 and in v1's cpu hierarchy; nothing set, or
// nothing to read, grants nothing.
TEST(Parallel, TheQuotaOfTheTightestGroupAboveTheProcessCounts)
{
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        const char* membership; // /proc/self/cgroup
        std::vector<std::pair<const char*, const char*>> files; // below the mount folder
        int cores;
    } rows[] = {
        {"v2, its own group", "0::/user/app\n", {{"user/app/cpu.max", "200000 100000\n"}}, 2},
        {"v2, a tighter group above", "0::/user/app\n",
         {{"user/app/cpu.max", "400000 100000\n"}, {"user/cpu.max", "150000 100000\n"}}, 2},
        {"v2, a looser group above", "0::/user/app\n",
         {{"user/app/cpu.max", "100000 100000\n"}, {"user/cpu.max", "800000 100000\n"}}, 1},
        {"v2, no limit anywhere", "0::/user/app\n", {{"user/app/cpu.max", "max 100000\n"}, {"user/cpu.max", "max 100000\n"}}, 0},
        {"v2, a container's own root", "0::/\n", {{"cpu.max", "300000 100000\n"}}, 3},
        {"v1, its own group", "4:cpu,cpuacct:/docker/abc\n",
         {{"cpu/docker/abc/cpu.cfs_quota_us", "50000\n"}, {"cpu/docker/abc/cpu.cfs_period_us", "100000\n"}}, 1},
        {"v1, a tighter group above", "4:cpuacct,cpu:/docker/abc\n",
         {{"cpu/docker/abc/cpu.cfs_quota_us", "-1\n"}, {"cpu/docker/abc/cpu.cfs_period_us", "100000\n"},
          {"cpu/docker/cpu.cfs_quota_us", "200000\n"}, {"cpu/docker/cpu.cfs_period_us", "100000\n"}}, 2},
        {"v1 and v2 side by side: the tighter", "4:cpu:/a\n0::/b\n",
         {{"cpu/a/cpu.cfs_quota_us", "300000\n"}, {"cpu/a/cpu.cfs_period_us", "100000\n"}, {"b/cpu.max", "500000 100000"}}, 3},
        {"a hierarchy without the cpu controller", "3:memory:/a\n", {{"memory/a/cpu.max", "100000 100000"}}, 0},
        {"no files", "0::/user/app\n", {}, 0},
        {"lines that are no membership", "garbage\n\n0:/x\n", {{"x/cpu.max", "100000 100000"}}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path root = fs::temp_directory_path() / ("vemra-cgroup-" + std::to_string(::getpid()));
        fs::remove_all(root);
        for (const auto& [file, text] : row.files) {
            fs::create_directories((root / file).parent_path());
            std::ofstream(root / file) << text;
        }
        EXPECT_EQ(cpuQuotaCores(row.membership, root.string()), row.cores);
        fs::remove_all(root);
    }
}
