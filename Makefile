# The two commands of the README: `make demo` and `make test`.
# Release programs land in build/, the sanitizer build of the tests in build/asan.
#
#   make demo                    install what the programs need, build them, run the demo show
#   make test                    install what the tests need too, build everything, run every test
#   make install [PREFIX=/usr/local]   the programs, manual pages, completion and demo pictures
#   make deb                     build/werbshow_VERSION_amd64.deb
#   make web, make web-serve     the show in a browser page (build/web), served on 127.0.0.1

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
PREFIX ?= /usr/local
# Warnings are errors in the builds that make test runs (build, build/asan,
# build/fuzz, and build/web when make test builds it), not in make web alone
# nor in the programs' build of make demo, install and deb, which keeps what
# build/ was configured with.
WERROR ?= ON
WEB_WERROR ?= OFF

.PHONY: all deps demo-deps package-deps build programs build-asan test demo dos clean fuzz install deb \
  web web-serve web-test

all: build

deps:
	@scripts/install-deps test

demo-deps:
	@scripts/install-deps demo

package-deps:
	@scripts/install-deps package

# Everything: the programs, the tests, the benchmarks.
build: deps
	@$(CMAKE) -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERB_TESTS=ON -DWERB_BENCH=ON \
	  -DWERB_WERROR=$(WERROR) >/dev/null
	@$(CMAKE) --build build -j $(JOBS)

# Only the programs, the scene generator and the demo pictures: what the
# demo, the installation and the package need.
programs: demo-deps
	@$(CMAKE) -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERB_TESTS=OFF -DWERB_BENCH=OFF >/dev/null
	@$(CMAKE) --build build -j $(JOBS)

build-asan: deps
	@$(CMAKE) -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWERB_SANITIZE=ON \
	  -DWERB_WERROR=$(WERROR) >/dev/null
	@$(CMAKE) --build build/asan -j $(JOBS)

test: build build-asan
	@cd build/asan && ctest --output-on-failure -j $(JOBS) --timeout 600
	@$(MAKE) --no-print-directory fuzz
	@$(MAKE) --no-print-directory web-test WEB_WERROR=$(WERROR)

# The show in a browser page, built with emscripten in build/web: index.html,
# werbshow.js (the program in it), fflate.js and werbshow-com.js (the DOS
# build's WERBSHOW.COM, for a saved show). Its own configure, apart from the Linux
# build. (emscripten's optimiser needs Debian's node modules on NODE_PATH.)
WEB_ENV = NODE_PATH=/usr/share/nodejs
web: deps
	@test -f build/build.ninja || $(MAKE) --no-print-directory programs
	@$(CMAKE) --build build --target werbshow-dos
	@scripts/debian-source lcms2 build/web-sources
	@test -f build/web/build.ninja || \
	  $(WEB_ENV) emcmake $(CMAKE) -S web -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(WEB_ENV) $(CMAKE) -S web -B build/web -DWERB_WERROR=$(WEB_WERROR) >/dev/null
	@$(WEB_ENV) $(CMAKE) --build build/web -j $(JOBS)

# The page on http://127.0.0.1:8018/ for a person to try (WEB_PORT=...);
# with the demo show (make demo) at ?pics=demo/.
WEB_PORT ?= 8018
web-serve: web
	@echo "werbshow on http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C ends)"
	@if [ -d build/demo ]; then ln -sfn ../demo build/web/demo; \
	  echo "the demo show: http://127.0.0.1:$(WEB_PORT)/?pics=demo/"; fi
	@cd build/web && python3 -m http.server --bind 127.0.0.1 $(WEB_PORT)

# The page in headless Chromium against werbpic play of the release build,
# and its in-memory files under node.
web-test: web build
	@out=$$(timeout 60 node build/web/werb-web-files-test.js); rc=$$?; \
	  echo "$$out" | grep -v '^ok'; exit $$rc
	@timeout 600 python3 tests/web/browser_test.py build/web build

# The libFuzzer targets, built with clang in build/fuzz, each run for a fixed
# number of inputs from a fixed seed (FUZZ_RUNS=... for a longer run). An
# input that takes longer than FUZZ_TIMEOUT seconds, or more memory than the
# target's budget (a picture: 512 MB; an image: 2 GB, one image's share of
# werbpic's batch budget with the sanitizer's own), fails the run.
FUZZ_RUNS ?= 10000
FUZZ_TIMEOUT ?= 10
fuzz: deps
	@CC=clang CXX=clang++ $(CMAKE) -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERB_FUZZ=ON \
	  -DWERB_WERROR=$(WERROR) >/dev/null
	@$(CMAKE) --build build/fuzz -j $(JOBS) --target werb-fuzz-decode werb-fuzz-image \
	  werb-fuzz-check werb-fuzz-encode
	@rm -rf build/fuzz/corpus-decode && mkdir -p build/fuzz/corpus-decode
	@timeout 900 build/fuzz/werb-fuzz-decode -runs=$(FUZZ_RUNS) -seed=1 -max_len=8192 \
	  -rss_limit_mb=512 -timeout=$(FUZZ_TIMEOUT) -print_final_stats=1 build/fuzz/corpus-decode fuzz/corpus/decode 2>build/fuzz/decode.log \
	  || { tail -50 build/fuzz/decode.log; exit 1; }
	@grep -E '^Done' build/fuzz/decode.log
	@rm -rf build/fuzz/corpus-image && mkdir -p build/fuzz/corpus-image
	@timeout 900 build/fuzz/werb-fuzz-image -runs=$(FUZZ_RUNS) -seed=1 -max_len=8192 -rss_limit_mb=2048 \
	  -timeout=$(FUZZ_TIMEOUT) -print_final_stats=1 build/fuzz/corpus-image fuzz/corpus/image 2>build/fuzz/image.log \
	  || { tail -50 build/fuzz/image.log; exit 1; }
	@grep -E '^Done' build/fuzz/image.log
	@for t in check encode; do \
	  rm -rf build/fuzz/corpus-$$t && mkdir -p build/fuzz/corpus-$$t && \
	  { timeout 900 build/fuzz/werb-fuzz-$$t -runs=$(FUZZ_RUNS) -seed=1 -max_len=8192 -rss_limit_mb=2048 \
	    -timeout=$(FUZZ_TIMEOUT) -print_final_stats=1 build/fuzz/corpus-$$t fuzz/corpus/$$t 2>build/fuzz/$$t.log \
	    || { tail -50 build/fuzz/$$t.log; exit 1; }; } && \
	  grep -E '^Done' build/fuzz/$$t.log || exit 1; \
	done

# Without a display scripts/demo makes the show all the same and says in one
# line how to see it there; make demo still succeeds.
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
