// quor: loads one net file, optionally prints a coloured net before
// unfolding, optionally adds mass-action scaling, and writes the net to a
// file or to standard output, reporting each stage.

#include "main/main.h"

#include <quor/andl/net.h>
#include <quor/auxi/interrupt.h>
#include <quor/auxi/log.h>
#include <quor/auxi/memory.h>
#include <quor/auxi/replace_file.h>
#include <quor/auxi/resources.h>
#include <quor/auxi/timer.h>
#include <quor/auxi/work_meter.h>
#include <quor/candl/candl_writer.h>
#include <quor/exc/exc.h>
#include <quor/functions/function_registry.h>
#include <quor/misc/net_reader.h>
#include <quor/misc/net_writer.h>
#include <quor/unfolding/net_unfolding.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Options {
  char* inFile = nullptr;
  char* outFile = nullptr;
  char* constants = nullptr;
  bool unfold = false;
  bool evaluate = false;
  bool scale = false;
  // The memory the run may take (QUOR_MEMORY, bytes); 0 for the
  // machine's.
  std::uint64_t memory = 0;
};

// The non-null entries of a net's list; 0 without the list.
template <class List>
unsigned count(List const& list) {
  unsigned n = 0;
  if (list)
    for (auto const& e : *list) n += e ? 1 : 0;
  return n;
}

// Sanitizer builds free everything, so that their leak check stays exact.
#if defined(__SANITIZE_ADDRESS__)
#define QUOR_FREE_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOR_FREE_AT_EXIT 1
#endif
#endif

// Freeing an unfolded net of millions of elements one by one takes about a
// tenth of the run, just before the process ends and the system takes all
// of its memory back at once. The written net is therefore kept, reachable,
// until the end: a static whose destructor does nothing. Called at most once
// per run.
void keepUntilExit(std::shared_ptr<quor::andl::Net>& net) {
#ifdef QUOR_FREE_AT_EXIT
  net.reset();
#else
  union Kept {
    explicit Kept(std::shared_ptr<quor::andl::Net> n) : net(std::move(n)) {}
    ~Kept() {}
    std::shared_ptr<quor::andl::Net> net;
  };
  static Kept const kept(std::move(net));
#endif
}

// The same for an object of a run that ends early.
template <class T>
void leaveUntilExit(std::unique_ptr<T>& object) {
#ifdef QUOR_FREE_AT_EXIT
  object.reset();
#else
  (void)object.release();
#endif
}

// Writes the report of a failed run. It allocates nothing, so that the
// report of memory that ran out is never lost to a second refusal.
void reportError(std::string_view text) { std::cerr << "error while parsing\n" << text << "\n"; }

// The report of a run that `e` ended. A bare std::bad_alloc (its text
// could not be made, as memory had run out) says "out of memory". Under
// -v the file and line the error was thrown at follow its message, which
// names its origin alone: the files of a component split over several
// report as the component, with their own lines.
void reportFailure(std::exception const& e) {
  bool const bare = dynamic_cast<std::bad_alloc const*>(&e) != nullptr &&
                    dynamic_cast<quor::aux::memory_exhausted const*>(&e) == nullptr;
  reportError(bare ? "out of memory" : e.what());
  if (quor::aux::loglevel() <= 2) return;
  if (auto const* error = dynamic_cast<quor::exc::Exc const*>(&e)) {
    if (char const* site = quor::exc::throwSite(error->origin()))
      std::cerr << "thrown at " << site << ":" << error->origin().line << "\n";
  }
}

// While an unfolded net is written as it is made, a file-size limit that it
// outgrows is noted rather than obeyed at once: the run then ends by the
// signal where writing the whole net would have met it, after the
// unfolding's own reports.
volatile std::sig_atomic_t deferFileSize = 0;
volatile std::sig_atomic_t fileSizeExceeded = 0;

// A signal that ends the program while a net is written leaves the old file
// in place (the net goes to a temporary first); this removes the temporary,
// then lets the signal end the process as it would have.
extern "C" void endOnSignal(int signal) {
  if (signal == SIGXFSZ && deferFileSize) {
    fileSizeExceeded = 1;  // the write fails with EFBIG and the file is lost anyway
    return;
  }
  quor::aux::removePendingTemporary();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Passes the unfolded net to the file writer as it is made.
class write_as_made : public quor::unfolding::unfolded_net_sink {
 public:
  explicit write_as_made(quor::net::unfolding_writer* out) : out_(out) {}
  void begin(quor::andl::Net const& head,
             std::vector<quor::andl::Place const*> const& places) override {
    out_->begin(head, places);
  }
  void transition(quor::andl::Transition const& t) override { out_->transition(t); }
  std::uint64_t heldBytes(std::uint64_t places, std::uint64_t transitions) const override {
    return out_->heldBytes(places, transitions);
  }

 private:
  quor::net::unfolding_writer* out_;
};

// Binds the "-c" constants in `registry` without the lines that
// registerConstants prints: they are printed where the run reports them.
void registerQuietly(char* constants, quor::functions::FunctionRegistry& registry) {
  struct Silence {
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    ~Silence() { std::cout.rdbuf(saved); }
  } const silence;
  registerConstants(constants, registry);
}

// While the input is read nothing of the run's is at stake (no file is
// written yet), and a reader may take a minute for a big file without
// looking at the interrupt flag: a signal then ends the run at once, with
// the report of an interrupted run, written by the handler. What it writes
// is made before reading starts; the run's start (its AutoTimer's) gives
// the total time.
volatile std::sig_atomic_t reading = 0;
char interruptReport[512];
std::size_t interruptReportSize = 0;
struct timespec runStart {};

// Writes `text` whole, as far as the descriptor takes it; async-signal-safe.
void writeAll(int fd, char const* text, std::size_t size) {
  while (size > 0) {
    ssize_t const n = ::write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Reports the interrupted run and ends it with status 1, from the signal
// handler: the texts of reportError and of the run's AutoTimer.
[[noreturn]] void endWhileReading() {
  writeAll(STDERR_FILENO, interruptReport, interruptReportSize);
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::int64_t d = (static_cast<std::int64_t>(now.tv_sec) - runStart.tv_sec) * 1000000000LL +
                   (now.tv_nsec - runStart.tv_nsec);
  if (d < 0) d = 0;
  char line[64 + quor::aux::kDurationTextSize] = "\nTotal processing time: ";
  char* end = quor::aux::putDuration(line + std::strlen(line), d);
  *end++ = '\n';
  *end++ = '\n';
  writeAll(STDOUT_FILENO, line, static_cast<std::size_t>(end - line));
  ::_exit(1);
}

// Runs the reader with the signals answered at once (see reading).
bool readAnswering(quor::net::reader& reader, char const* file) {
  std::string const report =
      "error while parsing\n" +
      std::string(quor::exc::InterruptExc(QUOR_ORIGIN, "caught CTRL-C").what()) + "\n";
  interruptReportSize = std::min(report.size(), sizeof interruptReport);
  std::memcpy(interruptReport, report.data(), interruptReportSize);
  // What the run said so far is out before a signal may end it.
  std::fflush(stdout);
  struct Reading {
    Reading() { reading = 1; }
    ~Reading() { reading = 0; }
  } const phase;
  return reader(file);
}

// The first SIGINT, SIGTERM or SIGHUP asks the run to stop: the phase that
// runs (diagram building, listing, writing) sees the interrupt flag within
// a fraction of a second and ends the run with status 1, the target file as
// it was. A second one ends the process at once. Once the new file is in
// place the run has nothing left to stop: it ends as it succeeded, and the
// signal is not reported.
extern "C" void stopOnSignal(int signal) {
  if (quor::aux::replacedFiles() != 0) return;
  if (PROG_WAS_INTERRUPTED) {
    endOnSignal(signal);
    return;
  }
  sigh(signal);
  if (reading) endWhileReading();
}

void removeTemporaryOnSignals() {
  // SIGXFSZ, a file-size limit (ulimit -f) that the net outgrows, cannot be
  // waited out: it ends the process at once, as it would have, without the
  // temporary.
  struct Handler {
    int signal;
    void (*handler)(int);
  };
  for (Handler const& h : {Handler{SIGINT, stopOnSignal}, Handler{SIGTERM, stopOnSignal},
                           Handler{SIGHUP, stopOnSignal}, Handler{SIGXFSZ, endOnSignal}}) {
    int const signal = h.signal;
    struct sigaction old;
    // A signal the caller ignores (nohup) stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = h.handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

// Reads, transforms and writes the net; returns the exit status.
int run(Options const& opt) {
  // Reading, unfolding and writing are one run of the work meter: the
  // elements read earn the work of writing them.
  quor::aux::work::Run const workRun;
  using unfolder = quor::unfolding::net_unfolder<quor::unfolding::idd_guard_representation>;
  // Outside the handler's scope, so that a run that ends can leave them to
  // the end of the process: freeing millions of elements (the read net and
  // the reader's name tables, the unfolded net) one by one would delay the
  // end by seconds, after the file is safe.
  std::unique_ptr<quor::net::reader> reader;
  std::shared_ptr<quor::andl::Net> net;
  // When an unfolded net is written as it is made: the writer, its
  // registry, and the unfolder, which holds the places until the file is
  // done.
  std::unique_ptr<quor::functions::FunctionRegistry> streamRegistry;
  std::unique_ptr<quor::net::unfolding_writer> stream;
  std::unique_ptr<unfolder> unfold;
  // After an error or an interrupt: the streamed file's temporary goes (so
  // the old file stays as it was), the rest stays until the process ends.
  auto const abandon = [&] {
    stream.reset();
    leaveUntilExit(unfold);
    keepUntilExit(net);
    leaveUntilExit(reader);
  };
  try {
    // A file that cannot be made is refused before any work, not after
    // minutes of reading and unfolding.
    if (opt.outFile) {
      std::string const why = quor::aux::ReplaceFile::cannotBegin(opt.outFile);
      if (!why.empty()) {
        quor::aux::reportNotOpened(opt.outFile, why);
        std::cout << "\nError while writing\n";
        return 1;
      }
    }
    std::cout << "Trying to parse " << opt.inFile << "\n";
    reader = std::make_unique<quor::net::reader>();
    if (!readAnswering(*reader, opt.inFile)) {
      if (reader->failure().empty())
        std::cerr << "error while parsing\n";  // the reader has said why
      else
        reportError("cannot read '" + std::string(opt.inFile) + "': " + reader->failure());
      abandon();
      return 1;
    }
    // A signal that came as the reading ended.
    quor::aux::pollStop(QUOR_ORIGIN);
    std::cout << "Successfully parsed \n";
    net = reader->get();
    // Scaling factors go into rates, which LoLA and PNML do not write:
    // there they would only cost the functions' parsing.
    bool const scaling = opt.scale && (!opt.outFile || quor::net::writesRates(opt.outFile));
    // A class the target's writer cannot hold is refused before the work.
    bool const unfolding = opt.unfold && quor::andl::isColoured(net->type_);
    if (opt.outFile)
      quor::net::checkClass(opt.outFile,
                            unfolding ? quor::andl::uncolouredOf(net->type_) : net->type_);

    if (unfolding) {
      // The coloured net as it was read, between two rulers; its writer's
      // result does not matter here.
      char const* const ruler = "\n/////////////////////////////////////////\n";
      std::cout << ruler;
      quor::candl::writer print(net);
      print(std::cout);
      std::cout << ruler;
      {
        // The "-c" constants for the unfolder, which adds the net's own.
        quor::functions::FunctionRegistry registry;
        registerConstants(opt.constants, registry);
        // The main job, a coloured net unfolded into a file, never holds
        // the unfolded net whole: it is written as it is made.
        if (opt.outFile && !scaling) {
          streamRegistry = std::make_unique<quor::functions::FunctionRegistry>();
          registerQuietly(opt.constants, *streamRegistry);
          stream = std::make_unique<quor::net::unfolding_writer>(opt.outFile, *streamRegistry);
          if (!stream->ready() || !stream->streams(*net)) stream.reset();
        }
        write_as_made sink(stream.get());
        quor::aux::Timer timer;
        std::cout << "Start unfolding\n";
        unfold = std::make_unique<unfolder>(net, registry);
        unfold->setMemory(opt.memory);
        // A net not written as it is made is held whole, with the scaling
        // factors on top; a LoLA or PNML writer computes its values, of
        // the whole net or of each distinct text it is given.
        unfold->setWriting(scaling, opt.outFile && quor::net::computesValues(opt.outFile));
        if (stream) unfold->setSink(&sink);
        deferFileSize = stream ? 1 : 0;
        (*unfold)(opt.evaluate, opt.evaluate);
        net = unfold->result();
        std::cout << "\nUnfolding complete |P|=" << count(net->places_)
                  << "|T|=" << unfold->transitionCount() << "|A|=" << unfold->arcCount() << "\n";
        std::cout << "Time for unfolding: " << timer << "\n";
        std::cout << ruler;
        if (!stream) unfold.reset();
      }
    }

    if (scaling) addScalingFactors(net);

    std::cout << "Trying to write previously parsed file\n";
    quor::functions::FunctionRegistry registry;
    registerConstants(opt.constants, registry);
    quor::net::writer writer(net, registry);
    bool written;
    if (stream) {
      std::cout << "\nWriting to " << opt.outFile << "\n";
      // From here on the limit ends the run at once, as it would the
      // writing of the whole net.
      deferFileSize = 0;
      if (fileSizeExceeded) endOnSignal(SIGXFSZ);
      written = stream->finish(*net);
      leaveUntilExit(unfold);
    } else if (opt.outFile) {
      std::cout << "\nWriting to " << opt.outFile << "\n";
      written = writer(std::string(opt.outFile));
    } else {
      written = writer(std::cout);
      // A full or closed standard output takes the report below with it.
      if (!written) std::cerr << "Error while writing\n";
    }
    std::cout << (written ? "\nSuccessfully written" : "\nError while writing") << "\n";
    keepUntilExit(net);
    leaveUntilExit(reader);
    return written ? 0 : 1;
  } catch (std::exception const& e) {
    // limits: reported here, where the run ends, a limit of it as any
    // other error.
    abandon();
    reportFailure(e);
    return 1;
  }
}

// The program: the options, the limits of the environment, the run; its
// exit status.
int program(int argc, char** argv) {
  char** const first = argv;
  char** const last = argv + argc;
  if (argc <= 1 || cmdOptionExists(first, last, "-h")) {
    help();
    return 0;
  }

  std::string const wrong = optionError(first, last);
  if (!wrong.empty()) {
    std::cerr << "error in the command line\n" << wrong << "\n";
    return 1;
  }

  quor::aux::AutoTimer total(std::cout, "", "\nTotal processing time: ", "\n\n");
  ::clock_gettime(CLOCK_REALTIME, &runStart);
  Options opt;
  opt.inFile = getCmdOption(first, last, "-f");
  opt.outFile = getCmdOption(first, last, "-o");
  opt.constants = getCmdOption(first, last, "-c");
  opt.unfold = cmdOptionExists(first, last, "-u");
  opt.evaluate = cmdOptionExists(first, last, "-e");
  opt.scale = cmdOptionExists(first, last, "-a");
  if (cmdOptionExists(first, last, "-v")) quor::aux::loglevel() = 3;
  char const* const memory = std::getenv("QUOR_MEMORY");
  if (memory != nullptr && !readFigure(memory, opt.memory)) {
    reportError("QUOR_MEMORY=" + shownFigure(memory) +
                " is no memory figure (bytes, or a number and K, M or G)");
    return 1;
  }
  // QUOR_WORK: the steps the work meter allows before anything is made, so
  // that tests show a refusal without seconds of work.
  if (char const* work = std::getenv("QUOR_WORK")) {
    std::uint64_t steps = 0;
    if (!readFigure(work, steps)) {
      reportError("QUOR_WORK=" + shownFigure(work) +
                  " is no number of steps (a number, or a number and K, M or G)");
      return 1;
    }
    quor::aux::work::setAllowance(steps, quor::aux::work::kPerElement);
  }

  // A cap below what the process holds already could only refuse the next
  // allocation, wherever that comes: it is refused here, with the figure.
  std::uint64_t const held = quor::aux::memoryInUse();
  if (opt.memory != 0 && opt.memory < held) {
    reportError("QUOR_MEMORY=" + shownFigure(memory) + " is below the " + std::to_string(held) +
                " bytes the program holds at its start");
    return 1;
  }
  // Every allocation counts against one cap, which the unfolder's estimate
  // takes as well: the run ends with "out of memory: more than ..." where
  // it would pass it.
  quor::aux::setMemoryCap(opt.memory != 0 ? opt.memory : quor::aux::availableMemory());

  removeTemporaryOnSignals();
  return run(opt);
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever fails on the way, an allocation past the cap or one the system
  // refuses (under `ulimit -v`) included, ends the program here with its
  // report and status 1, never through std::terminate. The report itself
  // allocates nothing.
  try {
    return program(argc, argv);
  } catch (std::exception const& e) {
    // limits: reported here, where the program ends, a limit of the run
    // as any other error.
    reportFailure(e);
    return 1;
  }
}
