// pavio-batch's options, one row each: the steps, each with the document
// command whose enabling rule it obeys, the parser of its own options and
// what --help says of it; then the options of the whole run. The steps that
// read and write files are those of the format table (formats/FormatTable.h).
// RunBatch reads the command line and prints --help from this table alone.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/BatchUserInterface.h"
#include "model/CPavio11Doc.h"
#include "model/CommandRules.h"

namespace pavio::batch {

// What a step does once the whole command line is read.
using StepRun = std::function<bool(CPavio11Doc&, BatchUserInterface&)>;

struct Step {
    std::string name;         // the option that asked for it
    DocumentCommand command;  // whose enabling rule it obeys
    StepRun run;
};

// The command line as read so far.
struct CommandLine {
    bool json = false;
    bool help = false;
    std::string workdir;  // empty: the current directory
    ShiftChoice shift;    // the global shift of every import
    std::vector<Step> steps;
};

// A command line that the options do not allow; `text` follows "pavio-batch: ".
struct UsageError {
    std::string text;
};

// The arguments still to read, left to right.
class Arguments {
public:
    explicit Arguments(std::vector<std::string> args) : m_args(std::move(args)) {}
    bool Done() const { return m_next == m_args.size(); }
    // Takes the next argument.
    std::string Take() { return m_args[m_next++]; }
    // Takes the next argument when it is `option`.
    bool TakeIf(std::string_view option);
    // Takes the value that follows `option`, whatever it is; a UsageError when there is none.
    std::string ValueOf(std::string_view option);

private:
    std::vector<std::string> m_args;
    std::size_t m_next = 0;
};

struct BatchOption {
    std::string_view option;
    std::string_view alias = {};                  // another spelling --help does not show
    std::optional<DocumentCommand> command = {};  // a step's; none for an option of the whole run
    // Reads what follows the option (its value, its own options): a step's run,
    // or nothing for an option of the run, which records itself in the command
    // line. A UsageError when they are not as it wants them.
    std::function<StepRun(Arguments&, CommandLine&)> parse;
    std::string synopsis = {};  // after the option in --help: " FILE [--binary]"; '\n' starts a line of its own
    std::string help = {};      // what --help says of it; '\n' continues it on a line below
};

// Every option, the steps first, in the order --help lists them.
std::span<const BatchOption> BatchOptions();

// The option spelt `text`, or nullptr.
const BatchOption* FindOption(std::string_view text);

// What --help prints.
std::string UsageText();

}  // namespace pavio::batch
