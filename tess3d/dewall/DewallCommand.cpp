/*
 * Runs the tetrahedralizer from its argument list to the code its caller waits for. The arguments
 * are parsed first, and bad ones or a help request end the run with nothing written. Otherwise the
 * handshake path is derived from the result's directory, the last-resort handlers are armed with
 * it, and Compute reads, estimates memory, tetrahedralizes and writes the result. The handshake
 * comes last, so a positive code means that the result file is already in place. The handlers
 * share one static pair of paths, which must be filled before they are installed.
 */
#include "tess3d/dewall/DewallCommand.h"

#include <atomic>
#include <charconv>
#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tess3d/HandshakeFile.h"
#include "tess3d/dewall/DewallFiles.h"

namespace pavio::dewall {

const char* const kUsage =
    "Uso: dewall [-u N] [-c] [-t] DATASET RESULT\n"
    "\n"
    "Calcola la tetraedralizzazione di Delaunay dei punti di DATASET, un file "
    "di punti\n"
    "(il numero dei punti, poi \"x y z\" per punto). Fra punti nella stessa "
    "posizione\n"
    "partecipa solo il primo. Scrive in RESULT il numero dei tetraedri, poi "
    "una riga di\n"
    "quattro indici per tetraedro: posizioni in DATASET contando da 0, in "
    "decimale, in\n"
    "un ordine fisso, cosi' che il file sia lo stesso con qualunque numero di "
    "thread.\n"
    "Solo dopo scrive il codice di risultato nel file swap.tmp accanto a "
    "RESULT. Ogni\n"
    "file e' scritto con un nome temporaneo e poi rinominato: chi lo legge non "
    "ne vede\n"
    "mai una parte. Il calcolo usa tutti i processori.\n"
    "\n"
    "  -u N     la scala della griglia uniforme: accettata (un numero intero) "
    "e\n"
    "           ignorata, il calcolo non ne ha bisogno\n"
    "  -c       verifica che nessuna sfera circoscritta contenga un punto "
    "(Delaunay)\n"
    "  -t       verifica la struttura: ogni vicino riconosce il tetraedro "
    "sulla stessa\n"
    "           faccia, il bordo e' una superficie chiusa, ogni punto distinto "
    "e' usato\n"
    "  --help   mostra questo aiuto\n"
    "\n"
    "Codici di risultato:\n"
    "     1   riuscito\n"
    "  -101   -c ha trovato un tetraedro non di Delaunay\n"
    "  -102   memoria insufficiente\n"
    "  -105   i punti non occupano le tre dimensioni (meno di quattro punti "
    "distinti,\n"
    "         o tutti su un piano)\n"
    "  -106   -t ha trovato una struttura non valida\n"
    "  -107   DATASET non si apre o non e' un file di punti\n"
    "     0   ogni altro errore (RESULT non si scrive, RESULT e' DATASET "
    "stesso,\n"
    "         errore interno)\n"
    "Il motivo di ogni errore va su stderr. Stato di uscita: 0 quando il "
    "codice scritto\n"
    "e' positivo, 1 altrimenti, 2 per argomenti non validi (e nessun file "
    "scritto).\n";

// One pass from left to right: options and file names may be mixed, and the number of files is
// checked only at the end. "--help" returns at once, whatever follows it, with both file names
// left empty.
std::optional<DewallArguments> ParseDewallArguments(const std::vector<std::string>& args, std::string& error) {
    DewallArguments parsed;
    std::vector<std::string> files;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options && a == "--help") {
            parsed.help = true;
            return parsed;
        } else if (options && a == "--") {
            // From here on even "-c" is taken as a file name.
            options = false;
        } else if (options && a == "-c") {
            parsed.options.checkDelaunay = true;
        } else if (options && a == "-t") {
            parsed.options.checkStructure = true;
        } else if (options && a == "-u") {
            if (i + 1 >= args.size()) {
                error = "-u vuole un numero";
                return std::nullopt;
            }
            // Moves `i` past the number, so that it is not taken for a file or an option on the
            // next turn.
            const std::string& n = args[++i];
            int cells = 0;
            auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), cells);
            // The whole token must be consumed: "12" passes, while "12x", an empty string and a
            // value beyond int are refused.
            if (ec != std::errc() || end != n.data() + n.size()) {
                error = "-u vuole un numero intero, trovato \"" + n + "\"";
                return std::nullopt;
            }
            parsed.options.lockGridCells = cells;
        } else if (options && a.size() > 1 && a[0] == '-') {
            // A lone "-" does not come here: it counts as a file name.
            error = "opzione sconosciuta " + a;
            return std::nullopt;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) {
        error = "servono due file, DATASET e RESULT; trovati " + std::to_string(files.size());
        return std::nullopt;
    }
    parsed.dataset = files[0];
    parsed.result = files[1];
    return parsed;
}

namespace {

int Code(ResultCode code) { return static_cast<int>(code); }

// Where the last-resort handlers write, prepared while memory could still be
// had.
struct LastResortFiles {
    // Fixed arrays, so that a handler can use the paths without allocating. The 16 extra bytes
    // leave room for the suffix ".dewall-oom", 11 characters and the terminator.
    char handshake[PATH_MAX];
    char temporary[PATH_MAX + 16];
};
LastResortFiles g_lastResort;

// Memory can run out on any thread, where a failure would have to travel
// through the thread library before anyone wrote the code; and the thread
// library ends the program when it cannot start a thread. Either way the code
// is written (without allocating) and the program ends at once, so Pavio is
// never left waiting.
[[noreturn]] void WriteCodeAndExit(const char* code, const char* message) {
    // Several threads may fail together; only the one that finds the flag clear writes, so two
    // never work on the same temporary file.
    static std::atomic_flag once = ATOMIC_FLAG_INIT;
    if (once.test_and_set()) {
        for (;;) pause();  // the first thread ends the process
    }
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
    const int fd = open(g_lastResort.temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ignored = write(fd, code, std::strlen(code));
        // The rename puts the code under the name the waiting side reads only once it has been
        // written and the file closed.
        if (close(fd) == 0) rename(g_lastResort.temporary, g_lastResort.handshake);
    }
    // Ends the process without running exit handlers or static destructors, which could allocate
    // again or wait for threads still at work.
    _exit(1);
}

// As the new-handler this does not return, so once it is installed a failed operator new ends the
// process instead of throwing std::bad_alloc. The catch in Compute then serves the runs without
// the handlers.
void OnOutOfMemory() { WriteCodeAndExit("-102", "dewall: codice -102: memoria insufficiente\n"); }

void OnTerminate() {
    // A thread that cannot be started lacks memory for its stack, as a rule.
    try {
        // Rethrowing is how the handler learns the type of the exception. When terminate was
        // called with none active the pointer is null, and control falls through to code 0.
        if (const std::exception_ptr error = std::current_exception()) std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        OnOutOfMemory();
    } catch (const std::exception& error) {
        if (IsThreadStartFailure(error))
            WriteCodeAndExit("-102", "dewall: codice -102: memoria insufficiente per avviare un thread\n");
    } catch (...) {}
    WriteCodeAndExit("0", "dewall: codice 0: errore interno, il programma si ferma\n");
}

void InstallLastResortHandlers(const std::string& handshake) {
    // A path that does not fit leaves both handlers uninstalled; a cut path would put the code in
    // the wrong place.
    if (handshake.size() >= sizeof g_lastResort.handshake) return;
    std::memcpy(g_lastResort.handshake, handshake.c_str(), handshake.size() + 1);
    std::memcpy(g_lastResort.temporary, handshake.c_str(), handshake.size());
    // sizeof counts the terminator too, which ends the string copied without one on the line
    // above.
    std::memcpy(g_lastResort.temporary + handshake.size(), ".dewall-oom", sizeof ".dewall-oom");
    std::set_new_handler(OnOutOfMemory);
    std::set_terminate(OnTerminate);
}

// The text of a small system file (those under /proc report no size).
std::string SystemFile(const char* path) {
    // A file that cannot be opened gives an empty text, in which NumberAfter finds nothing, so the
    // figure is simply left out.
    std::string text;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// The number after `label` in `text`; nothing when there is none.
std::optional<std::uint64_t> NumberAfter(const std::string& text, std::string_view label) {
    // Takes the first occurrence of the label and skips spaces only, not tabs or line ends.
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return std::nullopt;
    std::size_t from = at + label.size();
    while (from < text.size() && text[from] == ' ') ++from;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + from, text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() + from) return std::nullopt;
    return value;
}

// The memory left to this process, as far as the system tells: what it
// could still give (its estimate of the available memory) and the limits of
// the process's address space and data.
std::optional<std::size_t> MemoryLeft() {
    std::optional<std::size_t> left;
    // Keeps the smallest bound seen so far; the first one is taken as it is.
    auto lower = [&](std::size_t bytes) { left = left ? std::min(*left, bytes) : bytes; };
    // The figure is in KiB, hence the shift by 10: 2048 becomes 2097152 bytes.
    if (const auto kib = NumberAfter(SystemFile("/proc/meminfo"), "MemAvailable:"))
        lower(static_cast<std::size_t>(*kib) << 10);
    // The first number of statm is the process's total size in pages. The space put in front gives
    // the search a label to find: " 2500 ..." with pages of 4096 bytes yields 10240000. An
    // unreadable file counts as 0.
    const std::size_t mapped =
        static_cast<std::size_t>(NumberAfter(" " + SystemFile("/proc/self/statm"), " ").value_or(0)) *
        static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        // What is mapped already is taken off the limit; a limit at or below it leaves 0 rather
        // than wrapping round to a huge unsigned number.
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            lower(limit.rlim_cur > mapped ? static_cast<std::size_t>(limit.rlim_cur) - mapped : 0);
    }
    return left;
}

// Rounds up, so one byte shows as "1 MB" and 1048577 bytes as "2 MB".
std::string MiB(std::size_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

// The code and, when there is one, the reason.
struct Outcome {
    ResultCode code;
    std::string reason;
};

// Each stage returns early with its own code, so the result file is written only after all the
// others succeeded. The caller prints the reason and writes the code.
Outcome Compute(const DewallArguments& args) {
    // Written under a temporary name and renamed, the result would replace the
    // dataset itself.
    if (SameFile(args.dataset, args.result))
        return {ResultCode::Failed,
                "RESULT e DATASET sono lo stesso file (" + args.result + "): il file di punti non viene sovrascritto"};
    std::vector<ModelPoint> points;
    try {
        points = ReadDataset(args.dataset);
    } catch (const DatasetError& error) {
        return {ResultCode::DatasetUnreadable, error.what()};
    } catch (const std::bad_alloc&) {
        return {ResultCode::OutOfMemory, "memoria insufficiente per leggere " + args.dataset};
    }
    // Said before the work starts, rather than by a process ended halfway.
    const std::size_t needed = PeakMemoryEstimate(points.size(), args.options);
    // When the system tells no bound at all, the run goes ahead without this check.
    if (const auto left = MemoryLeft(); left && needed > *left)
        return {ResultCode::OutOfMemory, "memoria insufficiente: per " + std::to_string(points.size()) +
                                             " punti servono circa " + MiB(needed) + ", ne restano " + MiB(*left)};
    TetrahedralizeResult result = Tetrahedralize(points, args.options);
    // Swapping with an empty vector gives the memory back before the result is written; clear()
    // would keep the capacity.
    std::vector<ModelPoint>().swap(points);
    if (result.code != ResultCode::Success) return {result.code, result.reason};
    std::string failure;
    if (!WriteTetrahedraFile(args.result, result.tetrahedra, &failure))
        return {ResultCode::Failed, "impossibile scrivere " + args.result + ": " + failure};
    return {ResultCode::Success, {}};
}

}  // namespace

int RunDewall(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool wholeProcess) {
    std::string error;
    const auto parsed = ParseDewallArguments(args, error);
    if (!parsed) {
        std::fprintf(err, "dewall: %s\nUsare --help per l'elenco delle opzioni.\n", error.c_str());
        return 2;
    }
    if (parsed->help) {
        std::fputs(kUsage, out);
        return 0;
    }
    // For a RESULT without a directory the parent path is empty, and the handshake lands in the
    // current directory.
    const std::string handshake =
        (std::filesystem::path(parsed->result).parent_path() / tess3d::kHandshakeFile).string();
    // Must come before Compute, whose allocations and threads the handlers cover. Other callers
    // leave it off, as the handlers are process-wide and end the process.
    if (wholeProcess) InstallLastResortHandlers(handshake);
    const Outcome outcome = Compute(*parsed);
    if (outcome.code != ResultCode::Success)
        std::fprintf(err, "dewall: codice %d: %s\n", Code(outcome.code), outcome.reason.c_str());
    std::string failure;
    // A failure code is written as well, since the caller waits for a code in either case.
    if (!tess3d::WriteHandshake(handshake, Code(outcome.code), &failure)) {
        std::fprintf(err, "dewall: impossibile scrivere %s: %s\n", handshake.c_str(), failure.c_str());
        return 1;
    }
    return Code(outcome.code) > 0 ? 0 : 1;
}

}  // namespace pavio::dewall
