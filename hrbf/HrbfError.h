// The one error type of the HRBF stages, with the text the person is shown for
// each failure; the command turns it into its message and leaves the store as it was.
#pragma once

#include <string>
#include <string_view>

#include "model/CommandError.h"

namespace pavio::hrbf {

inline constexpr std::string_view kTooFewPointsMessage = "Errore!! Per la ricostruzione HRBF servono almeno tre punti";
inline constexpr std::string_view kEmptyHullMessage = "Errore nel calcolo del convex hull";
inline constexpr std::string_view kMatrixRowsMessage = "ERRORE!! Problemi nell'allocazione della matrice";
inline constexpr std::string_view kMatrixRowMessage = "ERRORE!!! Problemi nell'allocazione della matrice";
inline constexpr std::string_view kSampleFileNotOpenedMessage =
    "Errore!! Il file dei punti campionati non può essere aperto";
inline constexpr std::string_view kSampleFileMissingMessage = "Errore!! File di punti campionati inesistente";
inline constexpr std::string_view kTooFewSamplesMessage =
    "Errore!! Meno di tre campioni cadono dentro il convex hull dei punti: ridurre il passo di campionamento";
inline constexpr std::string_view kOutOfMemoryMessage = "Errore!! Memoria insufficiente per la ricostruzione HRBF";

class HrbfError : public CommandError {
public:
    enum class Kind {
        TooFewPoints,          // fewer than three points
        EmptyHull,             // no hull could be built
        InvalidParameters,     // values the settings dialog would refuse, or bounds that are not finite
        MatrixRows,            // the array of rows of a matrix could not be reserved
        MatrixRow,             // one row of a matrix could not be reserved
        SamplingGridTooLarge,  // more samples than the sample file counts or memory holds
        SampleFileNotOpened,   // "temp1.pnt" could not be created or written
        SampleFileMissing,     // "temp1.pnt" could not be opened to be read back
        SampleFileInvalid,     // "temp1.pnt" read back is not a point file, or was cut short while it was read
        TooFewSamples,         // fewer than three samples inside the hull, too few to tessellate
        InvalidStore,          // a coefficient store whose headers do not match its length
        OutOfMemory,           // any other allocation of the stages failed
        FlatHull,              // a hull without area: points on a line or on one spot
        NotEnoughRoom,         // more samples than the disk, the file size limit or the memory leave room for
    };
    HrbfError(Kind kind, std::string_view message) : CommandError(std::string(message)), kind(kind) {}
    Kind kind;
};

}  // namespace pavio::hrbf
