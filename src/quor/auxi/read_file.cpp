#include <quor/auxi/read_file.h>

#include <iostream>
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
  try {
    std::exception_ptr const error = parse(in.get());
    in.reset();
    if (error) std::rethrow_exception(error);
    return true;
  } catch (std::exception const& e) {
    in.reset();
    std::cerr << e.what() << "\n";
    throw;
  }
}

}  // namespace quor::aux
