# Front door: `make` builds build/w, `make run` starts it, `make test` runs every test,
# `make test-asan` runs them again in a sanitizer build where every object is its own block;
# `make bench` times the programs in bench/ against their saved baseline; `make fuzz` runs each
# fuzz target for FUZZ_SECONDS from its corpus (needs clang; skipped with a message without it);
# `make install` copies the interpreter and its manual page under $(PREFIX) (inside $(DESTDIR)
# when that is set). `make format` lays out every C++ file by .clang-format, `make format-check`
# only counts the lines it would change; `make lint` runs the static analysis.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Extra settings for both builds, e.g. CMAKE_ARGS=-DW_WERROR=ON to stop on any warning.
CMAKE_ARGS ?=

.PHONY: all run test test-asan bench fuzz install clean build/w format format-check lint

all: build/w

build/w:
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) >/dev/null
	@cmake --build build -j $(JOBS)

run: build/w
	./build/w

test: build/w
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DW_SANITIZE=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

bench: build/w
	bench/run.sh

install: build/w
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

FUZZ_SECONDS ?= 20
FUZZ_TARGETS := text db datafile message records
# New inputs go to build-fuzz/corpus, never into the committed corpus; paths are absolute
# because the targets work in a scratch directory. A crash or leak stops with its input kept in
# build-fuzz/artifacts; an input that is only slow or large (libFuzzer may still end non-zero
# for it in fork mode) is passed over.
fuzz:
	@if ! command -v clang++ >/dev/null 2>&1; then echo "fuzz: clang++ not found, fuzz targets skipped"; exit 0; fi; \
	cmake -S tests/fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 1; \
	cmake --build build-fuzz -j $(JOBS) >build-fuzz/build.log 2>&1 || { cat build-fuzz/build.log; exit 1; }; \
	export W_FUZZ_SCRATCH=$(CURDIR)/build-fuzz/scratch; \
	for t in $(FUZZ_TARGETS); do \
	  rm -rf build-fuzz/scratch; mkdir -p build-fuzz/scratch build-fuzz/corpus/$$t build-fuzz/artifacts; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  build-fuzz/fuzz_$$t -fork=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time=$(FUZZ_SECONDS) -timeout=5 -rss_limit_mb=4096 \
	    -artifact_prefix=$(CURDIR)/build-fuzz/artifacts/$$t- \
	    $(CURDIR)/build-fuzz/corpus/$$t $(CURDIR)/tests/fuzz/corpus/$$t 2>build-fuzz/$$t.log \
	    || if ls build-fuzz/artifacts/$$t-crash-* build-fuzz/artifacts/$$t-leak-* >/dev/null 2>&1; then \
	      tail -60 build-fuzz/$$t.log; echo "fuzz: $$t failed; its input is in build-fuzz/artifacts"; exit 1; \
	    else echo "fuzz: $$t: slow or large inputs were passed over"; fi; \
	  grep -E "^#[0-9]+: cov" build-fuzz/$$t.log | tail -1; \
	done; \
	rm -rf build-fuzz/scratch

CLANG_FORMAT ?= clang-format
# The samples of the process-state check are laid out as the check expects to meet them.
FORMAT_FILES = $(filter-out tests/processstate/%,$(shell git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests -name '*.cpp' -o -name '*.h'))

format:
	@command -v $(CLANG_FORMAT) >/dev/null || { echo "format: $(CLANG_FORMAT) not found (install clang-format)"; exit 1; }
	$(CLANG_FORMAT) -i $(FORMAT_FILES)

# Changes nothing: names each file that is not laid out by .clang-format, with the number of
# its lines that would change, and fails when there is one.
format-check:
	@command -v $(CLANG_FORMAT) >/dev/null || { echo "format-check: $(CLANG_FORMAT) not found (install clang-format)"; exit 1; }
	@total=0; files=0; \
	for f in $(FORMAT_FILES); do \
	  n=$$($(CLANG_FORMAT) "$$f" | diff "$$f" - | grep -c '^<'); \
	  if [ "$$n" -gt 0 ]; then echo "$$f: $$n lines"; total=$$((total + n)); files=$$((files + 1)); fi; \
	done; \
	if [ $$total -gt 0 ]; then echo "format-check: $$total lines in $$files files would change (make format)"; exit 1; fi; \
	echo "format-check: every file is laid out"

# clang-tidy with the checks in .clang-tidy over every source file of the build and its tests;
# any finding fails. It reads the compile commands of a build tree of its own.
CLANG_TIDY_RUNNER ?= run-clang-tidy
lint:
	@command -v $(CLANG_TIDY_RUNNER) >/dev/null || { echo "lint: $(CLANG_TIDY_RUNNER) not found (install clang-tidy)"; exit 1; }
	@cmake -S . -B build-lint -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	@$(CLANG_TIDY_RUNNER) -p build-lint -j $(JOBS) -quiet -extra-arg=-Wno-unknown-warning-option \
	  '$(CURDIR)/(src|tests)/.*\.cpp$$' 2>build-lint/lint.log || { cat build-lint/lint.log; echo "lint: see the findings above"; exit 1; }
	@echo "lint: no findings"

clean:
	rm -rf build build-asan build-fuzz build-lint
