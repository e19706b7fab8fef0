// The bench's launcher of a whole run: starts the program named on its command line, waits for
// it and writes the program's own resource use to a file, "user-us system-us maxrss-kB minflt":
// its user and system CPU time in microseconds, its peak resident memory and its minor page
// faults. Like /usr/bin/time it is a small process of its own, so the figures are not those of a
// copy of the bench; unlike it, the CPU time is the program's alone, to the microsecond, without
// the start-up of the timing program itself (about a millisecond, a tenth of a short run).
//
// Usage: qv_bench_launch <figures file> <program> [arguments...]
// Standard input, output and error are the launcher's own. Exit code: the program's, or 127
// when it could not be started.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) return 127;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) return 127;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid) return 127;
    const auto usec = [](const timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; };
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 127;
    const bool written = std::fprintf(out, "%ld %ld %ld %ld\n", usec(use.ru_utime),
                                      usec(use.ru_stime), use.ru_maxrss, use.ru_minflt) > 0;
    if (std::fclose(out) != 0 || !written) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
