// The exchange formats as document commands: one import that goes by the
// file's extension (PLY, OBJ, STL, XYZ, LAS) and the exports to PLY (ASCII or
// binary), OBJ and STL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/ExchangeMesh.h"
#include "model/UserInterface.h"

namespace pavio {

enum class ExchangeFormat { Ply, Obj, Stl, Xyz, Las };

// The format a file's extension names, in any letter case; nullopt for any other.
std::optional<ExchangeFormat> ExchangeFormatOf(std::string_view fileName);

// The message for a file whose extension names none of them.
std::string UnknownFormatMessage(const std::string& fileName);

// Reads `content` in `format`; `dialog` (nullable) is a ModelLoad dialog for
// the meshes (PLY, OBJ, STL) and a PointsLoad one for the point clouds. Text
// is read in rounds of about `roundBytes`, with the same result in any.
ExchangeMesh ReadExchangeFile(ExchangeFormat format, std::string_view content, const std::string& fileName,
                              WaitDialog* dialog, std::size_t roundBytes = textio::kRoundBytes);

// Whether a format holds points only, and gets the PointsLoad waiting dialog.
inline bool IsPointCloudFormat(ExchangeFormat format) {
    return format == ExchangeFormat::Xyz || format == ExchangeFormat::Las;
}

}  // namespace pavio
