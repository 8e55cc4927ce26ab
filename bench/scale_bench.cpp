// The whole commands at scale: `pavio-batch --import-points F` followed by
// --tess2d, --tess3d or --hrbf on random points (uniform in a cube) and on
// terrain (a jittered grid under a height field of a few octaves, both 1000 m
// across), 1, 3 and
// 10 million points, on all cores and on two (taskset). Each command runs as
// a child process in a temporary directory, timed from start to exit, with
// its peak resident memory from the system (wait4). The growth from the
// smallest to the largest set is given as exponents: log(t_large / t_small) /
// log(n_large / n_small), against n log n's own over the same range. The
// figures are the reference for the memory each command asks before it
// starts: the bytes per point at the largest set are printed too.
//
//   bench_scale_bench [--sizes N,N,...] [--no-10m] [--steps tess2d,tess3d,hrbf] [--cores all|2|both] [--runs R]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kTwoCores = "0,1";

struct Run {
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Runs `args` in `directory`, its output thrown away. This process holds
// little (the point files are written as they are generated), so the peak the
// system reports for the child is the command's own.
Run RunChild(std::vector<std::string> args, const std::string& cores, const std::filesystem::path& directory) {
    if (!cores.empty()) args.insert(args.begin(), {"taskset", "-c", cores});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    std::fflush(nullptr);  // nothing buffered here goes out twice from the child
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        std::FILE* null = std::freopen("/dev/null", "w", stdout);
        if (!null || !std::freopen("errors.txt", "w", stderr)) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok) {
        std::fprintf(stderr, "failed (status %d):", status);
        for (const auto& a : args) std::fprintf(stderr, " %s", a.c_str());
        std::fprintf(stderr, "\n");
        if (std::FILE* errors = std::fopen((directory / "errors.txt").c_str(), "r")) {
            char line[512];
            for (int i = 0; i < 10 && std::fgets(line, sizeof line, errors); ++i) std::fprintf(stderr, "  %s", line);
            std::fclose(errors);
        }
    }
    return run;
}

// Writes a point file of `n` points from `point(i, x, y, z)`, one line at a time.
template <typename Point>
void WritePoints(const std::filesystem::path& path, std::size_t n, Point point) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::vector<char> buffer(1 << 20);
    std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
    std::fprintf(out, "%zu\n", n);
    for (std::size_t i = 0; i < n; ++i) {
        double x = 0, y = 0, z = 0;
        point(i, x, y, z);
        std::fprintf(out, "%.3f %.3f %.3f\n", x, y, z);
    }
    std::fclose(out);
}

void WriteRandom(const std::filesystem::path& path, std::size_t n) {
    std::mt19937_64 rng(n);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    WritePoints(path, n, [&](std::size_t, double& x, double& y, double& z) {
        x = u(rng);
        y = u(rng);
        z = u(rng);
    });
}

// Rolling ground on a jittered grid over 1000 m by 1000 m, denser with more
// points (so that HRBF's defaults, in metres, suit every size): hills of a
// few octaves, each half the height and twice the frequency of the last, and
// a little noise.
void WriteTerrain(const std::filesystem::path& path, std::size_t n) {
    const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    const double spacing = 1000.0 / static_cast<double>(side);
    std::mt19937_64 rng(n + 1);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2), noise(-0.03, 0.03);
    WritePoints(path, n, [&](std::size_t i, double& x, double& y, double& z) {
        x = (static_cast<double>(i % side) + jitter(rng)) * spacing;
        y = (static_cast<double>(i / side) + jitter(rng)) * spacing;
        z = noise(rng);
        double amplitude = 40.0, wavelength = 400.0;
        for (int octave = 0; octave < 5; ++octave, amplitude *= 0.5, wavelength *= 0.5)
            z += amplitude * std::sin(x / wavelength + octave) * std::cos(y / (1.3 * wavelength) - octave);
    });
}

std::vector<std::size_t> ParseSizes(const std::string& text) {
    std::vector<std::size_t> sizes;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) sizes.push_back(static_cast<std::size_t>(std::atoll(item.c_str())));
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

std::vector<std::string> ParseList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) items.push_back(item);
    return items;
}

// n log n's exponent between `small` and `large`: log(large log large / small log small) / log(large / small).
double NLogNExponent(double small, double large) {
    return std::log(large * std::log(large) / (small * std::log(small))) / std::log(large / small);
}

std::string Self() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = '\0';
    return path;
}

// pavio-batch: beside this program's build directory, or on the PATH.
std::string Batch() {
    if (const char* given = std::getenv("PAVIO_BATCH")) return given;
    const std::filesystem::path built =
        std::filesystem::path(Self()).parent_path().parent_path() / "bin" / "pavio-batch";
    return std::filesystem::exists(built) ? built.string() : "pavio-batch";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes{1'000'000, 3'000'000, 10'000'000};
    std::vector<std::string> steps{"tess2d", "tess3d", "hrbf"};
    std::string coresChoice = "both";
    int runs = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--sizes") sizes = ParseSizes(next());
        else if (arg == "--no-10m") sizes.erase(std::remove(sizes.begin(), sizes.end(), 10'000'000), sizes.end());
        else if (arg == "--steps") steps = ParseList(next());
        else if (arg == "--cores") coresChoice = next();
        else if (arg == "--runs") runs = std::max(1, std::atoi(next().c_str()));
        else {
            std::fprintf(stderr,
                         "uso: %s [--sizes N,N,...] [--no-10m] [--steps tess2d,tess3d,hrbf] [--cores all|2|both] "
                         "[--runs R]\n",
                         argv[0]);
            return 2;
        }
    }
    if (sizes.empty()) return 2;
    std::vector<std::pair<std::string, std::string>> cores;  // name, taskset list
    if (coresChoice != "2") cores.emplace_back("all cores", "");
    if (coresChoice != "all") cores.emplace_back("2 cores", kTwoCores);

    const std::string batch = Batch();
    const auto dir = std::filesystem::temp_directory_path() / ("pavio-scale-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::printf("%u hardware threads; pavio-batch: %s; best of %d run(s); \"2 cores\" is taskset -c %s\n",
                std::thread::hardware_concurrency(), batch.c_str(), runs, kTwoCores);
    std::printf("%-8s %-7s %-9s %11s %10s %10s %9s\n", "set", "command", "cores", "points", "time s", "peak MiB",
                "B/point");
    std::fflush(stdout);

    // [set][step][cores] -> the runs by size
    std::map<std::string, std::map<std::string, std::map<std::string, std::vector<Run>>>> table;
    const char* sets[] = {"random", "terrain"};
    for (const char* set : sets) {
        for (std::size_t n : sizes) {
            const std::filesystem::path file = dir / (std::string(set) + ".pnt");
            if (std::strcmp(set, "random") == 0) WriteRandom(file, n);
            else WriteTerrain(file, n);
            for (const std::string& step : steps) {
                for (const auto& [coreName, coreList] : cores) {
                    const std::filesystem::path work = dir / "work";
                    Run best;
                    best.seconds = 1e300;
                    best.ok = true;
                    for (int r = 0; r < runs; ++r) {
                        std::filesystem::remove_all(work);
                        std::filesystem::create_directories(work);
                        const Run run =
                            RunChild({batch, "--import-points", file.string(), "--" + step}, coreList, work);
                        best.seconds = std::min(best.seconds, run.seconds);
                        best.peakMiB = std::max(best.peakMiB, run.peakMiB);
                        best.ok &= run.ok;
                    }
                    std::filesystem::remove_all(work);
                    table[set][step][coreName].push_back(best);
                    std::printf("%-8s %-7s %-9s %11zu %10.2f %10.0f %9.0f%s\n", set, step.c_str(), coreName.c_str(), n,
                                best.seconds, best.peakMiB, best.peakMiB * 1048576.0 / static_cast<double>(n),
                                best.ok ? "" : "  FAILED");
                    std::fflush(stdout);
                }
            }
            std::filesystem::remove(file);
        }
    }

    if (sizes.size() > 1) {
        const auto small = static_cast<double>(sizes.front()), large = static_cast<double>(sizes.back());
        std::printf("\ngrowth from %zu to %zu points: exponents of time and of peak (n log n: %.3f)\n", sizes.front(),
                    sizes.back(), NLogNExponent(small, large));
        for (const char* set : sets)
            for (const std::string& step : steps)
                for (const auto& [coreName, coreList] : cores) {
                    const std::vector<Run>& r = table[set][step][coreName];
                    const double time = std::log(r.back().seconds / r.front().seconds) / std::log(large / small);
                    const double peak = std::log(r.back().peakMiB / r.front().peakMiB) / std::log(large / small);
                    std::printf("  %-8s %-7s %-9s time %.3f  peak %.3f%s\n", set, step.c_str(), coreName.c_str(), time,
                                peak, time <= NLogNExponent(small, large) + 0.005 ? "" : "  (above n log n)");
                }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
