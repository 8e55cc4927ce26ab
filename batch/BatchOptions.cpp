/*
 * Builds the table of the program's options and the help text made from it, and gives the cursor
 * over the arguments that the rows' parsers share. Work is split in two: a row's parse consumes
 * its arguments at once and throws UsageError on a bad form, while the StepRun it returns holds
 * copies and touches the document only when called. A StepRun first stores its answers in the
 * BatchUserInterface and then calls one document command, whose dialogs pick them up, so that
 * order matters. Options of the whole run write into the CommandLine and return an empty StepRun.
 */
#include "batch/BatchOptions.h"

#include <cmath>
#include <limits>

#include "formats/FormatTable.h"
#include "textio/Numbers.h"

namespace pavio::batch {

// Done() comes first because m_args[m_next] has no element once everything is read. On a mismatch
// nothing is consumed, so a caller can try one spelling after another on the same argument.
bool Arguments::TakeIf(std::string_view option) {
    if (Done() || m_args[m_next] != option) return false;
    ++m_next;
    return true;
}

// The value is not examined, even when it looks like an option: in "--grid --filter" the grid text
// becomes "--filter", to be refused later as a number. The Done() test is what lets Take() index
// without a check of its own.
std::string Arguments::ValueOf(std::string_view option) {
    if (Done()) throw UsageError{"manca il valore di " + std::string(option)};
    return Take();
}

namespace {

// A step that reads or writes a file: the file follows the option; a variant
// of the command (PLY's binary export) is picked by its flag after the file.
BatchOption FileStep(std::span<const FormatCommand* const> variants) {
    // The front variant gives the row its option, command and help, so the span must not be empty
    // and its variants must share that option.
    const FormatCommand& first = *variants.front();
    std::string synopsis = " FILE";
    for (const FormatCommand* variant : variants)
        if (!variant->batchFlag.empty()) synopsis += " [" + std::string(variant->batchFlag) + "]";
    // The span may point at a caller's local variable, while the parser stays in a static table,
    // hence the copy. Only pointers are copied: the FormatCommand objects themselves must outlive
    // the table.
    std::vector<const FormatCommand*> commands(variants.begin(), variants.end());
    return {.option = first.batchOption,
            .command = first.command,
            .parse = [commands](Arguments& args, CommandLine&) -> StepRun {
                const std::string option(commands.front()->batchOption);
                const std::string file = args.ValueOf(option);
                // ValueOf accepts an empty argument, so an empty file name is turned down here,
                // while the command line is still being read.
                if (file.empty()) throw UsageError{"il nome del file di " + option + " è vuoto"};
                const FormatCommand* chosen = commands.front();
                // Each flag is tried once, in the order of the variants, against the next argument
                // only. With none present the front variant runs; if several match in turn, the
                // last one is chosen.
                for (const FormatCommand* variant : commands)
                    if (!variant->batchFlag.empty() && args.TakeIf(variant->batchFlag)) chosen = variant;
                // The name and the function are captured by value, since the parser's locals are
                // gone when the step runs. nextFile has to be set before run(doc), because the
                // file dialog opened by the command takes its answer there.
                return [file, run = chosen->run](CPavio11Doc& doc, BatchUserInterface& ui) {
                    ui.nextFile = file;
                    return run(doc);
                };
            },
            .synopsis = synopsis,
            .help = std::string(first.batchHelp)};
}

BatchOption Tolerance() {
    return {.option = option::kTolerance,
            .command = DocumentCommand::TesselSettings,
            .parse = [](Arguments& args, CommandLine&) -> StepRun {
                // The text is kept as typed. RunSettings converts it and checks its range when the
                // command asks, so a bad number fails the step instead of being a usage error.
                const std::string tolerance = args.ValueOf(option::kTolerance);
                return [tolerance](CPavio11Doc& doc, BatchUserInterface& ui) {
                    ui.nextTolerance = tolerance;
                    return doc.OnTesselSettings();
                };
            },
            .synopsis = " T",
            .help = "tolleranza dei filtri dei punti vicini (0.0001 ... 10)"};
}

BatchOption Tessellation2D() {
    return {.option = "--tess2d",
            .command = DocumentCommand::Tessellation2D,
            .parse = [](Arguments& args, CommandLine&) -> StepRun {
                Tess2DOptions options;
                // Starts from the values the dialog opens with, so a flag changes only its own
                // field.
                InitOnOpen(options);
                // Flags may come in any order and be repeated. The first argument that is none of
                // them ends the loop unread and is left for the caller as the next option.
                for (;;) {
                    if (args.TakeIf("--incremental")) options.method = 1;
                    else if (args.TakeIf("--vertical-cuts")) options.strategy = 0;
                    else if (args.TakeIf("--filter")) options.filter = 1;
                    else break;
                }
                return [options](CPavio11Doc& doc, BatchUserInterface& ui) {
                    // The whole structure is replaced, so in "--tess2d --filter --tess2d" the
                    // second step does not inherit the filter of the first.
                    ui.tess2d = options;
                    return doc.OnTessellation2D();
                };
            },
            .synopsis = " [--incremental] [--vertical-cuts] [--filter]",
            .help = "tessellazione 2D (Divide & Conquer, tagli alternati)"};
}

BatchOption Tessellation3D() {
    return {
        .option = "--tess3d",
        .command = DocumentCommand::Tessellation3D,
        .parse = [](Arguments& args, CommandLine&) -> StepRun {
            Tess3DOptions options;
            InitOnOpen(options);
            // Kept as text and left empty when --grid is absent; RunGridSize checks the number
            // when the step runs.
            std::optional<std::string> grid;
            for (;;) {
                if (args.TakeIf("--no-delaunay-check")) options.delaunayCheck = 0;
                else if (args.TakeIf("--no-tetra-check")) options.tetraCheck = 0;
                else if (args.TakeIf("--filter")) options.filter = 1;
                else if (args.TakeIf(option::kGrid)) {
                    // The text and gridScale are set together: without gridSize, RunGridSize
                    // answers as if cancelled. With "--grid 5 --grid 9" the later value, 9, stays.
                    grid = args.ValueOf(option::kGrid);
                    options.gridScale = 1;
                } else break;
            }
            return [options, grid](CPavio11Doc& doc, BatchUserInterface& ui) {
                ui.tess3d = options;
                // Assigned even when empty, which clears a grid size left by an earlier --tess3d.
                ui.gridSize = grid;
                return doc.OnTessellation3D();
            };
        },
        .synopsis = " [--no-delaunay-check] [--no-tetra-check] [--grid N] [--filter]",
        .help =
            "tessellazione 3D (tetraedralizzatore dewall, griglia 1 ... 100),\npoi le facce di bordo dei tetraedri"};
}

BatchOption Hrbf() {
    return {
        .option = "--hrbf",
        .command = DocumentCommand::Hrbf,
        .parse = [](Arguments& args, CommandLine&) -> StepRun {
            BatchUserInterface::HrbfValues values;
            Tess2DOptions options;
            InitOnOpen(options);
            // Pairs each spelling with the field it fills. The pointers aim at the local values
            // and serve only during parsing; the returned step captures a copy of values.
            const std::pair<std::string_view, std::optional<std::string>*> texts[] = {
                {option::kSigmaMax, &values.sigmaMax},
                {option::kLayers, &values.layerCount},
                {option::kError, &values.errorThreshold},
                {option::kStep, &values.samplingStep}};
            for (;;) {
                std::optional<std::string>* text = nullptr;
                std::string_view valued;
                for (const auto& [spelling, field] : texts) {
                    // Once one spelling has matched, text stops further TakeIf calls. Otherwise,
                    // in "--layers --step", the second word would be consumed as an option instead
                    // of being left as the value of --layers.
                    if (text || !args.TakeIf(spelling)) continue;
                    text = field;
                    valued = spelling;
                }
                if (text) {
                    *text = args.ValueOf(valued);
                } else if (args.TakeIf("--field-strategy")) {
                    const std::string v = args.ValueOf("--field-strategy");
                    // Checked here because the field holds an integer, unlike the four texts
                    // above, which are checked when the step runs. After this test v is a single
                    // digit, so "2" gives '2' - '0' = 2.
                    if (v != "0" && v != "1" && v != "2") throw UsageError{"--field-strategy vuole 0, 1 o 2, non " + v};
                    values.fieldStrategy = v[0] - '0';
                } else if (args.TakeIf("--incremental")) {
                    options.method = 1;
                } else if (args.TakeIf("--vertical-cuts")) {
                    options.strategy = 0;
                } else {
                    break;
                }
            }
            return [values, options](CPavio11Doc& doc, BatchUserInterface& ui) {
                ui.hrbfValues = values;
                // The command also runs a 2D tessellation of the samples, which takes its options
                // from tess2d. There is no --filter here: RunTess2DOptions sets the filter to 0
                // under HRBF.
                ui.tess2d = options;
                return doc.OnHrbf();
            };
        },
        .synopsis =
            " [--sigma-max S] [--layers L] [--error E] [--step S] [--field-strategy 0|1|2]\n"
            "         [--incremental] [--vertical-cuts]",
        .help =
            "ricostruzione HRBF (sigma max 0 ... 24, strati 0 ... 10,\nerrore 0.001 ... 10, passo 0.01 ... 10), poi "
            "tessellazione 2D\ndei campioni"};
}

// "auto", "none" or three numbers separated by commas, each finite and within a float's range.
ShiftChoice ParseShiftChoice(const std::string& value) {
    // As constructed, the choice already stands for "auto", so that word needs no assignment.
    ShiftChoice choice;
    if (value == "auto") return choice;
    if (value == "none") {
        choice.mode = ShiftChoice::Mode::Off;
        return choice;
    }
    choice.mode = ShiftChoice::Mode::Fixed;
    std::size_t from = 0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // The first two parts end at a comma, the third at the end of the text. For "1,2,3" the
        // ranges are [0,1), [2,3) and [4,5); for "1,2" the second search finds no comma and the
        // value is refused. The npos test must come before the pointer arithmetic that uses comma.
        const std::size_t comma = axis < 2 ? value.find(',', from) : value.size();
        double& part = choice.value[axis];
        if (comma == std::string::npos || !textio::ParseDouble(value.data() + from, value.data() + comma, part) ||
            !std::isfinite(part) || std::fabs(part) > std::numeric_limits<float>::max())
            throw UsageError{"--shift vuole auto, none o X,Y,Z (tre numeri finiti separati da virgole), non " +
                             OptionWithValue("", value).substr(1)};
        // Negative zero compares equal to 0.0, so this assignment replaces it with positive zero
        // and leaves other values alone.
        if (part == 0.0) part = 0.0;  // never -0
        from = comma + 1;
    }
    return choice;
}

BatchOption Properties() {
    return {.option = "--properties",
            .command = DocumentCommand::FileProperties,
            .parse = [](Arguments&, CommandLine&) -> StepRun {
                return [](CPavio11Doc& doc, BatchUserInterface&) { return doc.OnFileProperties(); };
            },
            .help = "stampa cio' che mostra la finestra Proprieta'"};
}

// The order of insertion is the order of --help. Rows with a command must all come before those
// without, since UsageText puts its blank line where the first group ends.
std::vector<BatchOption> MakeOptions() {
    std::vector<BatchOption> options;
    for (const FileFormat& format : FileFormats())
        if (format.importBy != FormatImport::ByExtension && !format.import.batchOption.empty()) {
            // Gives FileStep a span over one local pointer, valid for the call; FileStep keeps a
            // copy of the pointer.
            const FormatCommand* import = &format.import;
            options.push_back(FileStep({&import, 1}));
        }
    const FormatCommand* exchange = &ExchangeImport();
    options.push_back(FileStep({&exchange, 1}));
    options.push_back(Tolerance());
    options.push_back(Tessellation2D());
    options.push_back(Tessellation3D());
    options.push_back(Hrbf());
    for (const FileFormat& format : FileFormats()) {
        // The variants of one step share its option.
        std::vector<const FormatCommand*> variants;
        // Neighbouring exports with the same option become one row. For options A, A, B the row of
        // A is added when B is met, and that of B after the loop. Only neighbours are joined: A,
        // B, A would give two rows for A, and FindOption would reach just the first.
        for (const FormatCommand& exporter : format.exports) {
            if (!exporter.run || exporter.batchOption.empty()) continue;
            if (!variants.empty() && variants.front()->batchOption != exporter.batchOption) {
                options.push_back(FileStep(variants));
                variants.clear();
            }
            variants.push_back(&exporter);
        }
        if (!variants.empty()) options.push_back(FileStep(variants));
    }
    options.push_back(Properties());

    // The options of the whole run.
    options.push_back({.option = "--workdir",
                       .parse = [](Arguments& args, CommandLine& line) -> StepRun {
                           // A repeated --workdir replaces the earlier one.
                           line.workdir = args.ValueOf("--workdir");
                           return {};
                       },
                       .synopsis = " DIR",
                       .help = "cartella dei file di scambio (predefinita: quella corrente)"});
    options.push_back({.option = "--shift",
                       .parse = [](Arguments& args, CommandLine& line) -> StepRun {
                           line.shift = ParseShiftChoice(args.ValueOf("--shift"));
                           return {};
                       },
                       .synopsis = " auto|none|X,Y,Z",
                       .help = "traslazione globale delle coordinate importate: secondo la regola\n"
                               "(auto, predefinita), mai (none) o esattamente X,Y,Z"});
    options.push_back({.option = "--json",
                       .parse = [](Arguments&, CommandLine& line) -> StepRun {
                           line.json = true;
                           return {};
                       },
                       .help = "stampa ogni resoconto come un oggetto JSON su una riga"});
    options.push_back({.option = "--help",
                       .alias = "-h",
                       .parse = [](Arguments&, CommandLine& line) -> StepRun {
                           line.help = true;
                           return {};
                       },
                       .help = "mostra questo aiuto"});
    return options;
}

// The column where --help's descriptions start.
constexpr std::size_t kHelpColumn = 27;

// `text` with each of its line ends followed by the indent of the descriptions.
std::string Indented(std::string_view text) {
    // The first line gets no indent because UsageText has already brought it to the column: "a\nb"
    // becomes "a", a line end, 27 blanks and "b".
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n') out.append(kHelpColumn, ' ');
    }
    return out;
}

}  // namespace

std::span<const BatchOption> BatchOptions() {
    // Built on the first call and kept until the program ends, so the pointers FindOption returns
    // stay valid.
    static const std::vector<BatchOption> options = MakeOptions();
    return options;
}

const BatchOption* FindOption(std::string_view text) {
    // The match is exact, with no abbreviations. The test for an empty alias keeps an empty
    // argument from matching the first row that has no alias.
    for (const BatchOption& option : BatchOptions())
        if (option.option == text || (!option.alias.empty() && option.alias == text)) return &option;
    return nullptr;
}

std::string UsageText() {
    std::string text =
        "Uso: pavio-batch [--workdir DIR] [--shift auto|none|X,Y,Z] [--json] STEP...\n"
        "\n"
        "Esegue i passi da sinistra a destra su un solo documento; le opzioni di un passo\n"
        "lo seguono e valgono per esso solo.\n"
        "\n";
    bool steps = true;
    for (const BatchOption& option : BatchOptions()) {
        // steps tells whether the previous row was a step, so the blank line appears once, before
        // the first option of the whole run.
        if (steps && !option.command) text += "\n";
        steps = option.command.has_value();
        std::string line = "  " + std::string(option.option) + option.synopsis;
        // "  --tolerance T" has 15 characters and gets 12 blanks to reach column 27. A line of 27
        // or more would touch its description, so the description moves to the next line; so it
        // does when the synopsis has a line end, as size() would then count more than one line.
        if (line.size() < kHelpColumn && line.find('\n') == std::string::npos) line.resize(kHelpColumn, ' ');
        else line += "\n" + std::string(kHelpColumn, ' ');
        text += line + Indented(option.help) + "\n";
    }
    text += "\nI messaggi vanno su stderr; il primo passo fallito termina con stato 1.\n";
    return text;
}

}  // namespace pavio::batch
