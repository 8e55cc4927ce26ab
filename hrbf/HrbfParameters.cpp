/*
 * Turns the dialog's texts into checked HRBF parameters and derives the two grid counts from them.
 * ReadHrbfFields takes the fields in its caller's order, writes each accepted value straight into
 * the parameters and stops at the first refusal. The counts are not parsed: UpdateGridCounts works
 * them out from sigma max, the layer count and the bounding box, so it has to run after one of
 * these changes and before CheckGaussianCount judges the result. RecountOnFocusLoss joins reading
 * and recounting.
 */
#include "hrbf/HrbfParameters.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "model/DialogData.h"

namespace pavio::hrbf {
namespace {

// A 32-bit float field: parsed as the dialogs parse numbers, stored as a float,
// and only then compared with its 32-bit bounds.
std::optional<float> ParseFloatField(std::string_view text, float low, float high, double shownLow, double shownHigh,
                                     std::string& message) {
    const auto wide = ParseDoubleInRange(text, -DBL_MAX, DBL_MAX, message);
    if (!wide) return std::nullopt;
    // Tested before the cast, because converting a double beyond the range of float is undefined.
    // A NaN fails this comparison too and gets the range message.
    const bool fits = std::fabs(*wide) <= static_cast<double>(FLT_MAX);
    const float value = fits ? static_cast<float>(*wide) : 0.0f;
    // The rounded value is compared, so a typed 0.001 equals the bound 0.001f and passes; as a
    // double it would lie just below that bound and be refused.
    if (!fits || value < low || value > high) {
        message = RealRangeMessage(shownLow, shownHigh);
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::int32_t GridCount(float low, float high, float spacing) {
    const float quotient = (high - low) / spacing;
    // An extent of 10 at spacing 2.0478 gives the quotient 4.88, rounded up to 5, plus the centre
    // at the start: 6.
    const double count = std::ceil(static_cast<double>(quotient)) + 1.0;
    // Written as a negated "within range" so that the NaN of 0 / 0 is caught along with infinity;
    // the cast below would be undefined for both.
    if (!(count >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          count <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return kUndefinedCount;
    return static_cast<std::int32_t>(count);
}

HrbfBounds BoundsOf(const ModelStore& store) {
    return {store.bboxMin[0], store.bboxMax[0], store.bboxMin[1], store.bboxMax[1], store.bboxMin[2], store.bboxMax[2]};
}

bool UpdateGridCounts(HrbfParameters& params, const HrbfBounds& bounds) {
    // Each further layer halves the spacing: sigma max 12 with 3 layers gives 12 * 2^-2 * 0.6826 =
    // 2.0478.
    params.dxcMin = static_cast<float>(static_cast<double>(params.sigmaMax) * std::pow(2.0, 1 - params.layerCount) *
                                       kSpacingPerWidth);
    params.gaussiansX = GridCount(bounds.minX, bounds.maxX, params.dxcMin);
    params.gaussiansY = GridCount(bounds.minY, bounds.maxY, params.dxcMin);
    if (params.gaussiansX == kUndefinedCount || params.gaussiansY == kUndefinedCount) {
        // Both are cleared even if just one failed, so a valid count never stands beside an
        // undefined one. dxcMin keeps its new value.
        params.gaussiansX = params.gaussiansY = kUndefinedCount;
        return false;
    }
    return true;
}

void InitOnOpen(HrbfParameters& params, const HrbfBounds& bounds) {
    params = HrbfParameters{};
    UpdateGridCounts(params, bounds);
}

std::optional<float> ParseSigmaMax(std::string_view text, std::string& message) {
    return ParseFloatField(text, kSigmaMaxMin, kSigmaMaxMax, 0.0, 24.0, message);
}

std::optional<std::int32_t> ParseLayerCount(std::string_view text, std::string& message) {
    return ParseIntInRange(text, kLayerCountMin, kLayerCountMax, message);
}

std::optional<float> ParseErrorThreshold(std::string_view text, std::string& message) {
    return ParseFloatField(text, kErrorThresholdMin, kErrorThresholdMax, 0.001, 10.0, message);
}

std::optional<float> ParseSamplingStep(std::string_view text, std::string& message) {
    return ParseFloatField(text, kSamplingStepMin, kSamplingStepMax, 0.01, 10.0, message);
}

std::optional<std::string> CheckGaussianCount(std::int32_t count) {
    if (count == kUndefinedCount || count < kGaussiansMin || count > kGaussiansMax)
        return IntegerRangeMessage(kGaussiansMin, kGaussiansMax);
    return std::nullopt;
}

std::string FormatCount(std::int32_t count) { return count == kUndefinedCount ? std::string() : FormatInt(count); }

HrbfFieldTexts TextsOf(const HrbfParameters& params) {
    return {FormatFloat(params.sigmaMax),     FormatInt(params.layerCount), FormatFloat(params.errorThreshold),
            FormatFloat(params.samplingStep), params.selectionMode,         params.fieldStrategy};
}

std::optional<FieldFailure> ReadHrbfFields(const HrbfFieldTexts& texts, HrbfParameters& params,
                                           std::span<const HrbfField> order) {
    std::string message;
    for (const HrbfField field : order) {
        bool ok = true;
        switch (field) {
            case HrbfField::GaussiansX:
            case HrbfField::GaussiansY:
                if (auto refused =
                        CheckGaussianCount(field == HrbfField::GaussiansX ? params.gaussiansX : params.gaussiansY)) {
                    message = std::move(*refused);
                    ok = false;
                }
                break;
            case HrbfField::ErrorThreshold:
                if (auto v = ParseErrorThreshold(texts.errorThreshold, message)) params.errorThreshold = *v;
                else ok = false;
                break;
            // The radio groups are copied without a range check and cannot fail.
            case HrbfField::SelectionMode: params.selectionMode = texts.selectionMode; break;
            case HrbfField::SigmaMax:
                if (auto v = ParseSigmaMax(texts.sigmaMax, message)) params.sigmaMax = *v;
                else ok = false;
                break;
            case HrbfField::SamplingStep:
                if (auto v = ParseSamplingStep(texts.samplingStep, message)) params.samplingStep = *v;
                else ok = false;
                break;
            case HrbfField::FieldStrategy: params.fieldStrategy = texts.fieldStrategy; break;
            case HrbfField::LayerCount:
                if (auto v = ParseLayerCount(texts.layerCount, message)) params.layerCount = *v;
                else ok = false;
                break;
            case HrbfField::DxcMin: break;
        }
        // Values accepted before this field stay in params; nothing is rolled back.
        if (!ok) return FieldFailure{field, std::move(message)};
    }
    return std::nullopt;
}

std::optional<FieldFailure> RecountOnFocusLoss(const HrbfFieldTexts& texts, HrbfParameters& params,
                                               const HrbfBounds& bounds) {
    auto failure = ReadHrbfFields(texts, params, kRecountOrder);
    // With a new sigma max accepted and the layer count refused, the counts come from the new
    // sigma max and the old layer count.
    UpdateGridCounts(params, bounds);
    return failure;
}

}  // namespace pavio::hrbf
