#include <quor/auxi/activity.h>
#include <quor/auxi/memory.h>
#include <quor/auxi/replace_file.h>
#include <quor/auxi/resources.h>
#include <quor/auxi/untouched_memory.h>

#include <gtest/gtest.h>
#include <malloc.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quor::aux {
namespace {

// A cap of `room` bytes above what the process holds now, for one test.
class CapAbove {
 public:
  explicit CapAbove(std::uint64_t room) { setMemoryCap(memoryInUse() + room); }
  ~CapAbove() { setMemoryCap(0); }
  CapAbove(CapAbove const&) = delete;
  CapAbove& operator=(CapAbove const&) = delete;
};

// The text of the memory error `f` throws; "" when it throws none.
template <class F>
std::string exhaustedText(F f) {
  try {
    f();
  } catch (memory_exhausted const& e) {
    return e.what();
  }
  return "";
}

TEST(MemoryCap, PassingItThrowsWhereItHappensSayingWhatTheRunDid) {
  std::string const file = "big.pnml";
  int line = 2;
  struct Case {
    bool reading;
    std::string expected;
  };
  for (Case const& c : {Case{true, " while reading big.pnml at line 2"}, Case{false, ""}}) {
    SCOPED_TRACE(c.expected);
    std::vector<char> kept;
    std::string text;
    {
      CapAbove const cap(1 << 20);
      std::string const figure = byteFigure(memoryCap());
      std::unique_ptr<activity> doing;
      if (c.reading) doing = std::make_unique<activity>("reading ", file, &line);
      text = exhaustedText([&] { kept.resize(2 << 20); });
      EXPECT_EQ(text, "out of memory: more than " + figure + c.expected);
      // What the process held stays within the cap and its headroom.
      EXPECT_LE(memoryPeak(), memoryCap() + (2 << 20));
    }
    EXPECT_TRUE(kept.empty());
    // Without the cap the same allocation is served.
    kept.resize(2 << 20);
  }
}

// A block counts as what the allocator handed out for it: its usable
// bytes, and with glibc's allocator the header of its chunk besides.
void expectCounted(std::uint64_t counted, void* block) {
  std::size_t const usable = malloc_usable_size(block);
  EXPECT_GE(counted, usable);
  EXPECT_LE(counted, usable + 2 * sizeof(std::size_t));
}

TEST(MemoryCap, CountsWhatTheAllocatorHandsOut) {
  std::uint64_t const before = memoryInUse();
  countEachAllocation(true);
  std::uint64_t const made = allocationCount();
  std::uint64_t const handed = bytesAllocated();
  auto* block = new char[1000];
  std::uint64_t const counted = memoryInUse() - before;
  std::uint64_t const count = allocationCount() - made;
  std::uint64_t const bytes = bytesAllocated() - handed;
  countEachAllocation(false);
  EXPECT_GE(malloc_usable_size(block), 1000u);
  expectCounted(counted, block);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(bytes, counted);
  // Blocks of their own mapping too.
  auto* big = new char[3 << 20];
  expectCounted(memoryInUse() - before - counted, big);
  delete[] big;
  EXPECT_GE(memoryPeak(), memoryInUse());
  delete[] block;
  EXPECT_EQ(memoryInUse(), before);

  void* c = allocate(5000);
  ASSERT_NE(c, nullptr);
  expectCounted(memoryInUse() - before, c);
  c = reallocate(c, 50000);
  ASSERT_NE(c, nullptr);
  expectCounted(memoryInUse() - before, c);
  release(c);
  EXPECT_EQ(memoryInUse(), before);
}

TEST(MemoryCap, CFramesGetNullAndTheErrorWaitsForRaiseKept) {
  std::string const name = "t";
  activity const doing("unfolding transition ", name);
  void* block = nullptr;
  {
    CapAbove const cap(64 << 10);
    block = allocate(1 << 20);
    EXPECT_EQ(block, nullptr);
    EXPECT_TRUE(memoryErrorKept());
    // The first error stays; a second failure does not replace it.
    EXPECT_EQ(reallocate(nullptr, 8 << 20), nullptr);
  }
  std::string const text = exhaustedText([] { raiseKept(); });
  EXPECT_EQ(text.rfind("out of memory: more than ", 0), 0u) << text;
  EXPECT_NE(text.find(" while unfolding transition t"), std::string::npos) << text;
  EXPECT_FALSE(memoryErrorKept());
  EXPECT_NO_THROW(raiseKept());
  release(block);
}

TEST(MemoryCap, TheTestHookFailsTheNthAllocationAsTheSystemWould) {
  for (int n : {1, 2, 3}) {
    memory_test::failAllocation(static_cast<std::uint64_t>(n));
    std::vector<std::unique_ptr<int>> made;
    std::string const text = exhaustedText([&] {
      for (int i = 0; i < 5; ++i) made.push_back(std::make_unique<int>(i));
    });
    EXPECT_TRUE(memory_test::allocationFailed());
    EXPECT_EQ(text.rfind("out of memory: the system refused ", 0), 0u) << text;
    // Disarmed once it struck.
    EXPECT_NO_THROW(made.push_back(std::make_unique<int>(0)));
  }
  memory_test::failAllocation(1);
  void* const refused = allocate(10);
  EXPECT_EQ(refused, nullptr);
  EXPECT_THROW(raiseKept(), memory_exhausted);
}

TEST(MemoryCap, AnUntouchedTableCountsWhatItsUserTouches) {
  std::size_t const size = std::size_t{256} << 20;
  std::size_t const touched = std::size_t{1} << 20;
  std::uint64_t const before = memoryInUse();
  void* const table = reserveUntouched(size);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(memoryInUse(), before);
  touchReserved(touched);
  static_cast<char*>(table)[touched - 1] = 1;
  EXPECT_EQ(memoryInUse(), before + touched);
  {
    CapAbove const cap(touched);
    std::string const figure = byteFigure(memoryCap());
    // Past the cap: refused, and nothing counted.
    EXPECT_EQ(exhaustedText([&] { touchReserved(2 * touched); }),
              "out of memory: more than " + figure);
    EXPECT_EQ(memoryInUse(), before + touched);
  }
  unreserve(table, size, touched);
  EXPECT_EQ(memoryInUse(), before);
  unreserve(nullptr, size, 0);
}

// What a noexcept function or a destructor holds, or a static initialiser
// before main begins, is not let through to the caller.
std::vector<char>* sink = nullptr;
void allocateWithoutExceptions(std::size_t bytes) noexcept { sink = new std::vector<char>(bytes); }

TEST(MemoryCapDeathTest, AMemoryErrorNothingCatchesEndsWithItsReport) {
  EXPECT_EXIT(
      {
        setMemoryCap(memoryInUse() + (1 << 20));
        allocateWithoutExceptions(std::size_t{4} << 20);
      },
      ::testing::ExitedWithCode(1), "error while parsing\nout of memory: more than ");
  // Anything else ends as it did.
  EXPECT_EXIT(std::terminate(), ::testing::KilledBySignal(SIGABRT), "");
}

TEST(MemoryCap, TheMachineFigureTakesTheCap) {
  {
    CapAbove const cap(1 << 20);
    EXPECT_LE(availableMemory(), memoryCap());
  }
  EXPECT_EQ(memoryCap(), 0u);
}

// The flags the system shows for the mapping that holds `at`, as
// /proc/self/smaps writes them (" rd wr mr mw me ac hg"); "" when none
// holds it.
std::string mappingFlags(void const* at) {
  std::ifstream maps("/proc/self/smaps");
  auto const address = reinterpret_cast<std::uintptr_t>(at);
  bool inside = false;
  for (std::string line; std::getline(maps, line);) {
    unsigned long long first = 0;
    unsigned long long end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &first, &end) == 2) {
      inside = first <= address && address < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.substr(8) + " ";
    }
  }
  return "";
}

// A large block (an arena's, a table's) is advised to take huge pages
// where the system gives them on advice.
TEST(MemoryPages, ALargeBlockIsAdvisedHugePages) {
  std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(thp, modes);
  if (modes.find("[never]") != std::string::npos || modes.empty())
    GTEST_SKIP() << "no huge pages on this system";
  std::unique_ptr<char[]> large(new char[std::size_t{16} << 20]);
  EXPECT_NE(mappingFlags(large.get() + (std::size_t{8} << 20)).find(" hg "), std::string::npos);
}

// GMP cannot take a refusal: a block the system refuses it ends the run
// with the memory error and status 1, and the temporary of a file being
// written goes, as it goes when a signal ends the run.
TEST(MemoryDeathTest, ASystemRefusalInGmpEndsTheRunWithoutATemporary) {
  // The child runs the test afresh, with AddressSanitizer told to answer
  // null for a block it cannot give, as the system does, and writes into
  // the folder its parent made.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char const* const inherited = std::getenv("QUOR_TEST_FOLDER");
  std::unique_ptr<quor::test::TempDir> const dir =
      inherited == nullptr ? std::make_unique<quor::test::TempDir>("quor-memory-always") : nullptr;
  std::string const folder = inherited == nullptr ? dir->path() : inherited;
  std::string const target = folder + "/net.andl";
  ::setenv("QUOR_TEST_FOLDER", folder.c_str(), 1);
  char const* const options = std::getenv("ASAN_OPTIONS");
  std::string const saved = options == nullptr ? "" : options;
  ::setenv("ASAN_OPTIONS", (saved + ":allocator_may_return_null=1").c_str(), 1);
  EXPECT_EXIT(
      {
        ReplaceFile out(target);
        out.stream() << "half a net";
        activity const doing("writing ", target);
        (void)allocateAlways(std::size_t{1} << 62);
      },
      testing::ExitedWithCode(1),
      "error while parsing.out of memory: the system refused 4294967296.0 GB while writing ");
  ::unsetenv("QUOR_TEST_FOLDER");
  if (options == nullptr)
    ::unsetenv("ASAN_OPTIONS");
  else
    ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace quor::aux
