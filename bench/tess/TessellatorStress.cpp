// A random self-intersecting polygon (10 000 points by default: tens of
// millions of crossings) through our tessellator or GLU's, in a child process
// bounded in address space and time. Prints the outcome, the time and the
// peak resident memory. The 200 000-point polygon must end (triangles or a
// clean refusal by the tessellator's memory budget) within 60 s and 2 GiB:
//
//   tyx_tess_stress tyx 200000 2048 60
//
// and the 10 000-point polygon under the non-zero rule (about 23 million
// triangles) is built within the default budget of 1 GiB:
//
//   tyx_tess_stress tyx 10000 1024 600 nonzero
//
//   tyx_tess_stress [tyx|glu] [points] [memory limit in MiB] [time limit in s] [evenodd|nonzero]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "ContourSets.h"
#include "tess/Tessellator.h"

using namespace tyx::tess;
using namespace tyx::tess::bench;

namespace {

int runChild(const std::string& which, int points, bool nonZero) {
    Workload w = randomPolygon(points, 12345);
    const ContourSet& s = w.shapes[0];
    bool built;
    size_t triangles;
    if (which == "glu") {
        GluTessellator glu;
        Triangles out;
        built = glu.tessellate(s, nonZero, out);
        triangles = out.indices.size() / 3;
    } else {
        Tessellator t;
        std::vector<int32_t> indices, indexCount, vertexCount;
        std::vector<tyx::math::Vec2> vertices;
        built = t.tessellate(s.points, s.sizes, s.weights, nonZero, indices, indexCount, vertices, vertexCount);
        triangles = built ? indices.size() / 3 : 0;
        const Tessellator::Statistics& stats = t.lastStatistics();
        std::printf("tyx: %lld crossings, working memory %.1f MiB (budget %.0f MiB)%s\n",
                    static_cast<long long>(stats.crossings), stats.workBytes / 1048576.0, t.memoryBudget() / 1048576.0,
                    stats.overBudget ? ", stopped by the budget" : "");
    }
    std::printf("%s: %s, %zu triangles\n", which.c_str(), built ? "built" : "nothing built", triangles);
    std::fflush(stdout);
    return built ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "tyx";
    const int points = argc > 2 ? std::atoi(argv[2]) : 10000;
    const long memoryMiB = argc > 3 ? std::atol(argv[3]) : 8192;
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 600;
    const bool nonZero = argc > 5 && std::string(argv[5]) == "nonzero";

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        rlimit limit{rlim_t(memoryMiB) << 20, rlim_t(memoryMiB) << 20};
        setrlimit(RLIMIT_AS, &limit);
        std::_Exit(runChild(which, points, nonZero));
    }
    int status = 0;
    rusage usage{};
    bool timedOut = false;
    for (;;) {
        pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const char* outcome = timedOut                   ? "stopped at the time limit"
                          : WIFSIGNALED(status)      ? strsignal(WTERMSIG(status))
                          : WEXITSTATUS(status) == 0 ? "finished with triangles"
                                                     : "finished without triangles (or out of memory)";
    const double cpu =
        usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    std::printf("%s, %d points, %s: %s after %.2f s (%.2f s processor time), peak memory %.1f MiB (limit %ld MiB)\n",
                which.c_str(), points, nonZero ? "non-zero" : "even-odd", outcome, elapsed, cpu,
                usage.ru_maxrss / 1024.0, memoryMiB);
    return 0;
}
