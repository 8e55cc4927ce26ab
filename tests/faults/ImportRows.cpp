// Fault-table rows: files to import: the point, model and VRML files and the exchange formats.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/faults/FaultTable.h"

namespace pavio::faults {
namespace {

// A PCD of x, y and z floats up to its DATA line.
std::string Pcd(const std::string& width, const std::string& height, const std::string& points,
                const std::string& data) {
    return "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nWIDTH " + width + "\nHEIGHT " + height + "\nPOINTS " +
           points + "\nDATA " + data + "\n";
}

// An LZF stream of literal runs that gives `bytes` bytes.
std::string Runs(std::size_t bytes) {
    std::string stream;
    // Each turn covers up to 32 bytes of output, the longest literal run LZF has. For 36 bytes the
    // runs are of 32 and 4, and for 0 the stream stays empty.
    for (std::size_t at = 0; at < bytes; at += 32) {
        const std::size_t n = std::min<std::size_t>(32, bytes - at);
        // A control byte below 32 means a literal run of one byte more than its value, so a run of
        // 32 is marked 31. The stream is thus one byte longer per run than what it gives: 36 bytes
        // take 33 + 5 = 38, and 40 take 33 + 9 = 42.
        stream += static_cast<char>(n - 1);
        stream += std::string(n, 'a');
    }
    return stream;
}

// Three points compressed into `stream`, said to give `stated` bytes.
std::string Compressed(const std::string& stream, std::uint32_t stated) {
    // Three points of three 4-byte floats are 36 bytes unpacked. A row that states 36 agrees with
    // the header, whatever its stream really gives.
    std::string bytes = Pcd("3", "1", "3", "binary_compressed");
    // After the DATA line come two 32-bit sizes, the compressed one first and then the unpacked
    // one. They are written low byte first, by shifts, so the result does not hang on the
    // machine's byte order: 38 becomes 38, 0, 0, 0. The first is always the stream's true length;
    // only the second can be made to lie.
    for (std::uint32_t word : {static_cast<std::uint32_t>(stream.size()), stated})
        for (int k = 0; k < 4; ++k) bytes += static_cast<char>((word >> (8 * k)) & 0xff);
    return bytes + stream;
}

// A file of `name` that holds 16 MiB of zero bytes and takes no room on the disk.
void ZeroFilled(const std::string& name) {
    // The file must exist before it can be resized, since resize_file creates none.
    Write(name, "");
    // Growing a file this way fills it with bytes that read as zero. The 16 is widened before the
    // shift, which gives 16777216 bytes.
    fs::resize_file(name, std::uintmax_t{16} << 20);
}

}  // namespace

// Arrange makes the file and RunCommand then answers the file dialog with its path. The message is
// matched as a part of what is shown, so a row gives just the words and line number it is about,
// and a changed text in a reader must be changed here too. RunRow holds a Refused row to the
// untouched store by itself. For a Done row it knows only that the command succeeded, so the row's
// check must show what was read. Names become test names: they must be unique, of letters, digits
// and underscores only.
std::vector<Row> ImportRows() {
    // The fields are set by position. A row with a check but no file to be changed therefore needs
    // the empty braces before it, in the place of the writes.
    return {
        // ---- files to import ----
        {"MissingFile", [](Context&) {}, Command::ImportPoints, "missing.pnt", Outcome::Refused,
         "Errore!! Impossibile aprire il file di punti richiesto\n"},
        {"Directory", [](Context&) { fs::create_directory("folder.mdl"); }, Command::ImportModel, "folder.mdl",
         Outcome::Refused, "folder.mdl: è una cartella"},
        {"UnreadableFile",
         [](Context& c) {
             // The content is a valid file of one point, so nothing but the permission can be the
             // cause of the refusal. It is written first, while the file can still be opened.
             Write("secret.pnt", "1\n0 0 0\n");
             chmod("secret.pnt", 0);
             // Mode 0 does not stop a process that may override permissions, as root's can.
             // Without this call the import could succeed when the tests run as root.
             WithoutPermissionOverride(c);
         },
         Command::ImportPoints, "secret.pnt", Outcome::Refused, "secret.pnt: permesso negato"},
        {"EndlessDevice", [](Context&) {}, Command::ImportPoints, "/dev/zero", Outcome::Refused,
         "/dev/zero: non è un file regolare: è un dispositivo a caratteri"},
        {"FifoWithoutWriter", [](Context&) { mkfifo("pipe.wrl", 0600); }, Command::ImportVrml, "pipe.wrl",
         Outcome::Refused, "pipe.wrl: non è un file regolare: è una FIFO"},
        {"NulBytePoints", Given("nul.pnt"), Command::ImportPoints, "nul.pnt", Outcome::Refused,
         "alla riga 3: atteso la coordinata y di un punto (un numero), trovato \"0\\x00\""},
        {"NulByteVrml", Given("nul.wrl"), Command::ImportVrml, "nul.wrl", Outcome::Refused,
         "alla riga 4: attese le tre coordinate di un punto, trovato \"1 0\\x00 0,\""},
        {"VeryLongLinePoints",
         [](Context&) { Write("long.pnt", "3 " + std::string(3 << 20, ' ') + "0 0 0 1 0 0 0 1 0"); },
         Command::ImportPoints,
         "long.pnt",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"VeryLongLineVrml",
         [](Context&) {
             // The header is written anew and the fixture's own, 15 characters and a line end, is
             // cut off with substr(16). The comment of 3 MiB then stands between the header and
             // the scene, and the three points after it show that reading went on past it.
             Write("long.wrl", "#VRML V2.0 utf8\n#" + std::string(3 << 20, 'x') + "\n" + Fixture("hex.wrl").substr(16));
         },
         Command::ImportVrml,
         "long.wrl",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"VeryLongToken",
         [](Context&) { Write("token.pnt", "1\n" + std::string(2 << 20, '7') + " 0 0\n"); },
         Command::ImportPoints,
         "token.pnt",
         Outcome::Refused,
         "alla riga 2: atteso la coordinata x di un punto (un numero finito, al più 3.4e38 in valore assoluto), "
         "trovato \"7777777777777777777777777777777777777777...\"",
         {},
         [](Context& c) {
             // The token is 2 MiB of digits, and the expected text shows only its start and three
             // dots. That match alone would pass if the rest followed later in the message, so the
             // length is limited too. It counts bytes, so an accented letter counts as two.
             if (c.ui.messages.back().size() > 300) c.Fail("the message shows the whole token");
         }},
        // A count of 0 before a megabyte of text: the empty lists must not be read as threads read long ones.
        {"ZeroPointsThenAMegabyte",
         [](Context&) { Write("zero.pnt", "0\n" + Repeated("1 2 3\n", 1 << 20)); },
         Command::ImportPoints,
         "zero.pnt",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 0); }},
        {"ZeroTrianglesThenAMegabyte",
         [](Context&) { Write("zero.mdl", "3\n0 0 0\n1 0 0\n0 1 0\n0\n" + Repeated("0 1 2\n", 1 << 20)); },
         Command::ImportModel,
         "zero.mdl",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // The three points come before the count of 0 and must be kept; only the triangle
             // list is to be empty.
             ExpectPoints(c, 3);
             // The lines after the count are well-formed triangles with indices in range. A reader
             // that went on past the count would take them without an error, and only this check
             // would tell.
             if (!c.store.triangles.empty()) c.Fail("triangles read after a count of 0");
         }},
        {"NoFinalLineEndPoints",
         Given("no-final-line-end.pnt"),
         Command::ImportPoints,
         "no-final-line-end.pnt",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"NoFinalLineEndModel",
         Given("no-final-line-end.mdl"),
         Command::ImportModel,
         "no-final-line-end.mdl",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"NoFinalLineEndVrml",
         Given("no-final-line-end.wrl"),
         Command::ImportVrml,
         "no-final-line-end.wrl",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"BomPoints", Given("bom.pnt"), Command::ImportPoints, "bom.pnt", Outcome::Refused,
         "riga 1: atteso il numero dei punti (un numero intero), trovato \"<U+FEFF>3\" (il file inizia con il segno "
         "BOM"},
        {"BomVrml", Given("bom.wrl"), Command::ImportVrml, "bom.wrl", Outcome::Refused,
         "trovato \"<U+FEFF>#VRML V2.0 utf8\" (il file inizia con il segno BOM"},
        {"CrOnlyLineEndsPoints",
         Given("cr-only.pnt"),
         Command::ImportPoints,
         "cr-only.pnt",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"CrOnlyLineEndsVrml",
         Given("cr-only.wrl"),
         Command::ImportVrml,
         "cr-only.wrl",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // A VRML comment runs to the end of its line, and the header is one. If a lone CR did
             // not end a line, the header would swallow the whole file and no point would be
             // found.
             ExpectPoints(c, 3);
             // The face is counted apart from the points, as a reader could lose it and still
             // succeed with three points.
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"HugeCountInTwentyBytes",
         Given("huge-count.pnt"),
         Command::ImportPoints,
         "huge-count.pnt",
         Outcome::Refused,
         "il numero dei punti (2000000000) è maggiore di quanto il file possa contenere",
         {},
         [](Context& c) {
             // The row runs in a process forked for it, so what other rows' processes used does
             // not count here.
             rusage usage{};
             getrusage(RUSAGE_SELF, &usage);
             // The figure is the peak of resident memory in kilobytes, as Linux gives it, so 1 <<
             // 20 of them are 1 GiB. Two billion points of three floats would take 24 GB, far over
             // the limit. Memory that is reserved but never touched does not show in it.
             if (usage.ru_maxrss > 1 << 20) c.Fail("more than 1 GiB of memory used");  // kilobytes
         }},
        {"HugeTriangleCount", Given("huge-triangle-count.mdl"), Command::ImportModel, "huge-triangle-count.mdl",
         Outcome::Refused, "il numero dei triangoli (2000000000) è maggiore di quanto il file possa contenere"},
        {"NotANumberCoordinate", Given("nan.pnt"), Command::ImportPoints, "nan.pnt", Outcome::Refused,
         "nan.pnt non è valido alla riga 3: atteso la coordinata x di un punto (un numero finito"},
        {"InfiniteCoordinate", Given("inf.pnt"), Command::ImportPoints, "inf.pnt", Outcome::Refused,
         "inf.pnt non è valido alla riga 3: atteso la coordinata y di un punto (un numero finito"},
        {"CoordinateBeyondFloat", Given("beyond-float.mdl"), Command::ImportModel, "beyond-float.mdl", Outcome::Refused,
         "alla riga 3: atteso la coordinata z di un punto (un numero finito"},
        {"NotANumberVrml", Given("nan.wrl"), Command::ImportVrml, "nan.wrl", Outcome::Refused,
         "nan.wrl non è valido alla riga 5: attese tre coordinate, ognuna un numero finito"},
        {"HexadecimalPoints",
         Given("hex.pnt"),
         Command::ImportPoints,
         "hex.pnt",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // The size is tested first, so that the indices after it are valid. Both 8 and 3 are
             // exact in a float and need no tolerance. A reader that stopped at the x of a
             // hexadecimal number would give 0 instead.
             if (c.store.points.size() != 3 || c.store.points[1].x != 8 || c.store.points[2].y != 3)
                 c.Fail("hexadecimal floats read wrongly");
         }},
        {"HexadecimalVrml",
         Given("hex.wrl"),
         Command::ImportVrml,
         "hex.wrl",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // The same values are expected as from the point file, so the two readers must agree
             // on hexadecimal numbers. VeryLongLineVrml uses this fixture as well and relies on
             // its three points.
             if (c.store.points.size() != 3 || c.store.points[1].x != 8 || c.store.points[2].y != 3)
                 c.Fail("hexadecimal floats read wrongly");
         }},
        {"FileCutShortWhileRead",
         [](Context& c) {
             // A line of a point takes at least six characters, so 60000 points make a file of
             // some 360 kB or more. The cut to 4096 bytes is sure to take away most of it.
             Write("shrinking.pnt", PointFileOf(ManyPoints(60000)));
             // RunRow records the files after arrange and before the command. The cut made here
             // thus looks like a change by the command, which is why the row lists its own input
             // among the files that may change.
             c.ui.hook = [](int, std::int64_t, bool range) {
                 // Only the setting of a range triggers the cut, not each move of the bar: the
                 // import has begun by then, so it is not simply given a short file. A second
                 // range would cut to the same length and change nothing.
                 if (range) truncate("shrinking.pnt", 4096);
             };
         },
         Command::ImportPoints,
         "shrinking.pnt",
         Outcome::Refused,
         "è stato accorciato mentre veniva letto",
         {"shrinking.pnt"}},

        // ---- exchange files to import (PLY, OBJ, STL, XYZ, LAS) ----
        {"NulBytePly", Given("nul.ply"), Command::ImportExchange, "nul.ply", Outcome::Refused,
         "nul.ply non è valido alla riga 11: atteso la coordinata y di un punto (un numero finito), "
         "trovato \"0\\x00\""},
        {"NulByteObj", Given("nul.obj"), Command::ImportExchange, "nul.obj", Outcome::Refused,
         "nul.obj non è valido alla riga 2: atteso la coordinata y di un punto (un numero finito), "
         "trovato \"0\\x00\""},
        // A damaged line is no statement to skip: the vertices after it would be numbered wrongly.
        {"NulByteObjKeyword", Given("nul-keyword.obj"), Command::ImportExchange, "nul-keyword.obj", Outcome::Refused,
         "nul-keyword.obj non è valido alla riga 2: atteso un comando OBJ (v, f, vt, ...), trovato \"\\x00v\""},
        {"NulByteStl", Given("nul.stl"), Command::ImportExchange, "nul.stl", Outcome::Refused,
         "nul.stl non è valido alla riga 5: atteso la coordinata y di un punto (un numero finito), "
         "trovato \"0\\x00\""},
        {"NulByteXyz", Given("nul.xyz"), Command::ImportExchange, "nul.xyz", Outcome::Refused,
         "nul.xyz non è valido alla riga 2: atteso la coordinata y di un punto (un numero finito), "
         "trovato \"0\\x00\""},
        {"VeryLongLinePly",
         [](Context&) {
             // The fixture has no line end at its end, so the row adds one below. That leaves the
             // long line as the only unusual thing in the file.
             const std::string ply = Fixture("no-final-line-end.ply");
             // The first three characters, the word ply, are written anew. What is left of the
             // fixture starts with the line end after that word, and this ends the long comment;
             // the format line then follows as usual.
             Write("long.ply", "ply\ncomment " + std::string(3 << 20, 'x') + ply.substr(3) + "\n");
         },
         Command::ImportExchange,
         "long.ply",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"VeryLongLineObj",
         [](Context&) { Write("long.obj", "# " + std::string(3 << 20, 'x') + "\n" + Fixture("bom.obj").substr(3)); },
         Command::ImportExchange,
         "long.obj",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"VeryLongLineStl",
         [](Context&) { Write("long.stl", "solid " + std::string(3 << 20, 's') + Fixture("bom.stl").substr(10)); },
         Command::ImportExchange,
         "long.stl",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"VeryLongLineXyz",
         [](Context&) { Write("long.xyz", "0 0 0" + std::string(3 << 20, ' ') + "7\n1 0 0\n0 1 0\n"); },
         Command::ImportExchange,
         "long.xyz",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"NoFinalLineEndPly",
         Given("no-final-line-end.ply"),
         Command::ImportExchange,
         "no-final-line-end.ply",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // Three points alone do not prove that the end of the file was read, since a reader
             // that drops an unended last line may lose only a face.
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        // Other programs may write one: it is no part of the text.
        {"BomPly",
         Given("bom.ply"),
         Command::ImportExchange,
         "bom.ply",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // PLY is known by its first word, so the sign must be passed over before that word is
             // compared. The point and VRML files differ here: BomPoints and BomVrml expect a
             // refusal for the same sign.
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"CrOnlyLineEndsPly",
         Given("cr-only.ply"),
         Command::ImportExchange,
         "cr-only.ply",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // If CR were not a line end, the header would be one single line and neither the
             // counts nor the data after it could be found.
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"NoFinalLineEndObj",
         Given("no-final-line-end.obj"),
         Command::ImportExchange,
         "no-final-line-end.obj",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // A face in an OBJ names its corners by number, so it can only be right if the
             // vertices before it were all read.
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        // Other programs may write one: it is no part of the text.
        {"BomObj",
         Given("bom.obj"),
         Command::ImportExchange,
         "bom.obj",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // The sign is three bytes in UTF-8 and would otherwise stick to the first keyword of
             // the file. VeryLongLineObj takes this same fixture and drops those three bytes with
             // substr(3), so the fixture must go on starting with the sign.
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"CrOnlyLineEndsObj",
         Given("cr-only.obj"),
         Command::ImportExchange,
         "cr-only.obj",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // OBJ has one statement to a line. Without CR as a line end the whole file would be
             // one statement, and its later vertices and its face would be lost.
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"NoFinalLineEndStl",
         Given("no-final-line-end.stl"),
         Command::ImportExchange,
         "no-final-line-end.stl",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // An STL has no list of points, only the corners of its facets, so the three points
             // here are the corners of the one triangle.
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        // Other programs may write one: it is no part of the text.
        {"BomStl",
         Given("bom.stl"),
         Command::ImportExchange,
         "bom.stl",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // A text STL starts with the word solid, and the sign stands before it, so a test of
             // the very first bytes could take the file for a binary one. VeryLongLineStl cuts ten
             // bytes off the front of this fixture, so its first line cannot change in length
             // without that row.
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"CrOnlyLineEndsStl",
         Given("cr-only.stl"),
         Command::ImportExchange,
         "cr-only.stl",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // The points come from the facet's corners, so both counts fail together if the
             // vertex lines are not told apart at each CR.
             ExpectPoints(c, 3);
             if (c.store.triangles.size() != 1) c.Fail("the face was not read");
         }},
        {"NoFinalLineEndXyz",
         Given("no-final-line-end.xyz"),
         Command::ImportExchange,
         "no-final-line-end.xyz",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        // Other programs may write one: it is no part of the text.
        {"BomXyz",
         Given("bom.xyz"),
         Command::ImportExchange,
         "bom.xyz",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"CrOnlyLineEndsXyz",
         Given("cr-only.xyz"),
         Command::ImportExchange,
         "cr-only.xyz",
         Outcome::Done,
         "",
         {},
         [](Context& c) { ExpectPoints(c, 3); }},
        {"HugeCountBinaryPly", Given("huge-count-binary.ply"), Command::ImportExchange, "huge-count-binary.ply",
         Outcome::Refused, "riga 3: il numero dei punti (2000000000) è maggiore di quanto il file possa contenere"},
        {"HugeCountStl", Given("huge-count.stl"), Command::ImportExchange, "huge-count.stl", Outcome::Refused,
         "il numero dei triangoli (2000000000) è maggiore di quanto il file possa contenere"},
        {"HugeCountLas", Given("huge-count.las"), Command::ImportExchange, "huge-count.las", Outcome::Refused,
         "il numero dei punti (2000000000) è maggiore di quanto il file possa contenere"},

        // ---- OFF and PCD ----
        {"CountBeyondFileOff", [](Context&) { Write("count.off", "OFF\n2000000000 1 0\n0 0 0\n"); },
         Command::ImportExchange, "count.off", Outcome::Refused,
         "count.off non è valido alla riga 2: il numero dei punti (2000000000) è maggiore di quanto il file possa "
         "contenere"},
        {"FaceOfTwoOff", [](Context&) { Write("two.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n2 0 1  \n"); },
         Command::ImportExchange, "two.off", Outcome::Refused,
         "two.off non è valido alla riga 6: attesa una faccia di almeno tre vertici, trovati 2"},
        {"IndexOutOfRangeOff", [](Context&) { Write("index.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n"); },
         Command::ImportExchange, "index.off", Outcome::Refused,
         "index.off non è valido alla riga 6: atteso un indice di punto compreso tra 0 e 2, trovato 3"},
        {"NanCoordinateOff", [](Context&) { Write("nan.off", "OFF\n2 0 0\n0 0 0\nnan 1 0\n"); },
         Command::ImportExchange, "nan.off", Outcome::Refused,
         "nan.off non è valido alla riga 4: atteso la coordinata x di un punto (un numero finito), trovato \"nan\""},
        {"InfiniteCoordinateOff", [](Context&) { Write("inf.off", "OFF\n2 0 0\n0 0 0\n1 1e39 0\n"); },
         Command::ImportExchange, "inf.off", Outcome::Refused,
         "inf.off non è valido alla riga 4: atteso la coordinata y di un punto (un numero finito), trovato "
         "\"1e39\""},
        {"FourDimensionsOff", [](Context&) { Write("four.off", "4OFF\n1 0 0\n0 0 0 0\n"); }, Command::ImportExchange,
         "four.off", Outcome::Refused,
         "four.off non è valido alla riga 1: \"4OFF\": sono letti solo i file OFF in 3D, non quelli in 4 o in n "
         "dimensioni"},
        {"PointsNotWidthTimesHeightPcd",
         [](Context&) { Write("grid.pcd", Pcd("2", "2", "3", "ascii") + "0 0 0\n1 0 0\n0 1 0\n"); },
         Command::ImportExchange, "grid.pcd", Outcome::Refused,
         "grid.pcd non è valido alla riga 7: il numero dei punti (3) non è WIDTH × HEIGHT (2 × 2)"},
        {"SizeNotOfTypePcd",
         [](Context&) {
             // Pcd() always writes a size of 4 for the three fields, so this header is spelled
             // out. Only the last size is wrong, which makes the message name z, and the SIZE line
             // is the third.
             Write("size.pcd",
                   "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 2\nTYPE F F F\nWIDTH 1\nHEIGHT 1\nPOINTS 1\n"
                   "DATA ascii\n0 0 0\n");
         },
         Command::ImportExchange, "size.pcd", Outcome::Refused,
         "size.pcd non è valido alla riga 3: il campo \"z\" di tipo F ha dimensione 2, ma il tipo F vuole 4 o 8 "
         "byte, I e U 1, 2, 4 o 8"},
        // Three points of 12 bytes, as runs of 32 bytes and fewer.
        {"CompressedSizeBeyondFilePcd",
         [](Context&) {
             // The whole file is consistent: the stream is 38 bytes long and gives the 36 bytes
             // stated. The fault comes only from the cut that follows.
             const std::string whole = Compressed(Runs(36), 36);
             // The last five bytes are exactly the second run, its control byte and its four
             // letters. The header still says 38 compressed bytes, but 33 are left, the two
             // numbers in the message. The run that remains is whole, so the stated size is what
             // gives the cut away.
             Write("short.pcd", whole.substr(0, whole.size() - 5));
         },
         Command::ImportExchange, "short.pcd", Outcome::Refused,
         "short.pcd non è valido: la dimensione dei dati compressi (38 byte) è maggiore di quanto il file possa "
         "contenere (33 byte dopo l'intestazione)"},
        {"LzfOverrunPcd", [](Context&) { Write("overrun.pcd", Compressed(Runs(40), 36)); }, Command::ImportExchange,
         "overrun.pcd", Outcome::Refused,
         "overrun.pcd non è valido: i dati compressi LZF danno più dei 36 byte dichiarati (al byte 33 dei dati "
         "compressi)"},
        // An organised cloud's pixels that saw nothing: left out as the libraries leave them, and told.
        {"NanPointsPcd",
         [](Context&) { Write("scan.pcd", Pcd("2", "2", "4", "ascii") + "0 0 0\nnan nan nan\n1 0 0\n0 1 nan\n"); },
         Command::ImportExchange,
         "scan.pcd",
         Outcome::Done,
         "",
         {},
         [](Context& c) {
             // The grid of 2 × 2 has four points. The second is NaN throughout and the fourth only
             // in z, and one missing coordinate is enough to leave a point out, so (0, 0, 0) and
             // (1, 0, 0) remain.
             ExpectPoints(c, 2);
             // RunRow complains only of more than one message, so a single box after a successful
             // import would pass without this check.
             if (!c.ui.messages.empty()) c.Fail("the points left out were told in a message box");
             // The whole list is compared: the line must be there once, with the right count, and
             // no other status line beside it.
             if (c.ui.statusLines != std::vector<std::string>{"scan.pcd: tralasciati 2 punti senza coordinate (NaN)"})
                 c.Fail("the points left out were not told on the message line");
         }},
        // ---- documents to open ----
        {"DocumentOfAnotherFormat", [](Context&) { Write("points.pvo", "1\n0 0 0\n"); }, Command::OpenDocument,
         "points.pvo", Outcome::Refused, "alla riga 1: atteso \"PAVIO-DOCUMENT 1\""},
        {"DocumentOfAnotherVersion", Given("version-9.pvo"), Command::OpenDocument, "version-9.pvo", Outcome::Refused,
         "è nella versione 9 del formato dei documenti di Pavio"},
        {"DocumentIndexOutOfRange", Given("index-out-of-range.pvo"), Command::OpenDocument, "index-out-of-range.pvo",
         Outcome::Refused, "alla riga 12: atteso un indice di punto compreso tra 0 e 2, trovato 3"},
        {"DocumentHugeCount", Given("huge-count.pvo"), Command::OpenDocument, "huge-count.pvo", Outcome::Refused,
         "il numero dei punti (2000000000) è maggiore di quanto il file possa contenere"},
        {"DocumentCutShort", Given("cut-short.pvo"), Command::OpenDocument, "cut-short.pvo", Outcome::Refused,
         "atteso SHIFT, trovata la fine del file"},
        {"DocumentNulByte", Given("nul.pvo"), Command::OpenDocument, "nul.pvo", Outcome::Refused,
         "alla riga 5: atteso la coordinata y di un punto (un numero), trovato \"0\\x00\""},
        {"DocumentDirectory", [](Context&) { fs::create_directory("folder.pvo"); }, Command::OpenDocument, "folder.pvo",
         Outcome::Refused, "Impossibile aprire il documento.\n{dir}/folder.pvo: è una cartella"},
        {"DocumentFifo", [](Context&) { mkfifo("pipe.pvo", 0600); }, Command::OpenDocument, "pipe.pvo",
         Outcome::Refused, "pipe.pvo: non è un file regolare: è una FIFO"},
        // ---- first bytes, faces, sizes ----
        // A zero-filled (sparse) file is refused from its first bytes, before anything reads the rest of it.
        {"ZeroFilledPly", [](Context&) { ZeroFilled("zeros.ply"); }, Command::ImportExchange, "zeros.ply",
         Outcome::Refused, "zeros.ply non è valido alla riga 1: atteso del testo, trovato un byte nullo (\\x00)"},
        {"ZeroFilledPoints", [](Context&) { ZeroFilled("zeros.pnt"); }, Command::ImportPoints, "zeros.pnt",
         Outcome::Refused, "zeros.pnt non è valido alla riga 1: atteso del testo, trovato un byte nullo (\\x00)"},
        {"ZeroFilledDocument", [](Context&) { ZeroFilled("zeros.pvo"); }, Command::OpenDocument, "zeros.pvo",
         Outcome::Refused, "zeros.pvo non è valido alla riga 1: atteso del testo, trovato un byte nullo (\\x00)"},
        // One rule for faces of fewer than three corners: refused, in the same words, in every format.
        {"TwoCornerFacePly",
         [](Context&) {
             Write("two.ply",
                   "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                   "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n"
                   "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n2 0 1\n");
         },
         Command::ImportExchange, "two.ply", Outcome::Refused,
         "alla riga 14: attesa una faccia di almeno tre vertici, trovati 2"},
        {"TwoCornerFaceBinaryPly",
         [](Context&) {
             // Binary data has no lines, so this row's message counts faces instead, from 0: the
             // second face is face 1.
             std::string ply =
                 "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                 "property float y\nproperty float z\nelement face 2\n"
                 "property list uchar int vertex_indices\nend_header\n";
             // The three vertices, of three 4-byte floats each, are 36 bytes, all at the origin.
             // Their places do not matter here, but their length does, since the faces are read
             // right after them.
             ply += std::string(36, '\0');
             // A face is a count of one byte and then its indices of four bytes each, low byte
             // first. The good face of three corners takes 1 + 12 = 13 bytes and the bad one of
             // two takes 1 + 8 = 9. The lengths are given because a string made from the bare
             // literal would end at its first zero byte.
             ply += std::string("\x03\0\0\0\0\x01\0\0\0\x02\0\0\0", 13) + std::string("\x02\0\0\0\0\x01\0\0\0", 9);
             Write("two-binary.ply", ply);
         },
         Command::ImportExchange, "two-binary.ply", Outcome::Refused,
         "two-binary.ply non è valido: la faccia 1: attesa una faccia di almeno tre vertici, trovati 2"},
        {"TwoCornerFaceStl",
         [](Context&) {
             Write("two.stl",
                   "solid two\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\n"
                   "endfacet\nendsolid two\n");
         },
         Command::ImportExchange, "two.stl", Outcome::Refused,
         "alla riga 6: attesa una faccia di almeno tre vertici, trovati 2"},
        // Bytes past a binary STL's last triangle: the size and the count named, nothing read.
        {"BytesBeyondCountStl",
         [](Context&) {
             // A binary STL starts with 80 bytes of free text. Spaces keep it from beginning with
             // the word solid, which marks the text form.
             std::string stl(80, ' ');
             // The count of 1 is in four bytes, low byte first, with its length given because of
             // the zeros in it. One triangle of 50 bytes follows, and then ten bytes too many: 80
             // + 4 + 50 + 10 = 144, where the count asks for 134.
             stl += std::string("\x01\0\0\0", 4) + std::string(50, '\0') + std::string(10, 'x');
             Write("beyond.stl", stl);
         },
         Command::ImportExchange, "beyond.stl", Outcome::Refused,
         "beyond.stl non è valido: è di 144 byte, ma il numero dei triangoli (1) ne vuole 134 (84 + 50 × 1)"},
    };
}

}  // namespace pavio::faults
