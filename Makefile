# The two commands a newcomer needs: `make demo` and `make check`.
JOBS      ?= $(shell nproc)
CHECK_DIR := build/check
REL_DIR   := build/release
FUZZ_DIR  := build/fuzz
FUZZ_TIME ?= 60

.PHONY: all deps check demo bench fuzz clean

all: demo

deps:
	@scripts/ensure-deps

# Debug-level optimisation with AddressSanitizer and UBSan: a memory fault
# or undefined behaviour fails the run.
check: deps
	cmake -S . -B $(CHECK_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DQUOR_SANITIZE=ON -DQUOR_WERROR=ON
	cmake --build $(CHECK_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(CHECK_DIR) --output-on-failure -j $(JOBS)

$(REL_DIR)/build.ninja: | deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOR_TESTS=OFF -DQUOR_BENCH=ON

demo: deps $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(JOBS) --target quor_cli
	@scripts/demo $(REL_DIR)

bench: deps $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(JOBS)
	@set -e; for b in $(REL_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

# Real fuzzing with libFuzzer for FUZZ_TIME seconds per harness.
fuzz:
	@scripts/ensure-deps --fuzz
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DQUOR_SANITIZE=ON -DQUOR_LIBFUZZER=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@set -e; for f in $(FUZZ_DIR)/fuzz/fuzz_*; do \
	  name=$${f##*/fuzz_}; mkdir -p $(FUZZ_DIR)/corpus/$$name; \
	  echo "== fuzzing $$name for $(FUZZ_TIME)s"; \
	  shared=$$(sed 's#^#../shared/corpus/#' fuzz/corpus/$$name.shared 2>/dev/null); \
	  $$f -max_total_time=$(FUZZ_TIME) $(FUZZ_DIR)/corpus/$$name fuzz/corpus/$$name $$shared; \
	done

clean:
	rm -rf build
