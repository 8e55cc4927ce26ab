// Fuzz target: inputs over 1 MiB, which the readers split over threads, held
// against a reading of the same text one number at a time (the counted
// lists: points and triangles, tetrahedra, and the point files Pavio hands
// to the tetrahedralizer and reads back from HRBF) or in small rounds on one
// thread (VRML and the exchange formats PLY, OBJ, STL and XYZ): the same
// points, triangles and bounds, or the same first fault. The input is grown
// by repeating its middle lines (whole facets in STL, body lines in PLY); a
// count at its start, or the count of the PLY element the repeat falls in,
// grows with them. Which reader takes an input goes by its first bytes.
// Seeds: samples/* tests/data/vrml/*.wrl tests/data/faults/* tests/data/tess3d/*.ttr tests/data/tess3d/*.pnt
// Seeds: tests/data/exchange/*.ply tests/data/exchange/*.obj tests/data/exchange/*.xyz
// Seeds: tests/data/exchange/mesh-ascii.stl
// Links: pavio_dewall
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FormatTable.h"
#include "formats/ModelFile.h"
#include "formats/PointFile.h"
#include "formats/VrmlReader.h"
#include "fuzz/FuzzSupport.h"
#include "hrbf/SampleFile.h"
#include "tess3d/TetrahedraFile.h"
#include "tess3d/dewall/DewallFiles.h"
#include "textio/PointList.h"
#include "textio/RecordReader.h"

namespace {

using namespace pavio;

constexpr std::size_t kGrownBytes = (std::size_t{1} << 20) + 4096;

// Rounds far below what a thread is given, and of an odd size, so that they
// end elsewhere than the pieces of the threaded reading: line after line on
// this thread.
constexpr std::size_t kSmallRounds = 4093;

std::size_t Tokens(std::string_view text) {
    std::size_t numbers = 0;
    bool inToken = false;
    for (char c : text) {
        const bool blank = textio::IsBlank(c);
        numbers += !blank && !inToken;
        inToken = !blank;
    }
    return numbers;
}

// The first word of the line at `line`.
std::string_view FirstWord(std::string_view text, std::size_t line) {
    std::size_t p = line;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    std::size_t e = p;
    while (e < text.size() && !textio::IsBlank(text[e])) ++e;
    return text.substr(p, e - p);
}

struct Growth {
    std::string_view head, middle, tail;
    std::size_t copies = 1;
};

// Head, middle and tail by lines from `bodyStart` on: the middle third of the
// lines, from and up to lines `boundary` accepts (any line when it accepts
// none), is to be repeated until the text passes kGrownBytes.
Growth Split(std::string_view input, std::size_t bodyStart,
             const std::function<bool(std::string_view, std::size_t)>& boundary) {
    std::vector<std::size_t> starts{bodyStart};
    for (std::size_t i = bodyStart; i < input.size(); ++i)
        if (input[i] == '\n' && i + 1 < input.size()) starts.push_back(i + 1);
    std::vector<std::size_t> cuts;
    for (std::size_t s : starts)
        if (boundary(input, s)) cuts.push_back(s);
    if (cuts.size() < 2) cuts = starts;
    const std::size_t n = cuts.size();
    const std::size_t from = cuts[n / 3];
    const std::size_t to = n / 3 + 1 < n ? cuts[std::max(n / 3 + 1, 2 * n / 3)] : input.size();
    Growth g{input.substr(0, from), input.substr(from, to - from), input.substr(to)};
    if (g.middle.empty()) {
        g.head = input.substr(0, bodyStart);
        g.middle = input.size() > bodyStart ? input.substr(bodyStart) : std::string_view("0 0 0\n");
        g.tail = {};
    }
    g.copies = kGrownBytes / g.middle.size() + 1;
    return g;
}

std::string Join(std::string_view head, const Growth& g) {
    std::string grown;
    grown.reserve(head.size() + g.copies * g.middle.size() + g.tail.size());
    grown += head;
    for (std::size_t k = 0; k < g.copies; ++k) grown += g.middle;
    grown += g.tail;
    return grown;
}

bool AnyLine(std::string_view, std::size_t) { return true; }

// A count that opens the text is raised by a record's worth for every
// `fields` numbers a repeat adds, so that the list spans the grown text.
std::string GrowCounted(std::string_view input, std::size_t fields) {
    const Growth g = Split(input, 0, AnyLine);
    std::string_view head = g.head;
    std::size_t countStart = 0;
    while (countStart < head.size() && textio::IsBlank(head[countStart])) ++countStart;
    std::size_t digits = countStart;
    while (digits < head.size() && head[digits] >= '0' && head[digits] <= '9') ++digits;
    std::int32_t count = 0;
    std::string raisedHead;
    if (digits > countStart && digits - countStart < 10 && (digits == head.size() || textio::IsBlank(head[digits])) &&
        textio::ParseInt32(head.data() + countStart, head.data() + digits, count)) {
        const auto raised =
            static_cast<std::int64_t>(count) + static_cast<std::int64_t>((g.copies - 1) * Tokens(g.middle) / fields);
        raisedHead = std::to_string(std::min<std::int64_t>(raised, INT32_MAX));
        head.remove_prefix(digits);
    }
    return Join(raisedHead + std::string(head), g);
}

std::string GrowLines(std::string_view input) {
    const Growth g = Split(input, 0, AnyLine);
    return Join(g.head, g);
}

// Whole facets are repeated.
std::string GrowStl(std::string_view input) {
    const Growth g = Split(input, 0, [](std::string_view text, std::size_t line) {
        const std::string_view word = FirstWord(text, line);
        return word == "facet" || word == "endsolid";
    });
    return Join(g.head, g);
}

// Body lines are repeated; when they all fall in one element, its count in
// the header grows with them.
std::string GrowPly(std::string_view input) {
    const std::size_t end = input.find("end_header\n");
    if (end == std::string_view::npos) return GrowLines(input);
    const std::size_t body = end + 11;
    const Growth g = Split(input, body, AnyLine);
    auto records = [](std::string_view text) {
        std::size_t n = 0;
        for (std::size_t p = 0; p < text.size();) {
            std::size_t e = text.find('\n', p);
            if (e == std::string_view::npos) e = text.size();
            const std::string_view line = text.substr(p, e - p);
            n += line.find_first_not_of(" \t\r\v\f") != std::string_view::npos;
            p = e + 1;
        }
        return n;
    };
    const std::size_t before = records(g.head.substr(body)), repeated = records(g.middle);
    // The header's "element NAME N" lines, in order.
    struct Element {
        std::size_t countStart, countEnd;
        std::uint64_t count;
    };
    std::vector<Element> elements;
    for (std::size_t p = 0; p < body;) {
        const std::size_t e = input.find('\n', p);
        const std::string_view line = input.substr(p, e - p);
        if (line.rfind("element ", 0) == 0) {
            const std::size_t blank = line.rfind(' ');
            std::int64_t count = 0;
            if (textio::ParseInt64(line.data() + blank + 1, line.data() + line.size(), count) && count >= 0)
                elements.push_back({p + blank + 1, p + line.size(), static_cast<std::uint64_t>(count)});
        }
        p = e + 1;
    }
    std::uint64_t first = 0;
    std::string head(g.head);
    for (const Element& e : elements) {
        if (repeated > 0 && before >= first && before + repeated <= first + e.count) {
            const std::uint64_t raised = e.count + static_cast<std::uint64_t>(g.copies - 1) * repeated;
            head.replace(e.countStart, e.countEnd - e.countStart, std::to_string(raised));
            break;
        }
        first += e.count;
    }
    return Join(head, g);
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
    std::vector<tess3d::Tetrahedron> tetrahedra;
    BoundsTracker bounds;
    std::string message;
};

template <typename Read>
ListOutcome Outcome(Read read) {
    ListOutcome o;
    try {
        read(o);
    } catch (const textio::TextFileError& error) {
        o.message = error.what();
    } catch (const dewall::DatasetError& error) {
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
            !SameBits(&a[i].z, &b[i].z, sizeof(float)))
            return false;
    return true;
}

void Compare(const ListOutcome& threaded, const ListOutcome& sequential, bool bounds = true) {
    fuzz::Check(threaded.message == sequential.message,
                "threads fault elsewhere: \"" + threaded.message + "\" / \"" + sequential.message + "\"");
    if (!threaded.message.empty()) return;
    fuzz::Check(SamePoints(threaded.points, sequential.points), "threads read other points");
    fuzz::Check(threaded.triangles == sequential.triangles, "threads read other triangles");
    fuzz::Check(threaded.tetrahedra == sequential.tetrahedra, "threads read other tetrahedra");
    if (bounds)
        fuzz::Check(SameBits(&threaded.bounds, &sequential.bounds, sizeof(BoundsTracker)), "threads give other bounds");
}

void ReadPointsOneByOne(textio::NumberScanner& in, ListOutcome& o) {
    const std::int32_t n =
        textio::ReadCount(in, "il numero dei punti", "un numero di punti non negativo", textio::kMinPointBytes);
    o.points.resize(static_cast<std::size_t>(n));
    ReadOneByOne(in, std::span<ModelPoint>(o.points), textio::XyzCodec<ModelPoint>{});
    for (const ModelPoint& p : o.points) o.bounds.Add(p.x, p.y, p.z);
}

// A point file, a model file, and the same text as the files of points that
// the tetrahedralizer ("dataset.tmp") and HRBF ("temp1.pnt") read.
void CompareLists(std::string_view text) {
    Compare(Outcome([&](ListOutcome& o) {
                textio::NumberScanner in(text, "big.mdl");
                o.points = ReadPointFile(in, o.bounds, nullptr);
                o.triangles = ReadModelTriangles(in, static_cast<std::int32_t>(o.points.size()), nullptr);
            }),
            Outcome([&](ListOutcome& o) {
                textio::NumberScanner in(text, "big.mdl");
                ReadPointsOneByOne(in, o);
                const std::int32_t m =
                    textio::ReadCount(in, "il numero dei triangoli", "un numero di triangoli non negativo", 6);
                o.triangles.resize(static_cast<std::size_t>(m));
                ReadOneByOne(in, std::span<ModelTriangle>(o.triangles),
                             TriangleCodec{static_cast<std::int32_t>(o.points.size())});
            }));

    static fuzz::Scratch scratch;
    scratch.Clear();
    scratch.Write(hrbf::kSampleFileName, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const std::string samples = scratch.File(hrbf::kSampleFileName);
    auto pointsOnly = [&](const std::string& name) {
        return Outcome([&](ListOutcome& o) {
            textio::NumberScanner in(text, name);
            ReadPointsOneByOne(in, o);
        });
    };
    Compare(Outcome([&](ListOutcome& o) { o.points = hrbf::ReadSampleFile(samples); }),
            pointsOnly(hrbf::kSampleFileName), false);
    Compare(Outcome([&](ListOutcome& o) { o.points = dewall::ReadDataset(samples); }), pointsOnly(samples), false);
}

void CompareTetrahedra(std::string_view text, std::int32_t pointCount) {
    Compare(Outcome([&](ListOutcome& o) {
                o.tetrahedra = tess3d::ParseTetrahedra(text, "result.ttr", pointCount, nullptr);
            }),
            Outcome([&](ListOutcome& o) {
                textio::NumberScanner in(text, "result.ttr");
                const std::int32_t count = in.Int("il numero dei tetraedri");
                if (count < 0) in.Fail("un numero di tetraedri non negativo, trovato " + std::to_string(count));
                in.CheckRoom(count, 8, "il numero dei tetraedri");
                o.tetrahedra.resize(static_cast<std::size_t>(count));
                ReadOneByOne(in, std::span<tess3d::Tetrahedron>(o.tetrahedra), tess3d::TetrahedronCodec{pointCount});
            }));
}

void CompareVrml(std::string_view text) {
    auto read = [&](std::size_t roundBytes) {
        return Outcome([&](ListOutcome& o) {
            VrmlModel model = ReadVrml(text, "big.wrl", roundBytes);
            o.points = std::move(model.points);
            o.triangles = std::move(model.triangles);
            o.bounds = model.bounds;
        });
    };
    Compare(read(std::size_t{8} << 20), read(kSmallRounds));
}

// `fileName` names the format by its extension.
void CompareExchange(std::string_view fileName, std::string_view text) {
    const FileFormat& format = *ExchangeFormatOf(fileName);
    auto read = [&](std::size_t roundBytes) {
        return Outcome([&](ListOutcome& o) {
            ExchangeMesh mesh = format.reader(text, "big", {}, roundBytes, Shift{});
            o.points = std::move(mesh.points);
            o.triangles = std::move(mesh.triangles);
            o.bounds = mesh.bounds;
        });
    };
    Compare(read(textio::kRoundBytes), read(kSmallRounds));
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    std::string_view unmarked = input;
    if (StartsWith(unmarked, "\xEF\xBB\xBF")) unmarked.remove_prefix(3);
    std::string text;
    if (StartsWith(unmarked, "#VRML") || (StartsWith(input, "#") && !StartsWith(input, "# "))) {
        text = GrowLines(input);
        CompareVrml(text);
    } else if (StartsWith(unmarked, "ply")) {
        text = GrowPly(input);
        CompareExchange("big.ply", text);
    } else if (StartsWith(FirstWord(unmarked, 0), "solid")) {
        text = GrowStl(input);
        CompareExchange("big.stl", text);
    } else if (!unmarked.empty() && ((unmarked[0] >= 'a' && unmarked[0] <= 'z') || unmarked[0] == '#')) {
        // Keywords or comments first: OBJ, or XYZ with a comment line.
        text = GrowLines(input);
        CompareExchange(hash & 1 ? "big.obj" : "big.xyz", text);
    } else if (hash % 3 == 0) {
        text = GrowLines(input);
        CompareExchange("big.xyz", text);
    } else if (hash % 3 == 1) {
        text = GrowCounted(input, 4);
        static constexpr std::int32_t kCounts[] = {5, 1000, 1 << 20, INT32_MAX};
        CompareTetrahedra(text, kCounts[(hash >> 4) % 4]);
    } else {
        text = GrowCounted(input, 3);
        CompareLists(text);
    }
    fuzz::Check(text.size() >= (std::size_t{1} << 20), "the grown input is too short");
    return 0;
}
