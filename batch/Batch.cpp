#include "batch/Batch.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "batch/BatchUserInterface.h"
#include "model/CPavio11Doc.h"
#include "model/CommandRules.h"
#include "textio/SystemErrors.h"

namespace pavio::batch {

const char* const kUsage =
    "Uso: pavio-batch [--workdir DIR] [--json] STEP...\n"
    "\n"
    "Esegue i passi da sinistra a destra su un solo documento; le opzioni di un passo\n"
    "lo seguono e valgono per esso solo.\n"
    "\n"
    "  --import-points FILE     importa un file di punti (.pnt)\n"
    "  --import-model FILE      importa un file modello (.mdl)\n"
    "  --import-vrml FILE       importa un file VRML 1.0 o 2.0 (.wrl)\n"
    "  --import FILE            importa un file PLY, OBJ, STL, XYZ o LAS, secondo l'estensione\n"
    "                           (.ply, .obj, .stl, .xyz, .las)\n"
    "  --tolerance T            tolleranza dei filtri dei punti vicini (0.0001 ... 10)\n"
    "  --tess2d [--incremental] [--vertical-cuts] [--filter]\n"
    "                           tessellazione 2D (Divide & Conquer, tagli alternati)\n"
    "  --tess3d [--no-delaunay-check] [--no-tetra-check] [--grid N] [--filter]\n"
    "                           tessellazione 3D (tetraedralizzatore dewall, griglia 1 ... 100),\n"
    "                           poi le facce di bordo dei tetraedri\n"
    "  --hrbf [--sigma-max S] [--layers L] [--error E] [--step S] [--field-strategy 0|1|2]\n"
    "         [--incremental] [--vertical-cuts]\n"
    "                           ricostruzione HRBF (sigma max 0 ... 24, strati 0 ... 10,\n"
    "                           errore 0.001 ... 10, passo 0.01 ... 10), poi tessellazione 2D\n"
    "                           dei campioni\n"
    "  --export-points FILE     esporta i punti (.pnt)\n"
    "  --export-model FILE      esporta il modello (.mdl)\n"
    "  --export-vrml FILE       esporta il modello in VRML 2.0 (.wrl)\n"
    "  --export-ply FILE [--binary]\n"
    "                           esporta il modello in PLY (testo, o binario little-endian)\n"
    "  --export-obj FILE        esporta il modello in Wavefront OBJ (.obj)\n"
    "  --export-stl FILE        esporta il modello in STL binario (.stl)\n"
    "  --properties             stampa cio' che mostra la finestra Proprieta'\n"
    "\n"
    "  --workdir DIR            cartella dei file di scambio (predefinita: quella corrente)\n"
    "  --json                   stampa ogni resoconto come un oggetto JSON su una riga\n"
    "  --help                   mostra questo aiuto\n"
    "\n"
    "I messaggi vanno su stderr; il primo passo fallito termina con stato 1.\n";

namespace {

struct Step {
    std::string name;
    DocumentCommand command;  // whose enabling rule the step obeys
    std::function<bool(CPavio11Doc&, BatchUserInterface&)> run;
};

}  // namespace

int RunBatch(int argc, char** argv, std::FILE* out, std::FILE* err) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool json = false;
    std::string workdir;
    std::vector<Step> steps;

    auto usageError = [&](const std::string& text) {
        std::fprintf(err, "pavio-batch: %s\n%s", text.c_str(), "Usare --help per l'elenco delle opzioni.\n");
        return 2;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        bool emptyFile = false;
        auto fileStep = [&](DocumentCommand command, bool (CPavio11Doc::*handler)()) {
            std::string file;
            if (!value(file)) return false;
            if (file.empty()) {
                emptyFile = true;
                return true;
            }
            steps.push_back({a, command, [file, handler](CPavio11Doc& doc, BatchUserInterface& ui) {
                                 ui.nextFile = file;
                                 return (doc.*handler)();
                             }});
            return true;
        };
        bool ok = true;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, out);
            return 0;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--workdir") {
            ok = value(workdir);
        } else if (a == "--import-points") {
            ok = fileStep(DocumentCommand::ImportPoints, &CPavio11Doc::OnImportPoints);
        } else if (a == "--import-model") {
            ok = fileStep(DocumentCommand::ImportModel, &CPavio11Doc::OnImportModel);
        } else if (a == "--import-vrml") {
            ok = fileStep(DocumentCommand::ImportVrml, &CPavio11Doc::OnImportVrml);
        } else if (a == "--export-points") {
            ok = fileStep(DocumentCommand::ExportPoints, &CPavio11Doc::OnExportPoints);
        } else if (a == "--export-model") {
            ok = fileStep(DocumentCommand::ExportModel, &CPavio11Doc::OnExportModel);
        } else if (a == "--export-vrml") {
            ok = fileStep(DocumentCommand::ExportVrml, &CPavio11Doc::OnExportVrml);
        } else if (a == "--import") {
            ok = fileStep(DocumentCommand::ImportExchange, &CPavio11Doc::OnImportExchange);
        } else if (a == "--export-ply") {
            std::string file;
            ok = value(file);
            emptyFile = ok && file.empty();
            const bool binary = i + 1 < args.size() && args[i + 1] == "--binary";
            if (binary) ++i;
            steps.push_back({a, DocumentCommand::ExportPly, [file, binary](CPavio11Doc& doc, BatchUserInterface& ui) {
                                 ui.nextFile = file;
                                 return doc.OnExportPly(binary);
                             }});
        } else if (a == "--export-obj") {
            ok = fileStep(DocumentCommand::ExportObj, &CPavio11Doc::OnExportObj);
        } else if (a == "--export-stl") {
            ok = fileStep(DocumentCommand::ExportStl, &CPavio11Doc::OnExportStl);
        } else if (a == "--tolerance") {
            std::string t;
            ok = value(t);
            steps.push_back({a, DocumentCommand::TesselSettings, [t](CPavio11Doc& doc, BatchUserInterface& ui) {
                                 ui.nextTolerance = t;
                                 return doc.OnTesselSettings();
                             }});
        } else if (a == "--properties") {
            steps.push_back({a, DocumentCommand::FileProperties,
                             [](CPavio11Doc& doc, BatchUserInterface&) { return doc.OnFileProperties(); }});
        } else if (a == "--tess2d") {
            Tess2DOptions options;
            InitOnOpen(options);
            while (i + 1 < args.size()) {
                const std::string& o = args[i + 1];
                if (o == "--incremental") options.method = 1;
                else if (o == "--vertical-cuts") options.strategy = 0;
                else if (o == "--filter") options.filter = 1;
                else break;
                ++i;
            }
            steps.push_back({a, DocumentCommand::Tessellation2D, [options](CPavio11Doc& doc, BatchUserInterface& ui) {
                                 ui.tess2d = options;
                                 return doc.OnTessellation2D();
                             }});
        } else if (a == "--tess3d") {
            Tess3DOptions options;
            InitOnOpen(options);
            std::optional<std::string> grid;
            while (i + 1 < args.size()) {
                const std::string& o = args[i + 1];
                if (o == "--no-delaunay-check") options.delaunayCheck = 0;
                else if (o == "--no-tetra-check") options.tetraCheck = 0;
                else if (o == "--filter") options.filter = 1;
                else if (o == "--grid") {
                    if (i + 2 >= args.size()) return usageError("manca il valore di --grid");
                    grid = args[i + 2];
                    options.gridScale = 1;
                    ++i;
                } else break;
                ++i;
            }
            steps.push_back(
                {a, DocumentCommand::Tessellation3D, [options, grid](CPavio11Doc& doc, BatchUserInterface& ui) {
                     ui.tess3d = options;
                     ui.gridSize = grid;
                     return doc.OnTessellation3D();
                 }});
        } else if (a == "--hrbf") {
            BatchUserInterface::HrbfValues values;
            Tess2DOptions options;
            InitOnOpen(options);
            std::string badValue;
            while (i + 1 < args.size()) {
                const std::string& o = args[i + 1];
                std::optional<std::string>* text = o == "--sigma-max" ? &values.sigmaMax
                                                   : o == "--layers"  ? &values.layerCount
                                                   : o == "--error"   ? &values.errorThreshold
                                                   : o == "--step"    ? &values.samplingStep
                                                                      : nullptr;
                if (text || o == "--field-strategy") {
                    if (i + 2 >= args.size()) {
                        badValue = o;
                        break;
                    }
                    const std::string& v = args[i + 2];
                    if (text) {
                        *text = v;
                    } else if (v == "0" || v == "1" || v == "2") {
                        values.fieldStrategy = v[0] - '0';
                    } else {
                        return usageError("--field-strategy vuole 0, 1 o 2, non " + v);
                    }
                    i += 2;
                    continue;
                }
                if (o == "--incremental") options.method = 1;
                else if (o == "--vertical-cuts") options.strategy = 0;
                else break;
                ++i;
            }
            if (!badValue.empty()) return usageError("manca il valore di " + badValue);
            steps.push_back({a, DocumentCommand::Hrbf, [values, options](CPavio11Doc& doc, BatchUserInterface& ui) {
                                 ui.hrbfValues = values;
                                 ui.tess2d = options;
                                 return doc.OnHrbf();
                             }});
        } else {
            return usageError("opzione sconosciuta: " + a);
        }
        if (!ok) return usageError("manca il valore di " + a);
        if (emptyFile) return usageError("il nome del file di " + a + " è vuoto");
    }
    if (steps.empty()) return usageError("nessun passo da eseguire");

    ModelStore store;
    BatchUserInterface ui(out, err, json, isatty(fileno(err)) != 0);
    CPavio11Doc doc(store, ui);
    if (!workdir.empty()) {
        struct stat info {};
        const bool found = stat(workdir.c_str(), &info) == 0;
        if (!found || !S_ISDIR(info.st_mode)) {
            const std::string why = found ? "non è una cartella" : textio::ErrorText(errno);
            std::fprintf(err, "pavio-batch: impossibile usare la cartella %s: %s\n", workdir.c_str(), why.c_str());
            return 1;
        }
        doc.workingDirectory = workdir;
    }
    doc.OnNewDocument();
    for (const Step& step : steps) {
        const EnableRule rule = RuleOf(step.command).batch;
        if (!Allows(rule, store)) {
            const char* missing = store.dataLoaded ? "il modello non ha triangoli" : "nessun modello caricato";
            std::fprintf(err, "pavio-batch: %s non disponibile: %s\n", step.name.c_str(), missing);
            return 1;
        }
        if (!step.run(doc, ui)) {
            std::fprintf(err, "pavio-batch: %s non riuscito\n", step.name.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace pavio::batch
