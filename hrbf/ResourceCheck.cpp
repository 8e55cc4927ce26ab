#include "hrbf/ResourceCheck.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

#include "hrbf/HrbfError.h"
#include "hrbf/SampleFile.h"
#include "hrbf/Sampling.h"

namespace pavio::hrbf {
namespace {

// The distance from a float of magnitude `v` to the next one up.
double FloatSpacing(double v) {
    const auto f = static_cast<float>(std::min(v, static_cast<double>(std::numeric_limits<float>::max())));
    return static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity())) - static_cast<double>(f);
}

// Digits of a whole number.
std::uint64_t Digits(std::uint64_t n) {
    std::uint64_t digits = 1;
    for (; n >= 10; n /= 10) ++digits;
    return digits;
}

// The length of "%f" for values of magnitude at most `maxAbs`, with a sign when some may be negative.
std::uint64_t FixedLength(double maxAbs, bool negative) {
    std::uint64_t digits = 1;
    // Six decimals may round the integer part up; no float has more than 39 digits before the point.
    for (double next = 10.0; maxAbs + 5e-7 >= next && digits < 39; next *= 10.0) ++digits;
    return (negative ? 1 : 0) + digits + 7;
}

// "%.20g" of any double a float's six decimals give, exponent and sign included.
constexpr std::uint64_t kG20Length = 26;
// Each file's first line.
constexpr std::uint64_t kHeaderBytes = 40;
// What the writers hold besides the data: up to eight chunks of 16,384 lines each, for the files written at once.
constexpr std::uint64_t kWriterBytes = 64ull << 20;

double Saturated(double v) { return std::min(v, 1.8e19); }

// A figure read from a /proc file: the number after `key`, in kB when the line says so.
std::optional<std::uint64_t> ProcFigure(const char* file, std::string_view key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::size_t at = key.size();
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(line.data() + at, line.data() + line.size(), value);
        if (ec != std::errc()) return std::nullopt;
        const bool kilobytes = std::string_view(end, line.data() + line.size()).find("kB") != std::string_view::npos;
        return kilobytes ? value * 1024 : value;
    }
    return std::nullopt;
}

// What a limit of this process leaves beside what it already uses.
std::optional<std::uint64_t> LimitLeft(int resource, const char* usedKey) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const std::uint64_t used = ProcFigure("/proc/self/status", usedKey).value_or(0);
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

void KeepLeast(std::optional<std::uint64_t>& least, std::optional<std::uint64_t> other) {
    if (other && (!least || *other < *least)) least = other;
}

}  // namespace

void CheckHullHasArea(const HullPolygon& hull) {
    const std::int32_t h = hull.count();
    if (h == 0) throw HrbfError(HrbfError::Kind::FlatHull, kFlatHullMessage);
    const double x0 = hull.x[0], y0 = hull.y[0];
    // The longest extent from the first vertex, at least half the hull's diameter.
    double farthest = 0.0;
    std::int32_t f = 0;
    double maxAbsX = 0.0, maxAbsY = 0.0;
    for (std::int32_t i = 0; i < h; ++i) {
        const double dx = hull.x[i] - x0, dy = hull.y[i] - y0;
        if (dx * dx + dy * dy > farthest) {
            farthest = dx * dx + dy * dy;
            f = i;
        }
        maxAbsX = std::max(maxAbsX, std::fabs(static_cast<double>(hull.x[i])));
        maxAbsY = std::max(maxAbsY, std::fabs(static_cast<double>(hull.y[i])));
    }
    if (!(farthest > 0.0)) throw HrbfError(HrbfError::Kind::FlatHull, kFlatHullMessage);
    const double length = std::sqrt(farthest);
    const double nx = -(hull.y[f] - y0) / length, ny = (hull.x[f] - x0) / length;
    double low = 0.0, high = 0.0;
    for (std::int32_t i = 0; i < h; ++i) {
        const double across = (hull.x[i] - x0) * nx + (hull.y[i] - y0) * ny;
        low = std::min(low, across);
        high = std::max(high, across);
    }
    // Each coordinate is known to half its float spacing and, read from a
    // point file, to half its sixth decimal: twice that across the line, for
    // points computed before they were rounded, is still a line.
    const double tolerance = 2.0 * (std::fabs(nx) * std::max(FloatSpacing(maxAbsX), 1e-6) +
                                    std::fabs(ny) * std::max(FloatSpacing(maxAbsY), 1e-6));
    if (!(high - low > tolerance)) throw HrbfError(HrbfError::Kind::FlatHull, kFlatHullMessage);
}

RunNeeds EstimateRun(const HullPolygon& hull, const HrbfBounds& bounds, const HrbfParameters& params) {
    const SamplingGridSize grid =
        SamplingGridOf(bounds.minX, bounds.maxX, bounds.minY, bounds.maxY, params.samplingStep);
    const double step = params.samplingStep;

    // A convex region holds at most area + perimeter / 2 + 1 points of the unit
    // lattice; the whole perimeter leaves room for the grid's rounding.
    double area = 0.0, perimeter = 0.0;
    const std::int32_t h = hull.count();
    for (std::int32_t i = 0, j = h - 1; i < h; j = i++) {
        const double xi = hull.x[i] - hull.x[0], yi = hull.y[i] - hull.y[0];
        const double xj = hull.x[j] - hull.x[0], yj = hull.y[j] - hull.y[0];
        area += xj * yi - xi * yj;
        perimeter += std::hypot(xi - xj, yi - yj);
    }
    area = std::fabs(area) * 0.5;
    const double bound = area / (step * step) + perimeter / step + 1.0;
    RunNeeds needs;
    needs.samples = std::min(grid.count(), static_cast<std::int64_t>(std::min(bound, 9.0e18)));
    const auto n = static_cast<std::uint64_t>(needs.samples);
    const std::uint64_t triangles = 2 * n;

    // The grid's coordinates; the heights stay within minZ plus or minus the
    // extent of z times 3^L - 1: a coefficient is a weighted mean of residuals,
    // its layer at most 1.92 times the largest of them, so each layer at most
    // triples the residuals it leaves.
    const double xLast = bounds.minX + static_cast<double>(grid.nx - 1) * step;
    const double yLast = bounds.minY + static_cast<double>(grid.ny - 1) * step;
    const double maxAbsX = std::max(std::fabs(static_cast<double>(bounds.minX)), std::fabs(xLast)) * (1.0 + 1e-6);
    const double maxAbsY = std::max(std::fabs(static_cast<double>(bounds.minY)), std::fabs(yLast)) * (1.0 + 1e-6);
    const double reach = (static_cast<double>(bounds.maxZ) - bounds.minZ) *
                         (std::pow(3.0, std::max<std::int32_t>(params.layerCount, 0)) - 1.0);
    const double lowZ = bounds.minZ - reach, highZ = bounds.minZ + reach;
    const std::uint64_t xLength = FixedLength(maxAbsX, std::signbit(bounds.minX));
    const std::uint64_t yLength = FixedLength(maxAbsY, std::signbit(bounds.minY));
    const std::uint64_t zLength = FixedLength(std::max(std::fabs(lowZ), std::fabs(highZ)), lowZ < 0.0);

    const std::uint64_t vertexNumber = std::max<std::uint64_t>(4, Digits(n));
    const std::uint64_t triangleNumber = std::max<std::uint64_t>(4, Digits(triangles));
    struct File {
        const char* name;
        std::uint64_t bytes;
    };
    const File files[] = {
        {kSampleFileName, kHeaderBytes + n * (xLength + yLength + zLength + 3)},
        {"tri.node", kHeaderBytes + n * (Digits(n) + xLength + yLength + 3)},
        {"tri.1.node", kHeaderBytes + n * (vertexNumber + 4 + kG20Length + 2 + kG20Length + 4 + 2)},
        {"tri.1.ele", kHeaderBytes + triangles * (triangleNumber + 4 + 3 * vertexNumber + 5)},
    };
    needs.sampleFile = files[0].bytes;
    for (const File& file : files) {
        if (&file != &files[0]) needs.exchangeFiles += file.bytes;
        if (file.bytes > needs.largestFile) {
            needs.largestFile = file.bytes;
            needs.largestFileName = file.name;
        }
    }

    // The sampling holds a height for every sample of the grid, inside or not,
    // the grid index of each sample inside and a few words per row.
    const double sampling = 4.0 * static_cast<double>(grid.count()) + 8.0 * static_cast<double>(grid.nx + grid.ny) +
                            8.0 * static_cast<double>(n) + 96.0 * static_cast<double>(grid.ny);
    const double tessellation = static_cast<double>(kTess2DBytesPerSample) * static_cast<double>(n);
    needs.memory = static_cast<std::uint64_t>(Saturated(std::max(sampling, tessellation))) + kWriterBytes;
    return needs;
}

MachineRoom RoomOf(const std::filesystem::path& workingDirectory) {
    MachineRoom room;
    const std::filesystem::path dir = workingDirectory.empty() ? std::filesystem::path(".") : workingDirectory;
    // A directory that cannot be asked is left to the sample file's own message.
    struct statvfs disk {};
    if (statvfs(dir.c_str(), &disk) == 0)
        room.disk = static_cast<std::uint64_t>(disk.f_bavail) * static_cast<std::uint64_t>(disk.f_frsize);
    struct stat sample {};
    if (lstat((dir / kSampleFileName).c_str(), &sample) == 0 && S_ISREG(sample.st_mode))
        room.replacedSampleFile = static_cast<std::uint64_t>(sample.st_size);
    rlimit fileSize{};
    if (getrlimit(RLIMIT_FSIZE, &fileSize) == 0 && fileSize.rlim_cur != RLIM_INFINITY)
        room.fileSizeLimit = fileSize.rlim_cur;
    room.memory = AvailableMemory();
    return room;
}

std::optional<std::uint64_t> AvailableMemory() {
    std::optional<std::uint64_t> memory = ProcFigure("/proc/meminfo", "MemAvailable:");
    KeepLeast(memory, LimitLeft(RLIMIT_AS, "VmSize:"));
    KeepLeast(memory, LimitLeft(RLIMIT_DATA, "VmData:"));
    return memory;
}

std::optional<std::string> MemoryShortfall(std::uint64_t needed, std::optional<std::uint64_t> available) {
    if (!available || needed <= *available) return std::nullopt;
    return "servono " + ShownBytes(needed, true) + " di memoria, ne restano " + ShownBytes(*available, false);
}

void CheckRoom(const RunNeeds& needs, const MachineRoom& room) {
    std::vector<std::string> shortfalls;
    if (room.fileSizeLimit && needs.largestFile > *room.fileSizeLimit)
        shortfalls.push_back("il file " + needs.largestFileName + " sarebbe di " + ShownBytes(needs.largestFile, true) +
                             ", oltre il limite di " + ShownBytes(*room.fileSizeLimit, false) +
                             " per file di questo processo");
    // The new sample file is written beside the old one, which is then replaced;
    // the 2D tessellation's files come after it.
    const std::uint64_t all = needs.sampleFile + needs.exchangeFiles;
    const std::uint64_t disk = std::max(needs.sampleFile, all - std::min(all, room.replacedSampleFile));
    if (room.disk && disk > *room.disk)
        shortfalls.push_back("servono " + ShownBytes(disk, true) + " di disco nella cartella di lavoro, ne restano " +
                             ShownBytes(*room.disk, false));
    if (auto memory = MemoryShortfall(needs.memory, room.memory)) shortfalls.push_back(*memory);
    if (shortfalls.empty()) return;
    std::string message =
        "Errore!! Dentro il convex hull dei punti cadrebbero fino a " + GroupedCount(needs.samples) + " campioni: ";
    for (std::size_t i = 0; i < shortfalls.size(); ++i) message += (i ? "; " : "") + shortfalls[i];
    throw HrbfError(HrbfError::Kind::NotEnoughRoom, message + "; aumentare il passo di campionamento");
}

void CheckBeforeFitting(const HullPolygon& hull, const HrbfBounds& bounds, const HrbfParameters& params,
                        const std::filesystem::path& workingDirectory) {
    CheckHullHasArea(hull);
    CheckRoom(EstimateRun(hull, bounds, params), RoomOf(workingDirectory));
}

std::string GroupedCount(std::int64_t count) {
    const std::string digits = std::to_string(count < 0 ? -count : count);
    std::string grouped = count < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
        grouped += digits[i];
    }
    return grouped;
}

std::string ShownBytes(std::uint64_t bytes, bool roundUp) {
    static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB"};
    std::size_t unit = 0;
    double scale = 1.0;
    while (unit + 1 < std::size(kUnits) && static_cast<double>(bytes) >= scale * 1000.0) {
        scale *= 1000.0;
        ++unit;
    }
    const double value = static_cast<double>(bytes) / scale;
    auto rounded = [&](double v) { return roundUp ? std::ceil(v) : std::floor(v); };
    std::string shown;
    if (unit > 0 && value < 10.0) {
        const auto tenths = static_cast<std::int64_t>(rounded(value * 10.0));
        shown = std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
    } else {
        shown = GroupedCount(static_cast<std::int64_t>(rounded(value)));
    }
    return shown + " " + kUnits[unit];
}

}  // namespace pavio::hrbf
