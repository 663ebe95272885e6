#include <quor/auxi/read_file.h>
#include <quor/exc/printed_on_error.h>

#include <memory>

namespace quor::aux {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool readWithGrammar(std::string const& file,
                     std::function<std::exception_ptr(std::FILE*)> const& parse) {
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "r"));
  if (!in) return false;
  return quor::exc::printedOnError([&] {
    std::exception_ptr const error = parse(in.get());
    in.reset();
    if (error) std::rethrow_exception(error);
    return true;
  });
}

}  // namespace quor::aux
