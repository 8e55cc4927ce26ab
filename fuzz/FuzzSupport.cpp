/*
 * Runs the document's import and export handlers as a person would and aborts at the first broken
 * promise. A target queues a path in FuzzUserInterface, the handler takes it through Next, and the
 * messages, dialogs and cursor it leaves behind are checked along with the store. Import compares
 * StoreSnapshots around the command, and ExportAndCompare reads its own output back through Import
 * into a second document. ImportExchangeAndExport chains both over one input, starting from a
 * model already loaded, so that a failed import has something to damage.
 */
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <unistd.h>

#include "formats/FileCommands.h"
#include "model/CommandRules.h"
#include "textio/Numbers.h"

namespace pavio::fuzz {

void Broken(const std::string& what) {
    std::fprintf(stderr, "fuzz: broken: %s\n", what.c_str());
    std::abort();
}

// Collects the text outside double quotes and searches it for the system's error texts. For
// example, in: trovato "No such file or directory", what is searched is the word before the quote,
// so the message passes; unquoted, the same words abort.
void CheckMessage(std::string_view text) {
    Check(!text.empty(), "an empty message");
    Check(text.find('\0') == std::string_view::npos, "a message with a NUL byte: " + std::string(text));
    // The C library's own texts, in the C locale the fuzzers run in.
    static const std::vector<std::string> english = [] {
        std::vector<std::string> texts;
        // Built once, on the first call. Numbers without a text of their own yield "Unknown error"
        // and are left out.
        for (int e = 1; e < 134; ++e) {
            const char* t = std::strerror(e);
            if (t && std::strncmp(t, "Unknown error", 13) != 0) texts.emplace_back(t);
        }
        return texts;
    }();
    // What a message quotes of the file is the file's, whatever its language.
    std::string own;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Inside quotes a backslash takes the next character with it, so \" does not end the
        // quotation. Outside quotes a backslash is ordinary text.
        if (quoted && text[i] == '\\') ++i;  // an escaped quote or backslash
        else if (text[i] == '"') quoted = !quoted;
        else if (!quoted) own += text[i];
    }
    for (const std::string& t : english)
        Check(own.find(t) == std::string::npos, "a message in English: " + std::string(text));
}

void FuzzUserInterface::ShowMessage(std::string_view text) {
    CheckMessage(text);
    messages.emplace_back(text);
}

// Open and save dialogs draw on this one queue, so paths must be queued in the order the command
// asks for them. An empty queue answers as Cancel.
std::optional<ChosenFile> FuzzUserInterface::Next() {
    if (files.empty()) return std::nullopt;
    const std::filesystem::path path = files.front();
    files.pop_front();
    return ChosenFile{path.filename().string(), path.string()};
}

// Its lifetime is what counts as an open dialog: the constructor raises the interface's count and
// the destructor lowers it, which CheckIdle later expects to be zero. The interface must therefore
// outlive the dialog.
class CheckedDialog : public WaitDialog {
public:
    explicit CheckedDialog(FuzzUserInterface& ui) : m_ui(ui) { ++m_ui.m_dialogs; }
    ~CheckedDialog() override { --m_ui.m_dialogs; }
    void SetText(int, std::string_view text) override { CheckMessage(text); }
    void SetRange(int bar, std::int64_t count) override {
        Check(count >= 0, "a negative range");
        m_ranges[bar % kBars] = count;
    }
    void SetPos(int bar, std::int64_t position) override {
        // The end of the range is itself allowed: with a range of 10, position 10 passes and 11
        // aborts. Ranges start at zero, so a bar moved before its SetRange may stand at 0 and
        // nowhere else.
        Check(position >= 0 && position <= m_ranges[bar % kBars], "a bar beyond its range");
    }
    void Refresh() override {}

private:
    static constexpr int kBars = 64;
    FuzzUserInterface& m_ui;
    std::int64_t m_ranges[kBars] = {};
};

std::unique_ptr<WaitDialog> FuzzUserInterface::OpenWaitDialog(WaitDialogKind) {
    return std::make_unique<CheckedDialog>(*this);
}

// Call it after the handler has returned; during a command both counts may rightly be above zero.
void FuzzUserInterface::CheckIdle() const {
    Check(m_cursor == 0, "the wait cursor left on");
    Check(m_dialogs == 0, "a waiting dialog left open");
}

Scratch::Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pavio-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X in place, so the buffer must be writable and the path is copied
    // from it afterwards.
    Check(mkdtemp(pattern.data()) != nullptr, "no scratch directory");
    m_path = pattern;
}

Scratch::~Scratch() {
    // The error_code form keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void Scratch::Clear() {
    std::error_code ignored;
    // Removes the entries but keeps the directory, so paths built by File stay usable for the next
    // input.
    for (const auto& entry : std::filesystem::directory_iterator(m_path, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

void Scratch::Write(const std::string& name, const std::uint8_t* data, std::size_t size) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(static_cast<bool>(out), "cannot write the input file");
}

// Flattens the store into words that can be compared as one vector. Floats go in by their bits, so
// 0 and -0 differ, while a NaN equals itself, which a float comparison would deny.
StoreSnapshot::StoreSnapshot(const ModelStore& store) : fileName(store.fileName), filePath(store.filePath) {
    auto word = [&](float f) {
        std::uint32_t w;
        std::memcpy(&w, &f, sizeof w);
        words.push_back(w);
    };
    for (const auto* list : {&store.points, &store.filteredPoints}) {
        // The size goes before each list so that moving points between lists shows: two points and
        // one would otherwise give the same words as one and two.
        words.push_back(static_cast<std::uint32_t>(list->size()));
        for (const ModelPoint& p : *list) {
            word(p.x);
            word(p.y);
            word(p.z);
        }
    }
    for (const ModelTriangle& t : store.triangles)
        for (std::int32_t v : {t.vertexA, t.vertexB, t.vertexC}) words.push_back(static_cast<std::uint32_t>(v));
    for (const Vec3f* v : {&store.bboxMin, &store.bboxMax, &store.centre})
        for (float f : *v) word(f);
    word(store.scale);
    // The order is free, as long as each snapshot uses the same one.
    flags = {store.useFiltered, store.dataLoaded, store.pointsOnly, store.modelChanged, store.resetViewPending};
}

void CheckStore(const ModelStore& store) {
    // The active list, not necessarily the imported one, sets the limit for indices: with four
    // active points, 3 passes and 4 aborts. Having no active points is fine as long as there are
    // no triangles.
    const auto active = static_cast<std::int64_t>(store.ActivePoints().size());
    for (const ModelTriangle& t : store.triangles)
        for (std::int32_t v : {t.vertexA, t.vertexB, t.vertexC})
            Check(v >= 0 && v < active, "a triangle index outside the active points");
    // Both lists are checked, including the one not in use, since a later command may switch to
    // it.
    for (const auto* list : {&store.points, &store.filteredPoints})
        for (const ModelPoint& p : *list)
            Check(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "a point that is not finite");
    for (int k = 0; k < 3; ++k)
        Check(std::isfinite(store.bboxMin[k]) && std::isfinite(store.bboxMax[k]), "bounds that are not finite");
}

// Fills what a snapshot covers with values that an import has to replace or leave alone. The path
// differs from any scratch file, so a success that forgot to set it is noticed.
void LoadPreviousModel(ModelStore& store) {
    store.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    store.triangles = {{0, 1, 2}, {1, 2, 3}};
    store.filteredPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    BoundsTracker bounds;
    for (const ModelPoint& p : store.points) bounds.Add(p.x, p.y, p.z);
    bounds.Store(store);
    store.SetCurrentFile("before.mdl", "/before/before.mdl");
    store.dataLoaded = true;
    // Starts with the filtered copy in use, because Import demands that a success turn it off.
    store.useFiltered = true;
    store.pointsOnly = store.modelChanged = store.resetViewPending = false;
}

namespace {

DocumentCommand ImportCommand(Format format) {
    switch (format) {
        case Format::Points: return DocumentCommand::ImportPoints;
        case Format::Model: return DocumentCommand::ImportModel;
        case Format::Vrml: return DocumentCommand::ImportVrml;
        // The exchange formats share one import command, whichever format they name.
        default: return DocumentCommand::ImportExchange;
    }
}

DocumentCommand ExportCommand(Format format) {
    switch (format) {
        case Format::Points: return DocumentCommand::ExportPoints;
        case Format::Model: return DocumentCommand::ExportModel;
        case Format::Vrml: return DocumentCommand::ExportVrml;
        case Format::PlyAscii:
        case Format::PlyBinary: return DocumentCommand::ExportPly;
        case Format::Obj: return DocumentCommand::ExportObj;
        case Format::Stl: return DocumentCommand::ExportStl;
        case Format::Off: return DocumentCommand::ExportOff;
        // Exchange is good for importing alone; an export has to name its actual format. Broken
        // does not return, so no value is needed after it.
        case Format::Exchange: break;
    }
    Broken("no export for this format");
}

bool RunImport(CPavio11Doc& doc, Format format) {
    // Goes through ImportCommand, so the mapping from format to command stands in one place.
    switch (ImportCommand(format)) {
        case DocumentCommand::ImportPoints: return doc.OnImportPoints();
        case DocumentCommand::ImportModel: return doc.OnImportModel();
        case DocumentCommand::ImportVrml: return doc.OnImportVrml();
        default: return doc.OnImportExchange();
    }
}

bool RunExport(CPavio11Doc& doc, Format format) {
    switch (format) {
        case Format::Points: return doc.OnExportPoints();
        case Format::Model: return doc.OnExportModel();
        case Format::Vrml: return doc.OnExportVrml();
        case Format::PlyAscii: return doc.OnExportPly(false);
        case Format::PlyBinary: return doc.OnExportPly(true);
        case Format::Obj: return doc.OnExportObj();
        case Format::Stl: return doc.OnExportStl();
        // OFF has no handler of its own on the document here and goes through the shared exchange
        // export.
        case Format::Off: return ExportExchange(doc, DocumentCommand::ExportOff);
        case Format::Exchange: break;
    }
    Broken("no export for this format");
}

// What reading back the "%f" text of `value` gives.
float SixDecimals(float value) {
    // Room enough: the largest float has 39 digits before the point, which with sign, point and
    // six decimals makes 47 characters.
    char text[64];
    float read = 0;
    // FormatFixed6 gives the end of the text it wrote, which bounds the parse. For example,
    // 0.1234567 is written as 0.123457, and the float nearest to that is returned.
    Check(textio::ParseFloat(text, textio::FormatFixed6(value, text), read), "a written coordinate reads back");
    return read;
}

// Stricter than ==, which takes 0 and -0 for equal.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SamePoint(const ModelPoint& a, const ModelPoint& b) {
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

}  // namespace

bool Import(CPavio11Doc& doc, FuzzUserInterface& ui, Format format, const std::string& path) {
    ModelStore& store = doc.store;
    // Must be taken before the command runs, as the failure branch compares against it.
    const StoreSnapshot before(store);
    // Messages of an earlier command would upset the counts below.
    ui.messages.clear();
    ui.files.push_back(path);
    const bool imported = RunImport(doc, format);
    ui.CheckIdle();
    if (imported) {
        Check(ui.messages.empty(), "an import that succeeded with a message");
        Check(store.dataLoaded && store.filePath == path, "an import that did not load its file");
        Check(!store.useFiltered, "an import that kept the filtered copy in use");
        CheckStore(store);
    } else {
        // Exactly one: silence would hide the failure, and a second message would report it twice.
        Check(ui.messages.size() == 1, "a failed import without exactly one message");
        Check(StoreSnapshot(store) == before, "a failed import changed the store");
    }
    return imported;
}

bool ExportAndCompare(CPavio11Doc& doc, FuzzUserInterface& ui, Format format, const std::string& path) {
    const ModelStore& store = doc.store;
    // Asks the command's own rule first, so a refusal is an ordinary false and a failure after
    // this point aborts.
    if (!Allows(RuleOf(ExportCommand(format)).batch, store)) return false;
    const StoreSnapshot before(store);
    ui.messages.clear();
    ui.files.push_back(path);
    Check(RunExport(doc, format), "an export into a private directory failed");
    ui.CheckIdle();
    Check(ui.messages.size() == 1 && ui.messages[0].rfind("File ", 0) == 0, "an export without its confirmation");
    Check(StoreSnapshot(store) == before, "an export changed the store");

    // A separate store and interface keep the original model intact for the comparison.
    ModelStore again;
    FuzzUserInterface otherUi;
    CPavio11Doc other(again, otherUi);
    const bool own = format == Format::Points || format == Format::Model || format == Format::Vrml;
    // The message is built even when the check passes, and then there are no messages, hence the
    // test before messages[0]. Import also applies its own checks to the file read back.
    Check(Import(other, otherUi, own ? format : Format::Exchange, path),
          "an export that does not import back: " + (otherUi.messages.empty() ? "" : otherUi.messages[0]));
    // Exports are compared with the active points, which may be the filtered copy.
    const auto points = store.ActivePoints();
    // Has to come before the point count check, since welding corners and dropping unused points
    // can change the count.
    if (format == Format::Stl) {
        // STL keeps corners, not points: the same triangles over the same
        // coordinates (0 and -0 welded into one), points in order of first use.
        Check(again.triangles.size() == store.triangles.size(), "an STL export that reads back with other triangles");
        for (std::size_t t = 0; t < store.triangles.size(); ++t) {
            const ModelTriangle& a = store.triangles[t];
            const ModelTriangle& b = again.triangles[t];
            // Indices may differ while corners agree: a first triangle 5, 2, 7 comes back as 0, 1,
            // 2. So each corner is looked up in its own model and the coordinates are compared.
            const std::int32_t va[3] = {a.vertexA, a.vertexB, a.vertexC}, vb[3] = {b.vertexA, b.vertexB, b.vertexC};
            for (int k = 0; k < 3; ++k) {
                const ModelPoint& p = points[static_cast<std::size_t>(va[k])];
                const ModelPoint& q = again.points[static_cast<std::size_t>(vb[k])];
                // Plain == on purpose: a corner at -0 may come back as 0 after welding.
                Check(p.x == q.x && p.y == q.y && p.z == q.z, "an STL corner that reads back as another");
            }
        }
        return true;
    }
    Check(again.points.size() == points.size(), "an export that reads back with another point count");
    // A shifted model's exports carry the digits that give its floats back, less the same shift.
    const bool shifted = store.shift != Shift{0.0, 0.0, 0.0};
    if (shifted) Check(again.shift == store.shift, "an export that reads back with another shift");
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Pavio's formats without a shift are held to the value that survives six decimals, not to
        // the original float. Other formats, and any shifted model, must give the same bits.
        const bool same = own && !shifted ? SameBits(again.points[i].x, SixDecimals(points[i].x)) &&
                                                SameBits(again.points[i].y, SixDecimals(points[i].y)) &&
                                                SameBits(again.points[i].z, SixDecimals(points[i].z))
                                          : SamePoint(again.points[i], points[i]);
        Check(same, "an exported point that reads back as another");
    }
    // A point file carries no triangles, so there is nothing to compare. Elsewhere the order of
    // triangles and of their corners must survive too.
    if (format != Format::Points)
        Check(again.triangles == store.triangles, "exported triangles that read back as others");
    return true;
}

void ImportExchangeAndExport(const std::uint8_t* data, std::size_t size, const std::string& extension) {
    // One directory serves all inputs of the process; clearing it keeps files of the previous
    // input from being read back.
    static Scratch scratch;
    scratch.Clear();
    const std::string name = "in." + extension;
    scratch.Write(name, data, size);
    ModelStore store;
    FuzzUserInterface ui;
    CPavio11Doc doc(store, ui);
    // Must precede the import, or a failed one would be compared with an empty store.
    LoadPreviousModel(store);
    // A refused file is a valid outcome: Import has already checked the message and the untouched
    // store.
    if (!Import(doc, ui, Format::Exchange, scratch.File(name))) return;
    Check(store.pointsOnly == store.triangles.empty(), "a file without faces that did not load as points");
    // OFF takes any model; faces go out as the other meshes too, a file of points only as a point file.
    Check(ExportAndCompare(doc, ui, Format::Off, scratch.File("out.off")), "a model that cannot be exported as OFF");
    // A refusal here means the model has no faces to offer, so it must at least go out as points.
    if (!ExportAndCompare(doc, ui, Format::PlyAscii, scratch.File("out.ply"))) {
        Check(ExportAndCompare(doc, ui, Format::Points, scratch.File("out.pnt")), "points that cannot be exported");
        return;
    }
    // The results can be dropped: a mismatch aborts inside, and false merely says that the rule
    // does not allow this export.
    ExportAndCompare(doc, ui, Format::PlyBinary, scratch.File("out-binary.ply"));
    ExportAndCompare(doc, ui, Format::Obj, scratch.File("out.obj"));
    ExportAndCompare(doc, ui, Format::Stl, scratch.File("out.stl"));
}

}  // namespace pavio::fuzz
