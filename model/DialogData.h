// What the modal dialogs exchange with the document, and the display formats
// and validation rules they apply. Plain data and functions, so that the Qt
// dialogs, the batch front end and the tests share one definition.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pavio {

// Display formats of dialog values.
std::string FormatInt(std::int64_t value);  // "%d"
std::string FormatFloat(float value);       // "%.*g", precision 6
std::string FormatDouble(double value);     // "%.*g", precision 15
// A global shift as a point: "(500000, 5000000, 0)", each part as FormatDouble gives it.
std::string FormatShift(const std::array<double, 3>& shift);

// Validation messages of the dialogs' data exchange.
inline constexpr std::string_view kNotAnInteger = "Digitare un numero intero.";
inline constexpr std::string_view kNotANumber = "Digitare un numero.";
std::string IntegerRangeMessage(std::int64_t low, std::int64_t high);
std::string RealRangeMessage(double low, double high);  // bounds shown as the field shows them

// Each returns the value, or sets `message` to the text to show and returns nothing.
std::optional<double> ParseDoubleInRange(std::string_view text, double low, double high, std::string& message);
std::optional<std::int32_t> ParseIntInRange(std::string_view text, std::int32_t low, std::int32_t high,
                                            std::string& message);

// Control numbers of the modal dialogs' buttons, boxes and fields, by which
// the front ends and the tests address them.
namespace control {
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kTolerance = 1002;         // Settings
constexpr int kGridSize = 1005;          // grid size
constexpr int kFilter2D = 1011;          // 2D options: "Filtraggio dei punti troppo vicini"
constexpr int kDivideAndConquer = 1012;  // first of "Metodo"
constexpr int kIncremental = 1013;
constexpr int kVerticalCutsOnly = 1014;  // first of "Strategia"
constexpr int kAlternatingCuts = 1015;
constexpr int kDelaunayCheck = 1038;  // 3D options
constexpr int kTetraCheck = 1039;
constexpr int kGridScale = 1040;
constexpr int kFilter3D = 1041;
constexpr int kSelectionMode = 1054;  // HRBF settings: first of "Modalità di scelta" (1054 … 1056)
constexpr int kFieldStrategy = 1057;  // first of "Strategia del campo recettivo" (1057 … 1059)
constexpr int kLayerCount = 1060;
constexpr int kGaussiansX = 1061;
constexpr int kGaussiansY = 1062;
constexpr int kErrorThreshold = 1063;
constexpr int kSamplingStep = 1064;
constexpr int kSigmaMax = 1065;
constexpr int kDxcMin = 1079;
}  // namespace control

inline constexpr double kToleranceMin = 0.0001;
inline constexpr double kToleranceMax = 10.0;
inline constexpr std::int32_t kGridSizeMin = 1;
inline constexpr std::int32_t kGridSizeMax = 100;

struct PropertiesData {
    std::string name;
    std::int32_t points = 0;
    std::int32_t triangles = 0;
    std::string path;
    std::array<double, 3> shift{0.0, 0.0, 0.0};  // the global shift; a row of its own when one was applied
};

// The options of one 2D tessellation: what the dialog shows (the indices of
// its two radio groups and its check box) and what they select.
struct Tess2DOptions {
    int method = -1;    // 0 divide and conquer, 1 incremental insertion
    int filter = 0;     // check box 1011: the near-point filter runs
    int strategy = -1;  // 0 "Tagli solo verticali", 1 alternating vertical and horizontal cuts

    bool incremental() const { return method == 1; }
    bool verticalCuts() const { return strategy == 0; }
    bool filtered() const { return filter != 0; }
};

// What the options dialog does when it opens: Divide & Conquer, alternating cuts, no filter.
void InitOnOpen(Tess2DOptions& options);

struct Tess3DOptions {
    int delaunayCheck = 0;  // 1038
    int filter = 0;         // 1041
    int tetraCheck = 0;     // 1039
    int gridScale = 0;      // 1040
};

// Opening ticks the two checks (1038, 1039) and clears the grid scale and the filter.
void InitOnOpen(Tess3DOptions& options);

struct Report2D {
    std::string name;
    std::int32_t points = 0;
    std::int32_t eliminated = 0;
    std::int32_t triangulated = 0;
    std::int32_t triangles = 0;
    std::string path;
    float filterTime = 0.0f;
    float formatTime = 0.0f;
    float tessTime = 0.0f;
};

struct Report3D {
    std::int32_t tetrahedra = 0;
    std::int32_t boundaryTriangles = 0;
    std::string name;
    std::int32_t points = 0;
    std::int32_t eliminated = 0;
    std::int32_t triangles = 0;
    std::string path;
    float filterTime = 0.0f;
    float formatTime = 0.0f;
    float tessTime = 0.0f;
    std::int32_t innerTriangles = 0;
    std::int32_t triangulated = 0;
};

struct ReportHrbf {
    std::string name;
    std::int32_t points = 0;
    std::int32_t samples = 0;
    std::string path;
    float coefficientTime = 0.0f;
    float samplingTime = 0.0f;
    float tessTime = 0.0f;
    std::int32_t triangles = 0;
    float totalTime = 0.0f;
};

// One row of a read-only dialog as the person sees it, top to bottom.
struct DialogRow {
    std::string label;
    std::string value;
    bool seconds = false;  // "(sec)" after the box
    bool text = false;     // a statistic that is not one number: JSON gives it as a string
};

struct ReportLayout {
    std::string caption;
    std::vector<DialogRow> fileRows;  // group "File corrente"
    std::vector<DialogRow> statRows;  // group "Dati Statistici" / "Dati Modello"
};

ReportLayout RowsOf(const PropertiesData&);
ReportLayout RowsOf(const Report2D&);
ReportLayout RowsOf(const Report3D&);
ReportLayout RowsOf(const ReportHrbf&);

}  // namespace pavio
