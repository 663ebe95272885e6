#include <quor/andl/writer_shell.h>

#include <quor/auxi/replace_file.h>
#include <quor/auxi/work_meter.h>
#include <quor/exc/printed_on_error.h>

#include <ostream>
#include <utility>

namespace quor::andl {

writer_shell::writer_shell(std::shared_ptr<Net> net, text_writer text)
    : net_(std::move(net)), text_(text) {}

writer_shell::writer_shell(std::shared_ptr<Net> net, functions::FunctionRegistry& registry,
                           text_writer text)
    : writer_shell(std::move(net), text) {
  if (net_) values_ = std::make_unique<net_values>(*net_, registry);
}

writer_shell::~writer_shell() = default;

bool writer_shell::operator()(std::ostream& os) const {
  quor::aux::work::Run const workRun;
  if (!net_) return false;
  exc::printedOnError([&] {
    if (values_) values_->clear();
    text_(os, *net_, values_.get());
  });
  // A failure anywhere while writing (a full disk, a closed pipe) is kept
  // in the stream's state; flushing brings out what is still buffered.
  os.flush();
  return !os.fail();
}

bool writer_shell::operator()(std::string const& file) const {
  quor::aux::work::Run const workRun;
  if (!net_) return false;
  return aux::writeReplacing(file, [this](std::ostream& os) { return (*this)(os); });
}

}  // namespace quor::andl
