#include "formats/FormatTable.h"

#include "formats/LasFile.h"
#include "formats/ObjFile.h"
#include "formats/PlyFile.h"
#include "formats/StlFile.h"
#include "formats/XyzFile.h"

namespace pavio {

namespace {

struct Extension {
    std::string_view text;
    ExchangeFormat format;
};
constexpr Extension kExtensions[] = {{"ply", ExchangeFormat::Ply},
                                     {"obj", ExchangeFormat::Obj},
                                     {"stl", ExchangeFormat::Stl},
                                     {"xyz", ExchangeFormat::Xyz},
                                     {"las", ExchangeFormat::Las}};

}  // namespace

std::optional<ExchangeFormat> ExchangeFormatOf(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string extension(fileName.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));  // whatever the locale
    for (const Extension& e : kExtensions)
        if (e.text == extension) return e.format;
    return std::nullopt;
}

std::string UnknownFormatMessage(const std::string& fileName) {
    return "Errore!! Il file " + fileName +
           " non è di un formato riconosciuto: si importano i file .ply, .obj, .stl, .xyz e .las";
}

ExchangeMesh ReadExchangeFile(ExchangeFormat format, std::string_view content, const std::string& fileName,
                              WaitDialog* dialog, std::size_t roundBytes) {
    switch (format) {
        case ExchangeFormat::Ply: return ReadPly(content, fileName, dialog, roundBytes);
        case ExchangeFormat::Obj: return ReadObj(content, fileName, dialog, wait::kModelPointsBar, roundBytes);
        case ExchangeFormat::Stl: return ReadStl(content, fileName, dialog, roundBytes);
        case ExchangeFormat::Xyz: return ReadXyz(content, fileName, dialog, wait::kPointsBar, roundBytes);
        case ExchangeFormat::Las: return ReadLas(content, fileName, dialog, wait::kPointsBar);
    }
    return {};
}

}  // namespace pavio
