// Fuzz target: inputs over 1 MiB, which the readers split over threads, held
// against a reading of the same text one number or one line at a time: the
// same points, triangles and bounds, or the same first fault. The input is
// grown by repeating its middle lines; a count at its start grows with them.
// Seeds: samples/* tests/data/vrml/*.wrl tests/data/faults/*
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "model/PointFile.h"
#include "model/VrmlReader.h"
#include "textio/PointList.h"
#include "textio/RecordReader.h"

namespace {

using namespace pavio;

constexpr std::size_t kGrownBytes = (std::size_t{1} << 20) + 4096;

// Head, middle and tail by lines; the middle third is repeated until the text
// passes kGrownBytes, and a count that opens the text is raised by three
// numbers' worth for every number a repeat adds, so that lists span it.
std::string Grow(std::string_view input) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < input.size(); ++i)
        if (input[i] == '\n' && i + 1 < input.size()) starts.push_back(i + 1);
    const std::size_t lines = starts.size();
    const std::size_t from = starts[lines / 3];
    const std::size_t to = lines / 3 + 1 < lines ? starts[std::max(lines / 3 + 1, 2 * lines / 3)] : input.size();
    std::string_view head = input.substr(0, from), middle = input.substr(from, to - from), tail = input.substr(to);
    if (middle.empty()) middle = input.empty() ? std::string_view("0 0 0\n") : input;
    const std::size_t copies = kGrownBytes / middle.size() + 1;

    std::size_t numbers = 0;
    bool inToken = false;
    for (char c : middle) {
        const bool blank = textio::IsBlank(c);
        numbers += !blank && !inToken;
        inToken = !blank;
    }
    std::string grown;
    std::size_t countEnd = 0;
    while (countEnd < head.size() && textio::IsBlank(head[countEnd])) ++countEnd;
    std::size_t digits = countEnd;
    while (digits < head.size() && head[digits] >= '0' && head[digits] <= '9') ++digits;
    std::int32_t count = 0;
    if (digits > countEnd && digits - countEnd < 10 && (digits == head.size() || textio::IsBlank(head[digits])) &&
        textio::ParseInt32(head.data() + countEnd, head.data() + digits, count)) {
        const auto raised = static_cast<std::int64_t>(count) + static_cast<std::int64_t>((copies - 1) * numbers / 3);
        grown = std::to_string(std::min<std::int64_t>(raised, INT32_MAX));
        head.remove_prefix(digits);
    }
    grown.reserve(head.size() + copies * middle.size() + tail.size());
    grown += head;
    for (std::size_t k = 0; k < copies; ++k) grown += middle;
    grown += tail;
    return grown;
}

// The sequential reading: one token after another, as formatted input reads.
template <typename Codec>
void ReadOneByOne(textio::NumberScanner& in, std::span<typename Codec::Record> out, const Codec& codec) {
    for (auto& record : out)
        for (std::size_t f = 0; f < Codec::kFields; ++f) {
            const std::string_view token = in.Token(codec.Expected(f));
            if (!codec.Parse(f, token.data(), token.data() + token.size(), record)) in.Fail(codec.Refusal(f, token));
        }
}

struct ListOutcome {
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    BoundsTracker bounds;
    std::string message;
};

ListOutcome ReadThreaded(std::string_view text) {
    ListOutcome o;
    try {
        textio::NumberScanner in(text, "big.mdl");
        o.points = ReadPointList(in, o.bounds, nullptr, 0);
        o.triangles = ReadTriangleList(in, static_cast<std::int32_t>(o.points.size()), nullptr, 0);
    } catch (const textio::TextFileError& error) {
        o.message = error.what();
    }
    return o;
}

ListOutcome ReadSequentially(std::string_view text) {
    ListOutcome o;
    try {
        textio::NumberScanner in(text, "big.mdl");
        const std::int32_t n = textio::ReadCount(in, "il numero dei punti", "un numero di punti non negativo",
                                                 textio::kMinPointBytes);
        o.points.resize(static_cast<std::size_t>(n));
        ReadOneByOne(in, std::span<ModelPoint>(o.points), textio::XyzCodec<ModelPoint>{});
        for (const ModelPoint& p : o.points) o.bounds.Add(p.x, p.y, p.z);
        const std::int32_t m =
            textio::ReadCount(in, "il numero dei triangoli", "un numero di triangoli non negativo", 6);
        o.triangles.resize(static_cast<std::size_t>(m));
        ReadOneByOne(in, std::span<ModelTriangle>(o.triangles), TriangleCodec{n});
    } catch (const textio::TextFileError& error) {
        o.message = error.what();
    }
    return o;
}

bool SameBits(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

// Bit for bit, down to the sign of a zero; a point's padding is no part of it.
bool SamePoints(const std::vector<ModelPoint>& a, const std::vector<ModelPoint>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameBits(&a[i].x, &b[i].x, sizeof(float)) || !SameBits(&a[i].y, &b[i].y, sizeof(float)) ||
            !SameBits(&a[i].z, &b[i].z, sizeof(float)) || a[i].removed != b[i].removed)
            return false;
    return true;
}

void CompareLists(std::string_view text) {
    const ListOutcome threaded = ReadThreaded(text);
    const ListOutcome sequential = ReadSequentially(text);
    fuzz::Check(threaded.message == sequential.message,
                "threads fault elsewhere: \"" + threaded.message + "\" / \"" + sequential.message + "\"");
    if (!threaded.message.empty()) return;
    fuzz::Check(SamePoints(threaded.points, sequential.points), "threads read other points");
    fuzz::Check(threaded.triangles == sequential.triangles, "threads read other triangles");
    fuzz::Check(SameBits(&threaded.bounds, &sequential.bounds, sizeof(BoundsTracker)), "threads give other bounds");
}

struct VrmlOutcome {
    std::optional<VrmlModel> model;
    std::string message;
};

VrmlOutcome ReadVrmlIn(std::string_view text, std::size_t roundBytes) {
    VrmlOutcome o;
    try {
        o.model = ReadVrml(text, "big.wrl", roundBytes);
    } catch (const textio::TextFileError& error) {
        o.message = error.what();
    }
    return o;
}

void CompareVrml(std::string_view text) {
    // Rounds far below what a thread is given: one line after another on this thread.
    const VrmlOutcome threaded = ReadVrmlIn(text, std::size_t{8} << 20);
    const VrmlOutcome sequential = ReadVrmlIn(text, 4096);
    fuzz::Check(threaded.message == sequential.message,
                "threads fault elsewhere: \"" + threaded.message + "\" / \"" + sequential.message + "\"");
    if (!threaded.model) return;
    fuzz::Check(SamePoints(threaded.model->points, sequential.model->points), "threads read other points");
    fuzz::Check(threaded.model->triangles == sequential.model->triangles, "threads read other faces");
    fuzz::Check(SameBits(&threaded.model->bounds, &sequential.model->bounds, sizeof(BoundsTracker)),
                "threads give other bounds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = Grow(std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::Check(text.size() >= (std::size_t{1} << 20), "the grown input is too short");
    if (text.size() >= 5 && (text[0] == '#' || text.compare(0, 3, "\xEF\xBB\xBF") == 0)) CompareVrml(text);
    else CompareLists(text);
    return 0;
}
