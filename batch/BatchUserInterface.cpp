/*
 * Answers the document's dialogs from values that a step stored in the public fields, and writes
 * what the document reports to two streams. Numeric texts are checked when their dialog is asked
 * for; a refused one is named in a line on m_err and the method returns false. A missing answer
 * counts as a cancelled dialog. nextFile and nextTolerance are used up by one dialog, while
 * tess2d, tess3d, gridSize and hrbfValues stay until another step overwrites them. Reports go to
 * m_out, as plain lines or one JSON object each; messages and the progress bar go to m_err.
 */
#include "batch/BatchUserInterface.h"

#include <chrono>
#include <filesystem>

#include "hrbf/HrbfParameters.h"

namespace pavio::batch {
namespace {

// A one-line bar on a terminal, redrawn a few times a second at most.
class ProgressLine : public WaitDialog {
public:
    // m_caption is a view, so the caption's characters must outlive the bar.
    ProgressLine(std::FILE* err, WaitDialogKind kind) : m_err(err), m_caption(LayoutOf(kind).caption) {}
    ~ProgressLine() override {
        // Returns to the start of the line and erases it, so the next message does not begin
        // behind the remains of the bar. Nothing is written if no bar was ever drawn.
        if (m_drawn) std::fprintf(m_err, "\r\033[K");
    }
    void SetText(int, std::string_view text) override { m_text = text; }
    void SetRange(int bar, std::int64_t count) override {
        // The bar that last received a range is the one shown; SetPos ignores positions for
        // another.
        m_bar = bar;
        m_count = count;
    }
    void SetPos(int bar, std::int64_t position) override {
        // Calls for another bar are not counted, as the first test ends the condition. Of the
        // others only the 4096th, 8192nd and so on go further, which spares a busy loop the clock
        // reading in Draw(). Refresh() therefore shows the position of the last such call.
        if (bar != m_bar || ++m_calls % 4096 != 0) return;
        m_position = position;
        Draw();
    }
    void Refresh() override { Draw(); }

private:
    void Draw() {
        auto now = std::chrono::steady_clock::now();
        // m_drawn lets the first drawing through whatever m_last holds; later ones less than 100
        // ms after the previous are dropped.
        if (m_drawn && now - m_last < std::chrono::milliseconds(100)) return;
        m_last = now;
        m_drawn = true;
        const int width = 30;
        // A count of 0, as before SetRange, gives an empty bar instead of a division by zero.
        // Position 50 of 200 gives 30 * 50 / 200 = 7 marks.
        const int filled = m_count > 0 ? static_cast<int>(width * m_position / m_count) : 0;
        // The precision picks the first filled marks and the width pads them to 30, so 7 marks are
        // followed by 23 blanks. The caption is printed by its length because a string_view need
        // not end in a null character.
        std::fprintf(m_err, "\r%.*s %s [%-*.*s] %s", static_cast<int>(m_caption.size()), m_caption.data(),
                     m_text.c_str(), width, filled, "##############################",
                     PercentText(m_position, m_count).c_str());
        // The line has no line end, so a buffered stream might hold it back without this.
        std::fflush(m_err);
    }
    std::FILE* m_err;
    std::string_view m_caption;
    std::string m_text;
    int m_bar = -1;
    std::int64_t m_count = 0, m_position = 0, m_calls = 0;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_last{};
};

// Used when progress is off, so that OpenWaitDialog still returns an object to call.
class Silent : public WaitDialog {
public:
    void SetText(int, std::string_view) override {}
    void SetRange(int, std::int64_t) override {}
    void SetPos(int, std::int64_t) override {}
    void Refresh() override {}
};

}  // namespace

std::string OneLine(std::string_view text) {
    std::string line;
    bool blank = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            // A line end is only remembered; the blank is decided at the next ordinary character.
            // A run of line ends thus gives one blank, and those at the start or end of the text
            // give none: "a\r\n\r\nb\n" becomes "a b".
            blank = true;
            continue;
        }
        // No blank is added where either side already has one, so "a \nb" also becomes "a b".
        if (blank && !line.empty() && line.back() != ' ' && c != ' ') line += ' ';
        blank = false;
        line += c;
    }
    return line;
}

std::string RefusedOption(std::string_view options, std::string_view message) {
    return "pavio-batch: " + std::string(options) + ": " + std::string(message);
}

std::string OptionWithValue(std::string_view option, std::string_view value) {
    std::string shown(value);
    // Quoting makes an empty value visible, as in --step "", and shows where a value with blanks
    // begins and ends.
    if (shown.empty() || shown.find_first_of(" \t\n") != std::string::npos) shown = JsonString(value);
    return std::string(option) + " " + shown;
}

std::string JsonString(std::string_view text) {
    std::string s = "\"";
    // Read as unsigned so that bytes from 0x80 up do not turn negative where char is signed and
    // pass the test for control characters. They are copied unchanged, which keeps UTF-8 text
    // whole.
    for (unsigned char c : text) {
        switch (c) {
            case '"': s += "\\\""; break;
            case '\\': s += "\\\\"; break;
            case '\n': s += "\\n"; break;
            case '\t': s += "\\t"; break;
            case '\r': s += "\\r"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    s += buf;
                } else {
                    s += static_cast<char>(c);
                }
        }
    }
    return s + "\"";
}

BatchUserInterface::BatchUserInterface(std::FILE* out, std::FILE* err, bool json, bool progress)
    : m_out(out), m_err(err), m_json(json), m_progress(progress) {
    // Gives both structures the values of a freshly opened dialog, for a command that asks before
    // any step has set them.
    InitOnOpen(tess2d);
    InitOnOpen(tess3d);
}

std::optional<ChosenFile> BatchUserInterface::TakeFile() {
    if (!nextFile) return std::nullopt;
    // Copied before the reset destroys the original. A second file dialog in the same step then
    // finds nothing and is answered as cancelled.
    const std::string file = *nextFile;
    nextFile.reset();
    std::error_code ec;
    // The overload with an error code reports failure without throwing. With /w as current
    // directory, "out/a.ply" gives the name "a.ply" and the path "/w/out/a.ply".
    const std::filesystem::path p = std::filesystem::absolute(file, ec);
    if (ec) {
        // A relative name needs the current directory, which may be gone.
        ShowMessage("Errore!! Impossibile risolvere il percorso " + file + ": la cartella corrente non è accessibile");
        return std::nullopt;
    }
    return ChosenFile{p.filename().string(), p.string()};
}

std::optional<ChosenFile> BatchUserInterface::ChooseFileToOpen(const FileDialogOptions&) { return TakeFile(); }
std::optional<ChosenFile> BatchUserInterface::ChooseFileToSave(const FileDialogOptions& request) {
    // As the save dialog does, add the default extension to a name typed without one; a name that is
    // there already (a device, a FIFO, a file without an extension) is the one the person chose.
    std::error_code ec;
    // With default extension "ply", "mesh" becomes "mesh.ply" unless something called "mesh"
    // exists. symlink_status does not follow links, so a link whose target is gone still counts as
    // existing. This must precede TakeFile, which empties nextFile.
    if (nextFile && std::filesystem::path(*nextFile).extension().empty() && !request.defaultExtension.empty() &&
        !std::filesystem::exists(std::filesystem::symlink_status(*nextFile, ec)))
        *nextFile += "." + request.defaultExtension;
    return TakeFile();
}

void BatchUserInterface::ShowMessage(std::string_view text) {
    std::fprintf(m_err, "%s\n", OneLine(text).c_str());
    std::fflush(m_err);
}

void BatchUserInterface::ShowStatus(std::string_view text) { ShowMessage(text); }

std::unique_ptr<WaitDialog> BatchUserInterface::OpenWaitDialog(WaitDialogKind kind) {
    if (m_progress) return std::make_unique<ProgressLine>(m_err, kind);
    return std::make_unique<Silent>();
}

bool BatchUserInterface::RunSettings(double& tolerance) {
    // Without a value the dialog counts as cancelled and tolerance keeps what it had; a refused
    // value leaves it unchanged too.
    if (!nextTolerance) return false;
    std::string message;
    auto value = ParseDoubleInRange(*nextTolerance, kToleranceMin, kToleranceMax, message);
    // Kept for the refusal, since the next line empties nextTolerance whether or not the value was
    // accepted.
    const std::string given = *nextTolerance;
    nextTolerance.reset();
    if (!value) {
        ShowMessage(RefusedOption(OptionWithValue(option::kTolerance, given), message));
        return false;
    }
    tolerance = *value;
    return true;
}

void BatchUserInterface::PrintReport(const ReportLayout& layout) {
    // The dialog's two groups: strings first, then the numbers of "Dati ...".
    if (m_json) {
        std::string line = "{\"report\":" + JsonString(layout.caption);
        for (const auto& row : layout.fileRows) line += "," + JsonString(row.label) + ":" + JsonString(row.value);
        // Rows not marked as text are written without quotes, so their value must already be valid
        // JSON, such as a plain number.
        for (const auto& row : layout.statRows)
            line += "," + JsonString(row.label) + ":" + (row.text ? JsonString(row.value) : row.value);
        std::fprintf(m_out, "%s}\n", line.c_str());
    } else {
        std::fprintf(m_out, "%s\n", layout.caption.c_str());
        for (const auto& row : layout.fileRows) std::fprintf(m_out, "%s: %s\n", row.label.c_str(), row.value.c_str());
        for (const auto& row : layout.statRows) std::fprintf(m_out, "%s: %s\n", row.label.c_str(), row.value.c_str());
    }
    // Sends the report out at once, so it keeps its place among messages written to the other
    // stream.
    std::fflush(m_out);
}

void BatchUserInterface::ShowProperties(const PropertiesData& data) { PrintReport(RowsOf(data)); }

bool BatchUserInterface::RunTess2DOptions(Tess2DOptions& options, bool hrbfRunning) {
    // Copies the answer and leaves tess2d as it was, so switching the filter off below affects
    // this request only.
    options = tess2d;
    if (hrbfRunning) options.filter = 0;  // the box is disabled under HRBF
    return true;
}

void BatchUserInterface::ShowReport2D(const Report2D& report) { PrintReport(RowsOf(report)); }
void BatchUserInterface::ShowReport3D(const Report3D& report) { PrintReport(RowsOf(report)); }
void BatchUserInterface::ShowReportHrbf(const ReportHrbf& report) { PrintReport(RowsOf(report)); }

bool BatchUserInterface::RunHrbfSettings(hrbf::HrbfParameters& params, const hrbf::HrbfBounds& bounds) {
    // The defaults come first and are turned into texts, then the given options replace theirs.
    // Fields without an option therefore pass through the same checks as the given ones.
    hrbf::InitOnOpen(params, bounds);
    hrbf::HrbfFieldTexts texts = hrbf::TextsOf(params);
    if (hrbfValues.sigmaMax) texts.sigmaMax = *hrbfValues.sigmaMax;
    if (hrbfValues.layerCount) texts.layerCount = *hrbfValues.layerCount;
    if (hrbfValues.errorThreshold) texts.errorThreshold = *hrbfValues.errorThreshold;
    if (hrbfValues.samplingStep) texts.samplingStep = *hrbfValues.samplingStep;
    if (hrbfValues.fieldStrategy) texts.fieldStrategy = *hrbfValues.fieldStrategy;
    // As the person would: the counts follow sigma max and the layers, then OK checks every field in its order.
    auto failure = hrbf::RecountOnFocusLoss(texts, params, bounds);
    // Runs only if the recount succeeded, so the first failure is the one reported.
    if (!failure) failure = hrbf::ReadHrbfFields(texts, params, hrbf::kExchangeOrder);
    if (failure) {
        ShowMessage(RefusedHrbfField(*failure, texts));
        return false;
    }
    return true;
}

std::string BatchUserInterface::RefusedHrbfField(const hrbf::FieldFailure& failure,
                                                 const hrbf::HrbfFieldTexts& texts) const {
    using hrbf::HrbfField;
    switch (failure.field) {
        case HrbfField::SigmaMax:
            return RefusedOption(OptionWithValue(option::kSigmaMax, texts.sigmaMax), failure.message);
        case HrbfField::LayerCount:
            return RefusedOption(OptionWithValue(option::kLayers, texts.layerCount), failure.message);
        case HrbfField::ErrorThreshold:
            return RefusedOption(OptionWithValue(option::kError, texts.errorThreshold), failure.message);
        case HrbfField::SamplingStep:
            return RefusedOption(OptionWithValue(option::kStep, texts.samplingStep), failure.message);
        case HrbfField::GaussiansX:
        case HrbfField::GaussiansY: break;
        default: return failure.message;  // no option sets it
    }
    // A count the dialog computes from sigma max and the layers: the options
    // given for them, or both as they were left when none was.
    std::string options;
    // Skips an option that was not given when the other one was. With only --layers 3 given the
    // text is "--layers 3"; with neither, both appear, each marked "(predefinito)"; with both,
    // they are joined by a comma.
    auto add = [&](std::string_view option, const std::optional<std::string>& given, const std::string& shown) {
        if (!given && (hrbfValues.sigmaMax || hrbfValues.layerCount)) return;
        if (!options.empty()) options += ", ";
        options += OptionWithValue(option, shown) + (given ? "" : " (predefinito)");
    };
    add(option::kSigmaMax, hrbfValues.sigmaMax, texts.sigmaMax);
    add(option::kLayers, hrbfValues.layerCount, texts.layerCount);
    // Only the two Gaussian counts reach this point, so whatever is not GaussiansY is GaussiansX.
    const char* label = failure.field == HrbfField::GaussiansY ? "Lungo Y" : "Lungo X";
    return RefusedOption(options, failure.message + " (\"" + label + "\", calcolato da " +
                                      std::string(option::kSigmaMax) + " e " + std::string(option::kLayers) + ")");
}

bool BatchUserInterface::RunTess3DOptions(Tess3DOptions& options) {
    options = tess3d;
    return true;
}

bool BatchUserInterface::RunGridSize(std::int32_t& size) {
    // The parser of --tess3d sets gridSize and gridScale together. The text is not cleared here,
    // as each --tess3d step assigns it anew.
    if (!gridSize) return false;
    std::string message;
    const auto value = ParseIntInRange(*gridSize, kGridSizeMin, kGridSizeMax, message);
    if (!value) {
        ShowMessage(RefusedOption(OptionWithValue(option::kGrid, *gridSize), message));
        return false;
    }
    size = *value;
    return true;
}

}  // namespace pavio::batch
