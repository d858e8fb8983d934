# The two commands of the README: `make demo` and `make test`.
# Release programs land in build/, the sanitizer build of the tests in build/asan.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

.PHONY: all deps build build-asan test demo dos clean

all: build

deps:
	@scripts/install-deps

build: deps
	@$(CMAKE) -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@$(CMAKE) --build build -j $(JOBS)

build-asan: deps
	@$(CMAKE) -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWERB_SANITIZE=ON >/dev/null
	@$(CMAKE) --build build/asan -j $(JOBS)

test: build build-asan
	@cd build/asan && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: build
	@scripts/demo

dos: build
	@$(CMAKE) --build build --target werbshow-dos

clean:
	rm -rf build
