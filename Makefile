# The two commands of the README: `make demo` and `make test`.
# Release programs land in build/, the sanitizer build of the tests in build/asan.
#
#   make demo                    install what the programs need, build them, run the demo show
#   make test                    install what the tests need too, build everything, run every test
#   make install [PREFIX=/usr/local]   the programs, manual pages, completion and demo pictures
#   make deb                     build/werbshow_VERSION_amd64.deb

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
PREFIX ?= /usr/local

.PHONY: all deps demo-deps package-deps build programs build-asan test demo dos clean fuzz install deb

all: build

deps:
	@scripts/install-deps test

demo-deps:
	@scripts/install-deps demo

package-deps:
	@scripts/install-deps package

# Everything: the programs, the tests, the benchmarks.
build: deps
	@$(CMAKE) -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERB_TESTS=ON -DWERB_BENCH=ON >/dev/null
	@$(CMAKE) --build build -j $(JOBS)

# Only the programs, the scene generator and the demo pictures: what the
# demo, the installation and the package need.
programs: demo-deps
	@$(CMAKE) -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERB_TESTS=OFF -DWERB_BENCH=OFF >/dev/null
	@$(CMAKE) --build build -j $(JOBS)

build-asan: deps
	@$(CMAKE) -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWERB_SANITIZE=ON >/dev/null
	@$(CMAKE) --build build/asan -j $(JOBS)

test: build build-asan
	@cd build/asan && ctest --output-on-failure -j $(JOBS) --timeout 600
	@$(MAKE) --no-print-directory fuzz

# The libFuzzer targets, built with clang in build/fuzz, each run for a fixed
# number of inputs from a fixed seed (FUZZ_RUNS=... for a longer run).
FUZZ_RUNS ?= 10000
fuzz: deps
	@CC=clang CXX=clang++ $(CMAKE) -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERB_FUZZ=ON >/dev/null
	@$(CMAKE) --build build/fuzz -j $(JOBS) --target werb-fuzz-decode werb-fuzz-image \
	  werb-fuzz-check werb-fuzz-encode
	@rm -rf build/fuzz/corpus-decode && mkdir -p build/fuzz/corpus-decode
	@timeout 900 build/fuzz/werb-fuzz-decode -runs=$(FUZZ_RUNS) -seed=1 -max_len=8192 \
	  -print_final_stats=1 build/fuzz/corpus-decode fuzz/corpus/decode 2>build/fuzz/decode.log \
	  || { tail -50 build/fuzz/decode.log; exit 1; }
	@grep -E '^Done' build/fuzz/decode.log
	@rm -rf build/fuzz/corpus-image && mkdir -p build/fuzz/corpus-image
	@timeout 900 build/fuzz/werb-fuzz-image -runs=$(FUZZ_RUNS) -seed=1 -max_len=8192 -rss_limit_mb=2048 \
	  -print_final_stats=1 build/fuzz/corpus-image fuzz/corpus/image 2>build/fuzz/image.log \
	  || { tail -50 build/fuzz/image.log; exit 1; }
	@grep -E '^Done' build/fuzz/image.log
	@for t in check encode; do \
	  rm -rf build/fuzz/corpus-$$t && mkdir -p build/fuzz/corpus-$$t && \
	  { timeout 900 build/fuzz/werb-fuzz-$$t -runs=$(FUZZ_RUNS) -seed=1 -max_len=8192 -rss_limit_mb=2048 \
	    -print_final_stats=1 build/fuzz/corpus-$$t fuzz/corpus/$$t 2>build/fuzz/$$t.log \
	    || { tail -50 build/fuzz/$$t.log; exit 1; }; } && \
	  grep -E '^Done' build/fuzz/$$t.log || exit 1; \
	done

# Without a display scripts/demo says so in one line and exits 1; make then
# ends with its own status for a failed step, 2.
demo: programs
	@scripts/demo

install: programs
	@$(CMAKE) --install build --prefix "$(PREFIX)" --strip

deb: programs package-deps
	@rm -f build/werbshow_*.deb
	@cd build && cpack -G DEB >/dev/null
	@ls build/werbshow_*.deb

dos: programs
	@$(CMAKE) --build build --target werbshow-dos

clean:
	rm -rf build
