#include "tess2d/ExchangeFiles.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "model/Parallel.h"

namespace pavio::tess2d {
namespace {

// Formats `count` items on a few threads and writes them in order.
template <typename Format>
void PutLines(AtomicTextWriter& out, std::size_t count, std::size_t maxLine, Format format) {
    const std::size_t chunks = ParallelSlots(count, 1 << 16);
    std::vector<ChunkText> texts(chunks);
    ForEachChunk(count, chunks, [&](std::size_t c, std::size_t begin, std::size_t end) {
        ChunkText& text = texts[c];
        text.Room((end - begin) * (maxLine / 3));  // a typical line is well below the longest
        for (std::size_t i = begin; i < end; ++i) text.Advance(format(i, text.Room(maxLine)));
    });
    for (const ChunkText& text : texts) out.Put(text.View());
}

char* PutInt(char* out, std::int64_t value) { return std::to_chars(out, out + 24, value).ptr; }

// "%4d": right-aligned in four columns.
char* PutInt4(char* out, int value) {
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    for (std::size_t i = length; i < 4; ++i) *out++ = ' ';
    std::memcpy(out, digits, length);
    return out + length;
}

char* PutText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

bool Blank(char c) { return IsBlank(c); }

// Whitespace-separated tokens, as formatted input sees them.
struct Tokens {
    std::string_view text;
    std::size_t pos = 0;
    std::optional<std::string_view> Next() {
        while (pos < text.size() && Blank(text[pos])) ++pos;
        if (pos == text.size()) return std::nullopt;
        const std::size_t start = pos;
        while (pos < text.size() && !Blank(text[pos])) ++pos;
        return text.substr(start, pos - start);
    }
};

template <typename Int>
bool ParseInteger(std::string_view token, Int& value) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    return !token.empty() && ec == std::errc() && ptr == token.data() + token.size();
}

bool ParseReal(std::string_view token, double& value) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec == std::errc::result_out_of_range && ptr == token.data() + token.size()) {
        value = std::strtod(std::string(token).c_str(), nullptr);  // saturates as "%lf" does
        ec = std::errc();
    }
    return !token.empty() && ec == std::errc() && ptr == token.data() + token.size();
}

std::int64_t LineOf(std::string_view text, std::size_t pos) {
    return 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(pos, text.size())), '\n');
}

}  // namespace

char* FormatG20(double value, char* out) {
    return std::to_chars(out, out + 48, value, std::chars_format::general, 20).ptr;
}

void PutNodeFile(AtomicTextWriter& out, std::span<const TessPoint> points, std::int64_t keptCount) {
    out.PutInt(keptCount);
    out.Put(" 2 0 0\n");
    PutLines(out, points.size(), 160, [&](std::size_t i, char* p) {
        const TessPoint& t = points[i];
        if (t.removed) return p;
        p = PutInt(p, static_cast<std::int64_t>(i));
        *p++ = ' ';
        p = FormatFixed6(t.x, p);
        *p++ = ' ';
        p = FormatFixed6(t.y, p);
        *p++ = '\n';
        return p;
    });
}

NodeHeader ParseNodeHeader(std::string_view text) {
    Tokens in{text};
    NodeHeader header;
    std::int64_t* fields[] = {&header.count, &header.dimensions, &header.attributes, &header.markers};
    for (std::int64_t* field : fields) {
        auto token = in.Next();
        if (!token) throw NodeFileError(NodeFileError::Kind::UnexpectedEnd, "ERRORE: Fine del file inattesa");
        if (!ParseInteger(*token, *field))
            throw NodeFileError(NodeFileError::Kind::Malformed,
                                "Errore!! Il file tri.node non è valido alla riga " +
                                    std::to_string(LineOf(text, in.pos)) + ": atteso un numero intero, trovato \"" +
                                    std::string(token->substr(0, 40)) + "\"");
    }
    if (header.dimensions != 2)
        throw NodeFileError(NodeFileError::Kind::NotTwoDimensional,
                            "Error:  Triangle only works with two-dimensional meshes.");
    if (header.attributes < 0 || header.markers < 0)
        throw NodeFileError(NodeFileError::Kind::Malformed,
                            "Errore!! Il file tri.node non è valido alla riga 1: numero di attributi non valido");
    header.end = in.pos;
    return header;
}

std::vector<double> ParseNodeVertices(std::string_view text, const NodeHeader& header) {
    const auto perVertex = static_cast<std::size_t>(3 + header.attributes + (header.markers > 0 ? 1 : 0));
    // Each vertex needs at least its number, x and y with separators: refuse
    // counts the file cannot hold before reserving room for them.
    const auto room = static_cast<std::int64_t>(text.size() - header.end) / 6 + 1;
    if (header.count > room) throw NodeFileError(NodeFileError::Kind::UnexpectedEnd, "ERRORE: Fine del file inattesa");
    const auto wanted = static_cast<std::size_t>(header.count) * perVertex;  // tokens
    std::vector<double> xy(static_cast<std::size_t>(header.count) * 2);

    // Formatted input does not care about lines: cut the text at blanks into
    // chunks, count each chunk's tokens, then parse every chunk at its place.
    std::string_view body = text.substr(header.end);
    const std::size_t chunks = ParallelSlots(body.size(), 1 << 20);
    std::vector<std::size_t> cut(chunks + 1, body.size());
    cut[0] = 0;
    for (std::size_t c = 1; c < chunks; ++c) {
        std::size_t at = std::max(cut[c - 1], body.size() * c / chunks);
        while (at < body.size() && !Blank(body[at])) ++at;
        cut[c] = at;
    }
    std::vector<std::size_t> tokens(chunks + 1, 0);
    ForEachChunk(chunks, chunks, [&](std::size_t c, std::size_t, std::size_t) {
        Tokens in{body.substr(0, cut[c + 1]), cut[c]};
        std::size_t count = 0;
        while (in.Next()) ++count;
        tokens[c + 1] = count;
    });
    for (std::size_t c = 0; c < chunks; ++c) tokens[c + 1] += tokens[c];
    if (tokens[chunks] < wanted) throw NodeFileError(NodeFileError::Kind::UnexpectedEnd, "ERRORE: Fine del file inattesa");

    std::vector<std::optional<std::size_t>> bad(chunks);  // offset of the first malformed number
    ForEachChunk(chunks, chunks, [&](std::size_t c, std::size_t, std::size_t) {
        Tokens in{body.substr(0, cut[c + 1]), cut[c]};
        for (std::size_t t = tokens[c]; t < tokens[c + 1] && t < wanted; ++t) {
            std::string_view token = *in.Next();
            const std::size_t field = t % perVertex;
            if (field != 1 && field != 2) continue;  // the vertex number, attributes, marker
            if (!ParseReal(token, xy[t / perVertex * 2 + field - 1])) {
                bad[c] = static_cast<std::size_t>(token.data() - text.data());
                return;
            }
        }
    });
    for (const auto& at : bad)
        if (at) {
            std::size_t end = *at;
            while (end < text.size() && !Blank(text[end])) ++end;
            throw NodeFileError(NodeFileError::Kind::Malformed,
                                "Errore!! Il file tri.node non è valido alla riga " +
                                    std::to_string(LineOf(text, *at)) + ": atteso un numero, trovato \"" +
                                    std::string(text.substr(*at, std::min<std::size_t>(end - *at, 40))) + "\"");
        }
    return xy;
}

void PutVertexFile(AtomicTextWriter& out, std::span<const double> xy, const int* markers) {
    const std::size_t count = xy.size() / 2;
    char header[96];
    char* p = PutInt(header, static_cast<std::int64_t>(count));
    p = PutText(p, "  2  0  1\n");
    out.Put(std::string_view(header, static_cast<std::size_t>(p - header)));
    PutLines(out, count, 160, [&](std::size_t i, char* q) {
        q = PutInt4(q, static_cast<int>(i + 1));
        q = PutText(q, "    ");
        q = FormatG20(xy[2 * i], q);
        q = PutText(q, "  ");
        q = FormatG20(xy[2 * i + 1], q);
        q = PutText(q, "    ");
        q = PutInt(q, markers[i]);
        *q++ = '\n';
        return q;
    });
}

VertexFileText::VertexFileText(std::span<const double> xy) {
    const std::size_t count = xy.size() / 2;
    header_ = std::to_string(count) + "  2  0  1\n";
    chunks_.resize(ParallelSlots(count, 1 << 16));
    ForEachChunk(count, chunks_.size(), [&](std::size_t c, std::size_t begin, std::size_t end) {
        Chunk& chunk = chunks_[c];
        chunk.markerAt.reserve(end - begin);
        ChunkText& text = chunk.text;
        text.Room((end - begin) * 56);
        for (std::size_t i = begin; i < end; ++i) {
            char* start = text.Room(160);
            char* q = PutInt4(start, static_cast<int>(i + 1));
            q = PutText(q, "    ");
            q = FormatG20(xy[2 * i], q);
            q = PutText(q, "  ");
            q = FormatG20(xy[2 * i + 1], q);
            q = PutText(q, "    ");
            chunk.markerAt.push_back(static_cast<std::uint32_t>(text.View().size() + static_cast<std::size_t>(q - start)));
            *q++ = '0';
            *q++ = '\n';
            text.Advance(q);
        }
    });
}

bool VertexFileText::SetMarkers(const int* markers) {
    std::size_t i = 0;
    for (Chunk& chunk : chunks_)
        for (std::uint32_t at : chunk.markerAt) {
            const int m = markers[i++];
            if (m != 0 && m != 1) return false;
            chunk.text.Data()[at] = static_cast<char>('0' + m);
        }
    return true;
}

void VertexFileText::Put(AtomicTextWriter& out) const {
    out.Put(header_);
    for (const Chunk& chunk : chunks_) out.Put(chunk.text.View());
}

void PutElementFile(AtomicTextWriter& out, const int* corners, std::size_t triangleCount) {
    char header[64];
    char* p = PutInt(header, static_cast<std::int64_t>(triangleCount));
    p = PutText(p, "  3  0\n");
    out.Put(std::string_view(header, static_cast<std::size_t>(p - header)));
    PutLines(out, triangleCount, 64, [&](std::size_t t, char* q) {
        q = PutInt4(q, static_cast<int>(t + 1));
        q = PutText(q, "    ");
        q = PutInt4(q, corners[3 * t]);
        q = PutText(q, "  ");
        q = PutInt4(q, corners[3 * t + 1]);
        q = PutText(q, "  ");
        q = PutInt4(q, corners[3 * t + 2]);
        *q++ = '\n';
        return q;
    });
}

namespace {

// A line holds a record unless it is blank or a comment.
bool IsRecord(std::string_view line) {
    for (char c : line) {
        if (Blank(c)) continue;
        return c != '#';
    }
    return false;
}

struct ChunkResult {
    std::int64_t records = 0;
    std::int64_t lines = 0;
    std::optional<std::pair<std::int64_t, std::string>> error;  // line within the chunk, text
};

}  // namespace

std::vector<ModelTriangle> ParseElementFile(std::string_view text, std::int64_t vertexCount,
                                            const std::string& fileName) {
    const std::string prefix = "Errore!! Il file " + fileName + " non è valido alla riga ";
    Tokens in{text};
    std::int64_t header[3];
    for (std::int64_t& field : header) {
        auto token = in.Next();
        if (!token || !ParseInteger(*token, field))
            throw FileFormatError(prefix + std::to_string(LineOf(text, in.pos)) +
                                  ": atteso il numero dei triangoli, dei vertici e degli attributi");
    }
    const std::int64_t count = header[0];
    // The records start on the line after the header's last number.
    std::size_t body = text.find('\n', in.pos);
    body = body == std::string_view::npos ? text.size() : body + 1;
    const std::int64_t headerLines = LineOf(text, body == text.size() ? text.size() : body - 1);
    if (count < 0 || count > std::numeric_limits<std::int32_t>::max() ||
        count > static_cast<std::int64_t>(text.size() - body) / 8 + 1)
        throw FileFormatError(prefix + "1: il numero dei triangoli (" + std::to_string(count) +
                              ") non è valido o è maggiore di quanto il file possa contenere");

    std::string_view records = text.substr(body);
    // Cut at line ends into chunks; count each chunk's records first, then
    // parse them into their places.
    const std::size_t chunks = ParallelSlots(records.size(), 1 << 20);
    std::vector<std::size_t> cut(chunks + 1, records.size());
    cut[0] = 0;
    for (std::size_t c = 1; c < chunks; ++c) {
        std::size_t at = std::max(cut[c - 1], records.size() * c / chunks);
        std::size_t nl = records.find('\n', at);
        cut[c] = nl == std::string_view::npos ? records.size() : nl + 1;
    }
    auto forEachLine = [&](std::size_t c, auto&& fn) {
        std::string_view part = records.substr(cut[c], cut[c + 1] - cut[c]);
        std::size_t pos = 0;
        while (pos < part.size()) {
            std::size_t nl = part.find('\n', pos);
            std::size_t end = nl == std::string_view::npos ? part.size() : nl;
            if (!fn(part.substr(pos, end - pos))) return;
            pos = end + 1;
        }
    };
    std::vector<ChunkResult> results(chunks);
    ForEachChunk(chunks, chunks, [&](std::size_t c, std::size_t, std::size_t) {
        forEachLine(c, [&](std::string_view line) {
            ++results[c].lines;
            if (IsRecord(line)) ++results[c].records;
            return true;
        });
    });
    std::vector<std::int64_t> firstRecord(chunks + 1, 0), firstLine(chunks + 1, headerLines + 1);
    for (std::size_t c = 0; c < chunks; ++c) {
        firstRecord[c + 1] = firstRecord[c] + results[c].records;
        firstLine[c + 1] = firstLine[c] + results[c].lines;
    }
    const std::int64_t available = firstRecord[chunks];
    if (available < count)
        throw FileFormatError(prefix + std::to_string(firstLine[chunks]) + ": attesa la riga del triangolo " +
                              std::to_string(available + 1) + " di " + std::to_string(count) +
                              ", trovata la fine del file");

    std::vector<ModelTriangle> triangles(static_cast<std::size_t>(count));
    ForEachChunk(chunks, chunks, [&](std::size_t c, std::size_t, std::size_t) {
        std::int64_t record = firstRecord[c];
        std::int64_t lineNumber = firstLine[c];
        ChunkResult& result = results[c];
        forEachLine(c, [&](std::string_view line) {
            const std::int64_t here = lineNumber++;
            if (record >= count) return false;
            if (!IsRecord(line)) return true;
            Tokens fields{line};
            std::int32_t values[4];
            bool ok = true;
            for (std::int32_t& value : values) {
                auto token = fields.Next();
                ok = ok && token && ParseInteger(*token, value);
            }
            if (!ok || fields.Next()) {
                result.error = {here, ": attesi quattro numeri interi (il numero del triangolo e i suoi tre vertici)"};
                return false;
            }
            for (int k = 1; k < 4; ++k)
                if (values[k] < 1 || values[k] > vertexCount) {
                    result.error = {here, ": il vertice " + std::to_string(values[k]) + " non è compreso tra 1 e " +
                                              std::to_string(vertexCount)};
                    return false;
                }
            triangles[static_cast<std::size_t>(record++)] = {values[1] - 1, values[2] - 1, values[3] - 1};
            return true;
        });
    });
    for (const ChunkResult& result : results)
        if (result.error) throw FileFormatError(prefix + std::to_string(result.error->first) + result.error->second);
    return triangles;
}

}  // namespace pavio::tess2d
