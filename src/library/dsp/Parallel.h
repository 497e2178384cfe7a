#pragma once
// Runs independent tasks on up to `threads` threads: the calling thread and as many helpers as there are tasks
// for them; the helpers are started on first need and kept for later calls (they end with the program), and the
// call returns when every task is done. Calls from several threads run one after another; a task must not call
// runTasks itself. Each task runs exactly once; `worker` (0 .. threads
// - 1) tells a task which thread runs it, so that a task may use per-thread scratch memory. The first exception a
// task throws is thrown again on the calling thread, after every thread has finished.
// No Qt; whatever the tasks share must be safe to use from several threads.
#include <functional>
#include <string>
#include <string_view>

namespace vemra::dsp {

void runTasks(int tasks, int threads, const std::function<void(int task, int worker)>& run);

// The cores this process may run on (at least 1): those its CPU affinity allows (taskset, a container's cpuset),
// fewer when its control group's CPU quota grants fewer. More threads than that only take turns on the same cores.
int hardwareThreads();

// The cores a control group's CPU quota grants, rounded up, from the text of cgroup v2's cpu.max ("<quota>
// <period>" in microseconds, "max <period>" for none); 0 when it sets no limit or cannot be read.
int coresOfCpuQuota(std::string_view cpuMax);

// The cores the CPU quotas of a process's control groups grant: the least of the quotas of its groups and of every
// group above them, in cgroup v2 (cpu.max) and in v1's cpu hierarchy (cpu.cfs_quota_us over cpu.cfs_period_us);
// 0 when none sets a limit. `membership` is the text of the process's /proc/<pid>/cgroup, `root` the folder the
// hierarchies are mounted in (/sys/fs/cgroup; v1's cpu hierarchy in its folder "cpu").
int cpuQuotaCores(std::string_view membership, const std::string& root);

} // namespace vemra::dsp
