// Models large enough that the reader and the writer split their lists over
// threads: the results must equal a plain printf / sscanf loop line by line,
// and a failure must name the first bad line in file order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "formats/VrmlReader.h"
#include "formats/VrmlWriter.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/TempDir.h"
#include "textio/AtomicTextWriter.h"
#include "textio/RecordReader.h"

namespace pavio {
namespace {

constexpr int kPoints = 70000;
constexpr int kTriangles = 90000;

struct Model {
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
};

Model RandomModel() {
    Model m;
    // A fixed seed repeats the model from run to run. The expected text is printed from the same
    // model, so the test does not depend on particular values.
    std::mt19937 random(61);
    // Wide magnitudes, negative zero and float ties for "%f" rounding.
    std::uniform_real_distribution<float> coordinate(-2000.0f, 2000.0f);
    std::uniform_int_distribution<int> exponent(-30, 30);
    m.points.resize(kPoints);
    for (ModelPoint& p : m.points)
        p = {coordinate(random), std::ldexp(coordinate(random), exponent(random)), coordinate(random) / 4096.0f};
    // Must be printed "-0.000000", with its sign, as printf does.
    m.points[5].x = -0.0f;
    // Looks like a tie at the sixth decimal, but the nearest float lies slightly below 5e-7, so
    // the right result is 0.000000. Rounding from the short decimal instead of the float's true
    // value would give 0.000001.
    m.points[6].y = 0.0000005f;
    // Printed in full by "%f", this has 39 digits before the point, far more than the other
    // coordinates need.
    m.points[7].z = 3e38f;
    std::uniform_int_distribution<int> index(0, kPoints - 1);
    m.triangles.resize(kTriangles);
    for (ModelTriangle& t : m.triangles) t = {index(random), index(random), index(random)};
    return m;
}

TEST(VrmlLarge, ExportEqualsAPrintfLoopAndMovesTheBarsInOrder) {
    testing::ScopedTempDir dir;
    const Model m = RandomModel();
    testing::FakeUserInterface ui;
    {
        // The inner block ends the dialog and the writer before the file is read, and Commit must
        // have succeeded by then.
        textio::AtomicTextWriter out(dir.File("big.wrl"));
        ASSERT_TRUE(out.Open());
        auto dialog = ui.OpenWaitDialog(WaitDialogKind::ModelLoad);
        WriteVrml(out, m.points, false, m.triangles, dialog.get());
        ASSERT_TRUE(out.Commit());
    }
    std::string points, colours, indices;
    char line[256];
    for (const ModelPoint& p : m.points) {
        std::snprintf(line, sizeof line, "         %f %f %f,\n", p.x, p.y, p.z);
        points += line;
        // One colour line for each point, so this list must keep the same length as the points
        // however the work is divided.
        colours += "    0.9 0.9 0.9,\n";
    }
    for (const ModelTriangle& t : m.triangles) {
        std::snprintf(line, sizeof line, "        %d, %d, %d, -1,\n", t.vertexA, t.vertexB, t.vertexC);
        indices += line;
    }
    const std::string text = testing::ReadWholeFile(dir.File("big.wrl"));
    // The index lines appear twice, under coordIndex and again under colorIndex, because each
    // corner takes the colour of its own point.
    const std::string expected = "point [\n" + points + "]\n}\ncolor Color {\ncolor [\n" + colours +
                                 "]\n}\ncoordIndex [\n" + indices + "]\ncolorIndex [\n" + indices + "]\n";
    const std::size_t start = text.find("point [\n");
    ASSERT_NE(start, std::string::npos);
    // Compared inside EXPECT_TRUE, so a difference does not print two texts of several megabytes.
    EXPECT_TRUE(text.compare(start, expected.size(), expected) == 0);
    EXPECT_EQ(text.substr(start + expected.size()),
              "colorPerVertex TRUE\nccw TRUE\nsolid TRUE\ncreaseAngle 8\n}\n}\n"
              "translation 0 0 0\ncenter 0 0 0\nscale 1 1 1\n}\n]\n}\n}\n");

    // The bars must receive every position from 0 upwards, once and in order, even if a later part
    // of a list is finished before an earlier one.
    std::vector<std::int64_t> pointSteps, triangleSteps;
    for (int i = 0; i < kPoints; ++i) pointSteps.push_back(i);
    for (int i = 0; i < kTriangles; ++i) triangleSteps.push_back(i);
    EXPECT_EQ(ui.Positions(wait::kModelPointsBar), pointSteps);
    EXPECT_EQ(ui.Positions(wait::kModelTrianglesBar), triangleSteps);
}

TEST(VrmlLarge, ImportEqualsAnSscanfLoopAndReportsTheFirstBadLine) {
    // Point lines in varied forms, read one by one with sscanf for the expected values.
    std::mt19937 random(62);
    // Four ways to write a point: with commas, with a tab and blanks, with text after the third
    // number, and with explicit signs. A reader has to accept all of them and ignore the rest of
    // the line, as sscanf does.
    const char* const forms[] = {"%.9g %.9g %.9g,", "  %f\t%f %f", "%.3e %.2f %.12g , 9", "+%.1f -%.0f %.5e"};
    std::string text = "#VRML V2.0 utf8\npoint [\n";
    std::vector<ModelPoint> expected;
    // No negative values, because the last form puts its own + or - in front and a second sign
    // would not be a number.
    std::uniform_real_distribution<float> coordinate(0.0f, 3000.0f);
    for (int i = 0; i < kPoints; ++i) {
        char line[256];
        std::snprintf(line, sizeof line, forms[i % 4], coordinate(random), coordinate(random), coordinate(random));
        float x, y, z;
        // The expected point is read back from the printed line, so the digits lost in forms such
        // as "%.1f" are lost on both sides.
        ASSERT_EQ(std::sscanf(line, "%f %f %f", &x, &y, &z), 3) << line;
        expected.push_back({x, y, z});
        text += std::string(i % 3, ' ') + line + "\n";
    }
    text += "]\ncoordIndex [\n";
    std::vector<ModelTriangle> triangles;
    for (int i = 0; i < kTriangles; ++i) {
        // The remainders keep every index below kPoints, although there are more triangles than
        // points. At i = 70000 the first index starts again at 0.
        const ModelTriangle t{i % kPoints, (i * 7) % kPoints, (i * 13) % kPoints};
        triangles.push_back(t);
        // Alternates a tight line without a final comma and a spaced one with it; both mean the
        // same triangle.
        text += (i % 2 ? std::to_string(t.vertexA) + "," + std::to_string(t.vertexB) + "," + std::to_string(t.vertexC) +
                             ",-1"
                       : "    " + std::to_string(t.vertexA) + ", " + std::to_string(t.vertexB) + ", " +
                             std::to_string(t.vertexC) + ", -1,") +
                "\n";
    }
    text += "]\n";

    const VrmlModel m = ReadVrml(text, "big.wrl");
    ASSERT_EQ(m.points.size(), expected.size());
    EXPECT_TRUE(m.points == expected);
    EXPECT_TRUE(m.triangles == triangles);

    // The same through the file, read in buffers of several sizes, also with CR LF line ends and with
    // lines longer than the buffer (a comment before the points, blanks after a point).
    testing::ScopedTempDir dir;
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string longLines = text;
    // Goes in right after the header line. It exceeds the 4096 and 65536 byte buffers but fits in
    // the two larger ones, so both situations are met.
    longLines.insert(longLines.find('\n') + 1, "#" + std::string(300000, 'x') + "\n");
    // Adding 8 passes "point [" and its line feed, so this finds the end of the first point's
    // line, where the blanks are inserted.
    const std::size_t second = longLines.find('\n', longLines.find("point [") + 8);
    longLines.insert(second, std::string(200000, ' '));
    // A long rest after the lists, which is looked through for the other layout's keyword lines.
    std::string tail = "colorIndex [\n";
    for (int i = 0; i < kTriangles; ++i) tail += "        1, 2, 3, -1,\n";
    tail += "]\n";
    const std::string withTail = text + tail;
    // Here each keyword and its bracket stand on separate lines. When such lists exist they are
    // the ones returned, so the result is one point and one triangle, not the large model in front
    // of them.
    const std::string withOtherLayout = withTail + "point\n[\n1 2 3,\n]\ncoordIndex\n[\n0, 0, 0, -1,\n]\n";
    for (const std::string* variant :
         std::vector<const std::string*>{&text, &crlf, &longLines, &withTail, &withOtherLayout}) {
        testing::WriteWholeFile(dir.File("big.wrl"), *variant);
        if (variant == &withOtherLayout) {
            for (std::size_t buffer : {std::size_t{4096}, std::size_t{8} << 20}) {
                const std::optional<VrmlModel> other = ReadVrml(*variant, "big.wrl", buffer);
                ASSERT_TRUE(other);
                EXPECT_EQ(other->points, (std::vector<ModelPoint>{{1, 2, 3}}));
                EXPECT_EQ(other->triangles, (std::vector<ModelTriangle>{{0, 0, 0}}));
            }
            continue;
        }
        // The smallest buffer cuts the text in many places and the largest may take it at once;
        // the model must not depend on where the cuts fall.
        for (std::size_t buffer : {std::size_t{4096}, std::size_t{65536}, std::size_t{1} << 20, std::size_t{8} << 20}) {
            SCOPED_TRACE(buffer);
            const std::optional<VrmlModel> fromFile = ReadVrml(*variant, "big.wrl", buffer);
            ASSERT_TRUE(fromFile);
            EXPECT_TRUE(fromFile->points == expected);
            EXPECT_TRUE(fromFile->triangles == triangles);
        }
    }

    // Two bad lines far apart, the later one in an earlier-finishing slot: the first is named.
    auto lineStart = [&](const std::string& s, int number) {
        std::size_t pos = 0;
        for (int i = 1; i < number; ++i) pos = s.find('\n', pos) + 1;
        return pos;
    };
    auto breakLine = [&](std::string s, int number, const std::string& replacement) {
        const std::size_t begin = lineStart(s, number);
        // Replaces the text up to the line feed but not the line feed itself, so the numbers of
        // all other lines stay valid and a second line can be broken by its original number.
        return s.replace(begin, s.find('\n', begin) - begin, replacement);
    };
    // Reads the text once with the default buffer and once in pieces of 65536 bytes; both must
    // fail with the very same message, line number included.
    auto expectFailure = [&](const std::string& bad, const std::string& message) {
        try {
            ReadVrml(bad, "big.wrl");
            ADD_FAILURE() << "read";
        } catch (const textio::TextFileError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        testing::WriteWholeFile(dir.File("bad.wrl"), bad);
        try {
            ReadVrml(bad, "big.wrl", 65536);
            ADD_FAILURE() << "read";
        } catch (const textio::TextFileError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    };
    expectFailure(breakLine(breakLine(text, kPoints - 10, "1 2"), 40000, "7 8"),
                  "Errore!! Il file big.wrl non è valido alla riga 40000: attese le tre coordinate di un punto, "
                  "trovato \"7 8\"");
    const int beforeFaces = kPoints + 4;  // header, "point [", the points, "]", then the "coordIndex [" line
    expectFailure(
        breakLine(breakLine(text, beforeFaces + 80000, "0 , 1, 2, -1"), beforeFaces + 50000, "1, 2, 70000, -1,"),
        "Errore!! Il file big.wrl non è valido alla riga " + std::to_string(beforeFaces + 50000) +
            ": la faccia usa il punto 70000, ma i punti letti sono 70000");
    // The list ends at its first "]": a bad line after it, in a later slot, is never looked at.
    const VrmlModel ended =
        ReadVrml(breakLine(breakLine(text, beforeFaces + 80000, "garbage"), beforeFaces + 30000, "  ]"), "big.wrl");
    // The "]" took the place of triangle 29999, counted from 0, so the 29999 triangles before it
    // remain.
    EXPECT_TRUE(ended.triangles == std::vector<ModelTriangle>(triangles.begin(), triangles.begin() + 29999));
}

}  // namespace
}  // namespace pavio
