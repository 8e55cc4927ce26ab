#include "batch/Batch.h"

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "batch/BatchUserInterface.h"
#include "model/CPavio11Doc.h"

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
    "  --tolerance T            tolleranza dei filtri dei punti vicini (0.0001 ... 10)\n"
    "  --tess2d [--incremental] [--vertical-cuts] [--filter]\n"
    "                           tessellazione 2D (Divide & Conquer, tagli alternati)\n"
    "  --export-points FILE     esporta i punti (.pnt)\n"
    "  --export-model FILE      esporta il modello (.mdl)\n"
    "  --export-vrml FILE       esporta il modello in VRML 2.0 (.wrl)\n"
    "  --properties             stampa cio' che mostra la finestra Proprieta'\n"
    "\n"
    "  --workdir DIR            cartella dei file di scambio (predefinita: quella corrente)\n"
    "  --json                   stampa ogni resoconto come un oggetto JSON su una riga\n"
    "  --help                   mostra questo aiuto\n"
    "\n"
    "I messaggi vanno su stderr; il primo passo fallito termina con stato 1.\n";

namespace {

// The same rule that enables the command in the desktop program's menu.
enum class Needs { Nothing, Data, Triangles };

struct Step {
    std::string name;
    std::function<bool(CPavio11Doc&, BatchUserInterface&)> run;
    Needs needs = Needs::Nothing;
};

std::string Absolute(const std::string& path) { return std::filesystem::absolute(path).string(); }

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
        auto fileStep = [&](const char* name, bool (CPavio11Doc::*handler)(), Needs needs = Needs::Nothing) {
            std::string file;
            if (!value(file)) return false;
            file = Absolute(file);
            steps.push_back({name, [file, handler](CPavio11Doc& doc, BatchUserInterface& ui) {
                                 ui.nextFile = file;
                                 return (doc.*handler)();
                             },
                             needs});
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
            ok = fileStep("--import-points", &CPavio11Doc::OnImportPoints);
        } else if (a == "--import-model") {
            ok = fileStep("--import-model", &CPavio11Doc::OnImportModel);
        } else if (a == "--import-vrml") {
            ok = fileStep("--import-vrml", &CPavio11Doc::OnImportVrml);
        } else if (a == "--export-points") {
            ok = fileStep("--export-points", &CPavio11Doc::OnExportPoints, Needs::Data);
        } else if (a == "--export-model") {
            ok = fileStep("--export-model", &CPavio11Doc::OnExportModel, Needs::Triangles);
        } else if (a == "--export-vrml") {
            ok = fileStep("--export-vrml", &CPavio11Doc::OnExportVrml, Needs::Triangles);
        } else if (a == "--tolerance") {
            std::string t;
            ok = value(t);
            steps.push_back({a, [t](CPavio11Doc& doc, BatchUserInterface& ui) {
                                 ui.nextTolerance = t;
                                 return doc.OnTesselSettings();
                             }});
        } else if (a == "--properties") {
            steps.push_back(
                {a, [](CPavio11Doc& doc, BatchUserInterface&) { return doc.OnFileProperties(); }, Needs::Data});
        } else if (a == "--tess2d") {
            Tess2DFlags flags;
            while (i + 1 < args.size()) {
                const std::string& o = args[i + 1];
                if (o == "--incremental") flags.incremental = true;
                else if (o == "--vertical-cuts") flags.verticalCuts = true;
                else if (o == "--filter") flags.filter = true;
                else break;
                ++i;
            }
            steps.push_back({a, [flags](CPavio11Doc& doc, BatchUserInterface& ui) {
                                 ui.tess2d = flags;
                                 return doc.OnTessellation2D();
                             },
                             Needs::Data});
        } else {
            return usageError("opzione sconosciuta: " + a);
        }
        if (!ok) return usageError("manca il valore di " + a);
    }
    if (steps.empty()) return usageError("nessun passo da eseguire");

    // Back where it was started when the run ends, for callers that go on (the tests).
    struct RestoreDirectory {
        std::filesystem::path path = std::filesystem::current_path();
        ~RestoreDirectory() {
            std::error_code ignored;
            std::filesystem::current_path(path, ignored);
        }
    } restore;
    if (!workdir.empty()) {
        std::error_code ec;
        std::filesystem::current_path(workdir, ec);
        if (ec) {
            std::fprintf(err, "pavio-batch: impossibile usare la cartella %s: %s\n", workdir.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }

    ModelStore store;
    BatchUserInterface ui(out, err, json, isatty(fileno(err)) != 0);
    CPavio11Doc doc(store, ui);
    doc.OnNewDocument();
    for (const Step& step : steps) {
        const char* missing = nullptr;
        if (step.needs != Needs::Nothing && !store.dataLoaded) missing = "nessun modello caricato";
        else if (step.needs == Needs::Triangles && store.triangleCount() == 0) missing = "il modello non ha triangoli";
        if (missing) {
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
