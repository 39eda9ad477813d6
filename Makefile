# Set-up, build and test for qsx. `make demo` and `make test` install what is
# missing first (see README.md for what each package is for).

PACKAGES := build-essential cmake ninja-build pkg-config \
            libcairo2-dev libfontconfig-dev libfreetype-dev libgsf-1-dev libcups2-dev \
            nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev \
            fonts-liberation2 fonts-dejavu-core \
            cups-ipp-utils dbus-daemon zlib1g-dev clang libclang-rt-14-dev

# The Windows face, cross-built with MinGW and tested under Wine (the i386
# architecture is added for wine32). googletest is the source GoogleTest is
# built from for MinGW.
WIN_PACKAGES := g++-mingw-w64-i686-posix libz-mingw-w64-dev googletest wine wine32:i386

BUILD      ?= build
ASAN_BUILD ?= build-asan
WIN_BUILD  ?= build-win
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# Seconds each fuzz target runs: a short slice in `make test`, longer in `make fuzz`.
FUZZ_SLICE   ?= 20
FUZZ_SECONDS ?= 600

.PHONY: all deps win-deps build asan win win-test demo test bench fuzz clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "qsx needs these Debian packages. Run as root:"; \
	    echo "  apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

# The Windows packages: wine32 needs the i386 architecture first. apt-get
# waits for the package lock of other installs.
win-deps: deps
	@missing=""; for p in $(WIN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386; \
	    apt-get -o DPkg::Lock::Timeout=600 update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq $$missing; \
	  else \
	    echo "the Windows build needs these Debian packages. Run as root:"; \
	    echo "  dpkg --add-architecture i386 && apt-get update && apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQSX_SANITIZE=ON -DQSX_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# NPqsx32.dll, qsx.exe and the Windows tests.
win: win-deps
	cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQSX_PLATFORM=win32 \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(CMAKE_ARGS)
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The Windows face under Wine, held against the native build (see tests/win32/run.sh).
win-test: build win
	$(BUILD)/make_tour examples/tour.qsx
	JOBS=$(JOBS) bash tests/win32/run.sh $(WIN_BUILD) $(BUILD)

demo: build
	$(BUILD)/make_tour examples/tour.qsx
	rm -rf out && mkdir -p out
	$(BUILD)/qsx render examples/tour.qsx -o out/slide-%d.png
	$(BUILD)/qsx render examples/tour.qsx -o out/tour.pdf
	@echo "wrote:"; ls out

test: build asan win
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)
	$(BUILD)/make_tour examples/tour.qsx
	JOBS=$(JOBS) bash tests/win32/run.sh $(WIN_BUILD) $(BUILD)
	bash fuzz/run.sh $(FUZZ_SLICE)

bench: build
	@for b in $(BUILD)/*_bench; do echo "== $$b"; $$b; done

fuzz: deps
	bash fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD) out
