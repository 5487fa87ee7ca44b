# Front door: `make` builds build/w, `make run` starts it, `make test` runs every test,
# `make test-asan` runs them again in a sanitizer build where every object is its own block;
# `make bench` times the programs in bench/ against their saved baseline; `make install` copies
# the interpreter and its manual page under $(PREFIX) (inside $(DESTDIR) when that is set).
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test test-asan bench install clean build/w

all: build/w

build/w:
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build -j $(JOBS)

run: build/w
	./build/w

test: build/w
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DW_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

bench: build/w
	bench/run.sh

install: build/w
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

clean:
	rm -rf build build-asan
