# The two commands a newcomer needs: `make demo` and `make check`.
JOBS         ?= $(shell nproc)
CHECK_DIR    := build/check
REL_DIR      := build/release
BENCH_DIR    := build/bench
FUZZ_DIR     := build/fuzz
CLANG_DIR    := build/clang
FUZZ_TIME    ?= 60
CLANG_FORMAT ?= clang-format

# The fuzz build (make fuzz): clang with AddressSanitizer, UBSan and
# libFuzzer, warnings as errors, files read in blocks of a few bytes.
FUZZ_CONFIGURE = cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DQUOR_SANITIZE=ON -DQUOR_WERROR=ON -DQUOR_LIBFUZZER=ON -DQUOR_TESTS=OFF -DQUOR_BENCH=OFF \
	  -DQUOR_SMALL_BLOCKS=ON
FUZZ_TARGETS = $(patsubst fuzz/%_fuzz.cpp,fuzz_%,$(wildcard fuzz/*_fuzz.cpp))
CLANG_TARGETS = $(FUZZ_TARGETS) quor_cli xml_escape_writer

# make check's clang build: clang 14 with warnings as errors, so that code
# or a warning only clang finds fails make check, over the same targets as
# the fuzz build (the harnesses, and the program, so that clang compiles
# every source the program has). It has no sanitizers, so that valgrind can
# run its program for the linearity check (scripts/linearity), and no
# libFuzzer, whose instrumentation needs its run-time: the harnesses are
# linked with the seed driver instead. QUOR_TESTS only configures them so;
# no test binary is built here, only the driver some rows of the linearity
# check measure the library with (xml_escape_writer). No debug information:
# valgrind reads clang 14's DWARF 5 badly.
CLANG_CONFIGURE = cmake -S . -B $(CLANG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DQUOR_SANITIZE=OFF -DQUOR_WERROR=ON -DQUOR_LIBFUZZER=OFF -DQUOR_TESTS=ON -DQUOR_BENCH=OFF

# The sanitizer build of make check. Its compile commands and generated
# parsers are what the check of the catch sites reads.
CHECK_CONFIGURE = cmake -S . -B $(CHECK_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DQUOR_SANITIZE=ON -DQUOR_WERROR=ON \
	  -DQUOR_TESTS=ON -DQUOR_BENCH=ON -DQUOR_LINEARITY_PROGRAM=$(abspath $(CLANG_DIR))/quor

# Every C++ source and header of the tree, also files not committed yet; the
# grammars (.y, .l) are not C++ and keep their own layout.
FORMAT_FILES = $(shell find src include tests bench fuzz -name '*.cpp' -o -name '*.h')

.PHONY: all deps check layers catches demo bench corpus fuzz format format-check clean

all: demo

deps:
	@scripts/ensure-deps

# Every target configures its build directory each time: cmake does nothing
# when nothing changed, and a changed flag takes effect at once.

# Debug-level optimisation with AddressSanitizer and UBSan: a memory fault
# or undefined behaviour fails the run. The benchmarks are built (so that a
# broken one fails here) but not run; the fuzz harnesses and the program
# are built a second time with clang (see CLANG_CONFIGURE), and the tests
# measure that program under valgrind (scripts/linearity, which the test
# build learns of through QUOR_LINEARITY_PROGRAM); the sources must be
# formatted. The layering check (scripts/layers, python3 alone) runs first,
# so that an include out of place fails before any build starts; the check
# of the catch sites reads the code through the build's compile commands and
# generated parsers, so it runs with the tests (catches/tree).
check: layers format-check
	@scripts/ensure-deps --check
	$(CHECK_CONFIGURE)
	cmake --build $(CHECK_DIR) -j $(JOBS)
	$(CLANG_CONFIGURE)
	cmake --build $(CLANG_DIR) -j $(JOBS) --target $(CLANG_TARGETS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(CHECK_DIR) --output-on-failure -j $(JOBS)

# The program alone: needs neither GoogleTest nor Google Benchmark.
demo: deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF -DQUOR_BENCH=OFF
	cmake --build $(REL_DIR) -j $(JOBS) --target quor_cli
	@scripts/demo $(REL_DIR)

# Unfolds the coloured models of ../shared/corpus (mcc, mcc-medium,
# mcc-hard, and three of mcc-large, whose unfoldings hold 8 to 11 million
# arcs) with the release program and compares the written nets with the
# reference sizes and the P/T twins' digests (scripts/corpus).
corpus:
	@scripts/ensure-deps --corpus
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF -DQUOR_BENCH=OFF
	cmake --build $(REL_DIR) -j $(JOBS) --target quor_cli
	@scripts/corpus -q $(REL_DIR)/quor

# The benchmarks, then the read-back of a big unfolding (bench/read_back.py:
# READ_BACK_MODEL unfolded to ANDL and PNML in /dev/shm, each read back and
# written as LoLA, with MB/s and peak memory; about 2.5 GB of memory).
READ_BACK_MODEL ?= SharedMemory-COL-001000
bench:
	@scripts/ensure-deps --bench
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF -DQUOR_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@set -e; for b in $(BENCH_DIR)/bench/*_bench; do echo "== $$b"; $$b; done
	@echo "== bench/read_back.py $(READ_BACK_MODEL)"
	@python3 bench/read_back.py -b $(BENCH_DIR)/quor $(READ_BACK_MODEL)

# Real fuzzing with libFuzzer for FUZZ_TIME seconds per harness, each of
# fuzz/*_fuzz.cpp. Seeds: fuzz/corpus/<name>, tests/data/<name> and the
# directories of ../shared/corpus that fuzz/corpus/<name>.shared lists,
# those that exist, also where a seed is a symbolic link to a file
# elsewhere in the tree or the shared corpus. Inputs are at most
# FUZZ_MAX_LEN bytes: a seed longer than that (a contest model) is run
# whole once and kept out of the corpus that is mutated, whose inputs it
# would otherwise make as long. The fuzz
# build reads files in blocks of a few bytes (QUOR_SMALL_BLOCKS), so that
# small inputs cross the seams between blocks. AddressSanitizer keeps a
# small quarantine and the memory freed, rather than returning it to the
# system: both cost more than the inputs' own work.
FUZZ_MAX_LEN ?= 4096
FUZZ_ASAN_OPTIONS ?= quarantine_size_mb=16:thread_local_quarantine_size_kb=256:allocator_release_to_os_interval_ms=-1
fuzz:
	@scripts/ensure-deps --fuzz
	$(FUZZ_CONFIGURE)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZ_TARGETS) quor_cli
	@set -e; for name in $(patsubst fuzz_%,%,$(FUZZ_TARGETS)); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$name; rm -rf $(FUZZ_DIR)/seeds/$$name; \
	  mkdir -p $(FUZZ_DIR)/seeds/$$name; \
	  echo "== fuzzing $$name for $(FUZZ_TIME)s"; \
	  for d in fuzz/corpus/$$name tests/data/$$name \
	      $$(sed 's#^#../shared/corpus/#' fuzz/corpus/$$name.shared 2>/dev/null); do \
	    if [ -d $$d ]; then \
	      find -L $$d -type f -size -$$(($(FUZZ_MAX_LEN) + 1))c \
	        -exec ln -s --backup=numbered "$$PWD/{}" $(FUZZ_DIR)/seeds/$$name/ \; ; \
	      find -L $$d -type f -size +$(FUZZ_MAX_LEN)c -print0 | \
	        ASAN_OPTIONS=$(FUZZ_ASAN_OPTIONS) xargs -0 -r $(FUZZ_DIR)/fuzz/fuzz_$$name; \
	    fi; done; \
	  ASAN_OPTIONS=$(FUZZ_ASAN_OPTIONS) $(FUZZ_DIR)/fuzz/fuzz_$$name \
	    -max_total_time=$(FUZZ_TIME) -max_len=$(FUZZ_MAX_LEN) \
	    $(FUZZ_DIR)/corpus/$$name $(FUZZ_DIR)/seeds/$$name; \
	done

# Formats every source in place with the tree's .clang-format.
format:
	@scripts/ensure-deps --format
	$(CLANG_FORMAT) -i $(FORMAT_FILES)

# Fails, naming the places, when a module includes what its line in LAYERS
# does not allow or a private header leaves its module.
layers:
	python3 scripts/layers

# Fails, naming the places, when a catch that may see a limit of the run
# (catch (...), of std::exception, of quor::exc::Exc, of a limit's own
# class, of a template parameter) does not throw it again on every path,
# nor passes the run's limits on first (quor::aux::passRunLimits), or when
# passRunLimits() stands in a destructor or a noexcept function. It reads
# the code as the compiler does, through the compile commands of the check
# build: this configures that build and generates its parsers, no more.
# Its table of bad catches is tests/catches, which make check runs with the
# tests.
catches:
	@scripts/ensure-deps --check
	$(CHECK_CONFIGURE)
	cmake --build $(CHECK_DIR) -j $(JOBS) --target $$(python3 scripts/check-catches --generated)
	python3 scripts/check-catches -j $(JOBS)

# Fails, naming the places, when a source is not formatted; `make format`
# mends it.
format-check:
	@scripts/ensure-deps --format
	@$(CLANG_FORMAT) --dry-run -Werror $(FORMAT_FILES) || \
	  { echo "sources are not formatted: run make format" >&2; exit 1; }

clean:
	rm -rf build
