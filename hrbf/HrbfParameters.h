// The HRBF parameters that the settings dialog hands to the reconstruction: their
// defaults, the grid counts derived from them, and the dialog's checks and value
// exchange as plain functions shared by the Qt dialog, the batch front end and the tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/ModelStore.h"

namespace pavio::hrbf {

struct HrbfParameters {
    float sigmaMax = 12.0f;
    std::int32_t layerCount = 3;
    std::int32_t gaussiansX = 0;  // computed: centres along X in the finest layer
    std::int32_t gaussiansY = 0;
    float dxcMin = 0.0f;  // computed: spacing of the finest layer's centres
    float errorThreshold = 0.6f;
    float samplingStep = 2.0f;
    std::int32_t selectionMode = 0;  // only 0 ("sigma max e Numero Strati") can be chosen
    std::int32_t fieldStrategy = 2;  // 0 unused, 1 nearest point, 2 three nearest points
};

// The bounding box of the loaded points (the store's bboxMin and bboxMax).
struct HrbfBounds {
    float minX = 0.0f, maxX = 0.0f;
    float minY = 0.0f, maxY = 0.0f;
    float minZ = 0.0f, maxZ = 0.0f;
};
HrbfBounds BoundsOf(const ModelStore& store);

// 1 / 1.465 to 14 digits: the spacing of a layer's centres per unit of its width.
inline constexpr double kSpacingPerWidth = 0.68259385665529;

// A count that cannot be computed (sigma max 0, or a quotient no 32-bit count holds).
// A real count is at least 1, so it never collides with this.
inline constexpr std::int32_t kUndefinedCount = 0;

// ceil((high - low) / spacing) + 1, from the quotient of the 32-bit floats;
// kUndefinedCount when no 32-bit count holds it (a zero spacing, say).
std::int32_t GridCount(float low, float high, float spacing);

// Recomputes dxcMin, gaussiansX and gaussiansY from sigmaMax and layerCount.
// Returns false, with both counts kUndefinedCount, when they cannot be computed.
bool UpdateGridCounts(HrbfParameters& params, const HrbfBounds& bounds);

// What the dialog does when it opens: the defaults, then the counts.
void InitOnOpen(HrbfParameters& params, const HrbfBounds& bounds);

// Ranges, inclusive. The float bounds are compared as 32-bit floats; the shown
// ones are the texts of the range messages.
inline constexpr float kSigmaMaxMin = 0.0f, kSigmaMaxMax = 24.0f;
inline constexpr std::int32_t kLayerCountMin = 0, kLayerCountMax = 10;
inline constexpr std::int32_t kGaussiansMin = 1, kGaussiansMax = 1000;
inline constexpr float kErrorThresholdMin = 0.001f, kErrorThresholdMax = 10.0f;
inline constexpr float kSamplingStepMin = 0.01f, kSamplingStepMax = 10.0f;

// Each parses one field's text and checks its range; on failure it sets
// `message` to the text to show and returns nothing.
std::optional<float> ParseSigmaMax(std::string_view text, std::string& message);
std::optional<std::int32_t> ParseLayerCount(std::string_view text, std::string& message);
std::optional<float> ParseErrorThreshold(std::string_view text, std::string& message);
std::optional<float> ParseSamplingStep(std::string_view text, std::string& message);
// A computed count out of 1 … 1000, or undefined, gets the range message.
std::optional<std::string> CheckGaussianCount(std::int32_t count);

// How the dialog shows a computed count: empty while it is undefined.
std::string FormatCount(std::int32_t count);

// The dialog's fields, named by what they hold.
enum class HrbfField {
    GaussiansX,      // 1061
    GaussiansY,      // 1062
    ErrorThreshold,  // 1063
    SelectionMode,   // radio group from 1054
    SigmaMax,        // 1065
    SamplingStep,    // 1064
    FieldStrategy,   // radio group from 1057
    LayerCount,      // 1060
    DxcMin,          // 1079, read-only and not checked
};

// The order in which OK reads and checks the fields.
inline constexpr std::array<HrbfField, 9> kExchangeOrder = {
    HrbfField::GaussiansX,    HrbfField::GaussiansY, HrbfField::ErrorThreshold,
    HrbfField::SelectionMode, HrbfField::SigmaMax,   HrbfField::SamplingStep,
    HrbfField::FieldStrategy, HrbfField::LayerCount, HrbfField::DxcMin,
};

// The order in which leaving "sigma max" or "Numero Strati" reads them: those two
// first, so that counts above 1000 never block the values that bring them back,
// then the person's other fields. The computed ones are left out: they are
// recomputed right after, and checking the stale ones would only refuse values
// about to be replaced.
inline constexpr std::array<HrbfField, 6> kRecountOrder = {
    HrbfField::SigmaMax,      HrbfField::LayerCount,   HrbfField::ErrorThreshold,
    HrbfField::SelectionMode, HrbfField::SamplingStep, HrbfField::FieldStrategy,
};

// What the person left in the editable fields and the radio groups.
struct HrbfFieldTexts {
    std::string sigmaMax;
    std::string layerCount;
    std::string errorThreshold;
    std::string samplingStep;
    std::int32_t selectionMode = 0;
    std::int32_t fieldStrategy = 2;
};

// The texts the dialog shows for `params`.
HrbfFieldTexts TextsOf(const HrbfParameters& params);

struct FieldFailure {
    HrbfField field;
    std::string message;
};

// Reads the fields in `order` into `params`, each checked as it is read; stops at
// the first that fails, so the fields after it keep their values. The computed
// fields are checked as they stand (the person cannot edit them) and dxcMin keeps
// its full precision rather than the six digits shown.
std::optional<FieldFailure> ReadHrbfFields(const HrbfFieldTexts& texts, HrbfParameters& params,
                                           std::span<const HrbfField> order);

// Leaving "sigma max" or "Numero Strati": read in kRecountOrder, then recount
// whether or not a field failed.
std::optional<FieldFailure> RecountOnFocusLoss(const HrbfFieldTexts& texts, HrbfParameters& params,
                                               const HrbfBounds& bounds);

}  // namespace pavio::hrbf
