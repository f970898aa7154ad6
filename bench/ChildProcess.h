// Benchmarks that set our tools beside the peers run each as a child process: its wall time,
// processor time and peak resident size, its output thrown away.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace qvbench {

struct TChildRun {
    double Seconds = 0;
    // User and system time.
    double Cpu = 0;
    long PeakKiB = 0;
    // Started and ended with status 0.
    bool Ok = false;
};

// Runs of one command: the mean wall time and the largest peak.
struct TChildTally {
    double Seconds = 0;
    long PeakKiB = 0;
    int Runs = 0, Failed = 0;
    void Add(const TChildRun& R)
    {
        Seconds += R.Seconds;
        PeakKiB = std::max(PeakKiB, R.PeakKiB);
        ++Runs;
        Failed += R.Ok ? 0 : 1;
    }
    double Mean() const { return Runs ? Seconds / Runs : 0; }
    double PeakMiB() const { return double(PeakKiB) / 1024; }
};

// Args[0] is a path or a name looked up in PATH.
inline TChildRun RunChild(const std::vector<std::string>& Args)
{
    std::vector<char*> argv;
    for (const std::string& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    TChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        run.PeakKiB = usage.ru_maxrss;
        run.Cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// The installed peer tool's path; empty when it is not installed.
inline std::string Which(const std::string& Tool)
{
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((dir + Tool).c_str(), X_OK) == 0)
            return dir + Tool;
    return {};
}

// One of our test drivers: the path in the environment variable Env, else the one beside the
// benchmark in a build with tests (../tests/Name).
inline std::string OurTool(const char* Env, const std::string& Name)
{
    if (const char* env = std::getenv(Env))
        return env;
    char self[4096] = {0};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string exe = n > 0 ? std::string(self, size_t(n)) : std::string();
    return exe.substr(0, exe.rfind('/') + 1) + "../tests/" + Name;
}

} // namespace qvbench
