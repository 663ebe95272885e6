#include <quor/exc/exc.h>

#include <cstring>
#include <new>

namespace {

// One record of QUOR_ORIGIN_RECORD: two addresses, as the assembler lays
// them down.
struct origin_site {
  void const* name;
  char const* source;
};

}  // namespace

// The bounds of the records, which the linker gives a section whose name is
// an identifier; weak, so that a program without any record links too.
extern "C" {
extern origin_site const __start_quor_origin_sites[] __attribute__((weak));
extern origin_site const __stop_quor_origin_sites[] __attribute__((weak));
}

namespace quor::exc {

Exc::Exc(FileLine const& origin, std::string const& message) : origin_(origin), message_(message) {}

// The cache is deliberately not copied: a copy builds its own text.
Exc::Exc(Exc const& other)
    : std::exception(other), origin_(other.origin_), message_(other.message_) {}

Exc& Exc::operator=(Exc const& other) {
  origin_ = other.origin_;
  message_ = other.message_;
  cached_.clear();
  return *this;
}

Exc::~Exc() = default;

const char* Exc::what() const noexcept {
  if (!cached_.empty()) return cached_.c_str();
  try {
    if (origin_.file == nullptr) return message_.c_str();
    std::string msg = getMsg();
    std::string name = getExcName();
    std::string text =
        std::string(origin_.file) + ":" + std::to_string(origin_.line) + ": " + name + ": " + msg;
    cached_ = std::move(text);
    return cached_.c_str();
  } catch (...) {
    // limits: what() is noexcept and is asked where the error is reported;
    // the message without its origin will do.
    return message_.c_str();
  }
}

std::string Exc::getExcName() const { return "Exception"; }

std::string Exc::getMsg() const { return message_; }

void Exc::output(std::ostream& os) const {
  if (origin_.file == nullptr)
    os.setstate(std::ios::badbit);
  else
    os << origin_.file;
  os << ":" << origin_.line << ": " << getExcName() << ": " << getMsg();
}

std::ostream& operator<<(std::ostream& os, Exc const& e) {
  e.output(os);
  return os;
}

const char* throwSite(Exc::FileLine const& origin) noexcept {
  if (origin.file == nullptr) return nullptr;
  // Each site has a name text of its own, so its address finds its record.
  for (origin_site const* site = __start_quor_origin_sites; site != __stop_quor_origin_sites;
       ++site) {
    if (site->name != origin.file) continue;
    // The compiler may have been given the path from anywhere (absolute,
    // from a build directory, rewritten by ccache): it is shown from the
    // tree's top, its last folder src or include (no folder of the tree
    // below them has either name), or else less its steps up.
    char const* path = site->source;
    char const* top = nullptr;
    for (char const* p = path; *p != '\0'; ++p)
      if ((p == path || p[-1] == '/') &&
          (std::strncmp(p, "src/", 4) == 0 || std::strncmp(p, "include/", 8) == 0))
        top = p;
    if (top != nullptr) return top;
    while (std::strncmp(path, "./", 2) == 0 || std::strncmp(path, "../", 3) == 0)
      path += path[1] == '/' ? 2 : 3;
    return path;
  }
  return nullptr;
}

#define QUOR_DEFINE_EXC(Name, Display) \
  Name::~Name() = default;             \
  std::string Name::getExcName() const { return Display; }

QUOR_DEFINE_EXC(ParseExc, "Parse exception")
QUOR_DEFINE_EXC(WriteExc, "Write exception")
QUOR_DEFINE_EXC(InterruptExc, "Interrupted")
QUOR_DEFINE_EXC(ZeroDivisionExc, "Division by zero")
QUOR_DEFINE_EXC(NoFreeExc, "No free")
QUOR_DEFINE_EXC(NoFreeDDNodesExc, "DD Exception")
QUOR_DEFINE_EXC(TimeoutExc, "Timeout")

#undef QUOR_DEFINE_EXC

TimeoutExc::TimeoutExc(FileLine const& origin, int seconds)
    : Exc(origin, "after " + std::to_string(seconds) + " sec") {}

RunLimit::~RunLimit() = default;

bool isRunLimit(std::exception_ptr const& error) noexcept {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (RunLimit const&) {
    // limits: only asked about; the caller's own handler still holds the
    // error and throws it again or passes it on.
    return true;
  } catch (std::bad_alloc const&) {
    // limits: only asked about; the caller's own handler still holds it.
    return true;
  } catch (...) {
    // limits: only asked about; the caller's own handler still holds it.
    return false;
  }
}

}  // namespace quor::exc
