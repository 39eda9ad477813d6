# Set-up, build, test, install and package qsx. `make demo` and `make test`
# install what is missing first (see README.md for what each package is for).

# The Windows face, cross-built with MinGW and tested under Wine: the cross
# compiler, MinGW's zlib, the sources GoogleTest is built from for it, and Wine
# (wine32 is an i386 package: deps adds that architecture first).
WIN_PACKAGES := g++-mingw-w64-i686-posix libz-mingw-w64-dev googletest wine wine32:i386

PACKAGES := build-essential cmake ninja-build pkg-config \
            libcairo2-dev libdeflate-dev libjpeg62-turbo-dev libfontconfig-dev libfreetype-dev \
            libgsf-1-dev libcups2-dev \
            nlohmann-json3-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev \
            fonts-liberation2 fonts-dejavu-core \
            cups-ipp-utils dbus-daemon zlib1g-dev clang libclang-rt-14-dev \
            scdoc man-db shared-mime-info libglib2.0-bin bash-completion dpkg-dev file \
            emscripten chromium firefox-esr webkit2gtk-driver nodejs zip \
            libssl-dev slurm-wlm munge jq poppler-utils mupdf-tools librsvg2-bin pngcheck \
            libgtk-4-dev libx11-dev desktop-file-utils appstream xdg-utils \
            xvfb xauth xdotool x11-apps xclip libgtk-3-dev \
            $(WIN_PACKAGES)
# What `make speed` compares qsx with, and runs the comparison in.
SPEED_PACKAGES := mupdf-tools python3

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
WEB_BUILD  ?= build-web
WIN_BUILD  ?= build-win
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# Where `make install` puts qsx (DESTDIR above it, for staging).
PREFIX     ?= /usr/local
# Seconds each fuzz target runs: a short slice in `make test`, longer in `make fuzz`.
FUZZ_SLICE   ?= 20
FUZZ_SECONDS ?= 600

.PHONY: all deps speed-deps web-deps configure build asan tsan web web-extension web-test \
        win win-test demo test bench speed bench-convert fuzz install deb clean

# Debian's emscripten looks for its JavaScript tools (acorn) in Debian's shared
# node modules.
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs

all: build

# Installs the packages of $(1) that are missing (as root), or names them.
define install-missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    case "$$missing" in *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || \
	      dpkg --add-architecture i386;; esac; \
	    apt-get -o DPkg::Lock::Timeout=600 update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq $$missing; \
	  else \
	    echo "qsx needs these Debian packages. Run as root:"; \
	    case "$$missing" in *:i386*) echo "  dpkg --add-architecture i386 && apt-get update";; esac; \
	    echo "  apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install-missing,$(PACKAGES))

speed-deps:
	$(call install-missing,$(SPEED_PACKAGES))

# npm comes with the nodejs package of some sources and as a package of its own
# in Debian; the browser tests' packages come from web/package-lock.json.
web-deps: deps
	@command -v npm >/dev/null || { \
	  if [ "$$(id -u)" = 0 ]; then DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm; \
	  else echo "qsx needs npm. Run as root:"; echo "  apt-get install -y npm"; exit 1; fi; }
	@if [ ! -d web/node_modules/playwright-core ] || [ ! -d web/node_modules/puppeteer-core ] || \
	    [ ! -d web/node_modules/cfb ] || \
	    [ web/package-lock.json -nt web/node_modules ]; then \
	  cd web && npm ci --no-audit --no-fund --loglevel=error && touch node_modules; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQSX_SANITIZE=ON -DQSX_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# ThreadSanitizer over the tests of drawing one show on several threads: only
# their executable is built. With clang: GCC's runtime reports std::mutex
# unlocks it did not see locked when cairo's races are suppressed.
tsan: deps
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQSX_TSAN=ON -DQSX_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_document

# The viewer for web pages: web/dist (the page script, its worker, the wasm,
# the fonts, the standalone viewer), and the browser extension that brings it
# to every page, unpacked: web/dist-extension.
web: web-deps
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DQSX_PLATFORM=web -DCMAKE_BUILD_TYPE=Release
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The browser extension as the stores take it: a zip of the unpacked folder
# that `make web` writes (web/dist-extension), its manifest at the top.
web-extension: web
	rm -f web/qsx-extension.zip
	cd web/dist-extension && find . -type f | LC_ALL=C sort | sed 's|^\./||' | zip -q -X -9 -@ ../qsx-extension.zip
	@echo "wrote web/qsx-extension.zip"

# The viewer and the extension in Debian's Chromium, checked against the
# native build.
web-test: build web-extension
	cd web && QSX_BUILD=$(abspath $(BUILD)) node --test tests/

# The Windows face: build-win/NPqsx32.dll, qsx.exe and the tests that run under Wine.
win: deps
	cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQSX_PLATFORM=win32 \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(CMAKE_ARGS)
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The Windows face under Wine, held against the native build (tests/win32/run.sh).
win-test: build win
	$(BUILD)/make_tour examples/tour.qsx
	JOBS=$(JOBS) bash tests/win32/run.sh $(WIN_BUILD) $(BUILD)

# Only what the demo runs: qsx and the example show's writer.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target qsx make_tour
	$(BUILD)/make_tour examples/tour.qsx
	rm -rf out && mkdir -p out
	$(BUILD)/qsx render examples/tour.qsx -o out/slide-%d.png
	$(BUILD)/qsx render examples/tour.qsx -o out/tour.pdf
	@echo "wrote:"; ls out

test: build asan tsan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  $(TSAN_BUILD)/test_document --gtest_filter='SlideDrawer*'
	@if command -v emcmake >/dev/null && command -v chromium >/dev/null; then \
	  $(MAKE) --no-print-directory web-test; \
	else echo "web tool chain not installed: web-test skipped"; fi
	@if command -v i686-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then \
	  $(MAKE) --no-print-directory win-test; \
	else echo "Windows cross tool chain not installed: win-test skipped"; fi
	bash fuzz/run.sh --slice $(FUZZ_SLICE)

bench: build
	@for b in $(BUILD)/*_bench; do echo "== $$b"; $$b; done
	@echo "== bench/work_bounds.sh"; bash bench/work_bounds.sh $(BUILD)

# Whole-process figures against mutool, pdftoppm, rsvg-convert and pdfinfo
# (bench/speed.py; SPEED_ARGS=--full for all 1,000 slides everywhere).
speed: build speed-deps
	python3 bench/speed.py --build $(BUILD) $(SPEED_ARGS)

# Shows per second of qsx convert at -j 1 up to the cores over 1,000 generated shows.
bench-convert: build
	bash bench/convert_throughput.sh $(BUILD)/qsx $(BUILD)/make_corpus 1000

fuzz: deps
	bash fuzz/run.sh $(FUZZ_SECONDS)

# cmake --install underneath: qsx, the plug-in, the manual page, the bash
# completion, the MIME type and the thumbnailer. Installed into the running
# system (no DESTDIR), the MIME database is brought up to date.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)
	@if [ -z "$(DESTDIR)" ] && command -v update-mime-database >/dev/null; then \
	  update-mime-database $(PREFIX)/share/mime; \
	fi

# A Debian package of the release build (CPack; its dependencies from the
# shared libraries the programs link).
deb: build
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(WIN_BUILD) $(WEB_BUILD) web/dist web/dist-extension \
	  web/qsx-extension.zip out
