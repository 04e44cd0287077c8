// A datatools-run step started without waiting for it, as a build tool
// starts one, with every signal that ends a process at its default and none
// held, whatever the test process has: for the suites that stop a step
// part-way.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/step_stage.hpp"

// Every signal whose default ends the process but SIGXFSZ, which the step
// ignores so that a file-size limit fails its writes instead, and the step
// reports it (the full disk above).
inline const std::vector<int> kEndingSignals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM,
                                                SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// Starts datatools-run in the work folder without waiting for it, every
// signal at its default and none held, whatever this process has.
inline pid_t start_step(const Stage& stage, const std::vector<std::string>& arguments)
{
    const std::string program = (stage.bin / "datatools-run").string();
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> vector;
    vector.reserve(words.size() + 1);
    for (std::string& word : words)
        vector.push_back(word.data());
    vector.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal_number : kEndingSignals)
        sigaddset(&defaults, signal_number);
    sigaddset(&defaults, SIGXFSZ);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, stage.work.c_str());
    // A signal that dumps core must leave no core file in the folder.
    const rlimit no_core{0, 0};
    rlimit before{};
    getrlimit(RLIMIT_CORE, &before);
    setrlimit(RLIMIT_CORE, &no_core);
    pid_t child = -1;
    const int started = posix_spawn(&child, program.c_str(), &actions, &attributes, vector.data(), environ);
    setrlimit(RLIMIT_CORE, &before);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return started == 0 ? child : -1;
}

// The bytes the process has read so far, from /proc.
inline std::uint64_t bytes_read(pid_t process)
{
    std::ifstream io("/proc/" + std::to_string(process) + "/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

// Waits until the process has read at least wanted bytes; false when it ended first.
inline bool wait_until_read(pid_t process, std::uint64_t wanted)
{
    for (int wait = 0; wait < 20000; ++wait) {
        if (bytes_read(process) >= wanted)
            return true;
        int status = 0;
        if (waitpid(process, &status, WNOHANG) == process)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}
