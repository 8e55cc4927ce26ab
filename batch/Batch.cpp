/*
 * Runs the commands given on the command line one after another on a single document, without
 * windows. The whole line is parsed first, so a usage error ends the run with 2 before a step has
 * begun. The steps then share one store, each working on what the earlier ones left there; the
 * first that is unavailable or fails ends the run with 1.
 */
#include "batch/Batch.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "batch/BatchOptions.h"
#include "batch/BatchUserInterface.h"
#include "model/CPavio11Doc.h"
#include "model/CommandRules.h"
#include "textio/SystemErrors.h"

namespace pavio::batch {

int RunBatch(int argc, char** argv, std::FILE* out, std::FILE* err) {
    Arguments args(std::vector<std::string>(argv + 1, argv + argc));
    CommandLine line;
    try {
        while (!args.Done()) {
            const std::string text = args.Take();
            const BatchOption* option = FindOption(text);
            if (!option) throw UsageError{"opzione sconosciuta: " + text};
            StepRun run = option->parse(args, line);
            // Tested after each option, so help wins over mistakes further right but not over
            // those before it: an unknown option ahead of --help still returns 2.
            if (line.help) {
                std::fputs(UsageText().c_str(), out);
                return 0;
            }
            // Options without a command only change `line`; the others are queued and run later.
            if (option->command) line.steps.push_back({text, *option->command, std::move(run)});
        }
        if (line.steps.empty()) throw UsageError{"nessun passo da eseguire"};
    } catch (const UsageError& error) {
        std::fprintf(err, "pavio-batch: %s\n%s", error.text.c_str(), "Usare --help per l'elenco delle opzioni.\n");
        return 2;
    }

    // Declared before `doc`, which is built on both and so is destroyed first.
    ModelStore store;
    BatchUserInterface ui(out, err, line.json, isatty(fileno(err)) != 0);
    CPavio11Doc doc(store, ui);
    const std::string& workdir = line.workdir;
    if (!workdir.empty()) {
        struct stat info {};
        const bool found = stat(workdir.c_str(), &info) == 0;
        if (!found || !S_ISDIR(info.st_mode)) {
            // errno means something only when stat failed; for an existing path that is no folder
            // the reason is given directly.
            const std::string why = found ? "non è una cartella" : textio::ErrorText(errno);
            std::fprintf(err, "pavio-batch: impossibile usare la cartella %s: %s\n", workdir.c_str(), why.c_str());
            return 1;
        }
        doc.workingDirectory = workdir;
    }
    // Another run in the same folder holds it: this one waits its turn, and says so.
    doc.waitingForWorkingDirectory = [&] {
        // With an error code these calls report failure by an empty path instead of throwing out
        // of the callback.
        std::error_code ec;
        const std::filesystem::path where =
            workdir.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(workdir, ec);
        std::fprintf(err, "pavio-batch: attendo che finisca un'altra esecuzione nella cartella %s\n",
                     where.string().c_str());
        std::fflush(err);
    };
    doc.OnNewDocument();
    store.shiftChoice = line.shift;
    for (const Step& step : line.steps) {
        // Checked just before each step, not in advance, because an earlier step may load the very
        // model this one needs.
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
