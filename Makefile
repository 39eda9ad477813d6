# Set-up, build, test, install and package qsx. Every target first installs
# the Debian packages it needs that are missing (as root; as another user it
# prints the apt-get line to run and stops). README.md says what each package
# is for and about how much each list brings.

# Building qsx: `make demo`, `make install`, `make deb` and every build. The
# tree configures its tests, benchmarks and the example show's writer with it,
# all built on the tests' show builder (GoogleTest); `qsx view`'s windows are
# GTK 4's, the plug-in's in an X browser Xlib's, the icon's sizes are drawn with
# rsvg-convert; the fonts are those the faces of shows resolve to, so that what
# qsx draws looks as it should.
BUILD_PACKAGES := build-essential cmake ninja-build pkg-config dpkg-dev \
                  libcairo2-dev libdeflate-dev libjpeg62-turbo-dev libfontconfig-dev \
                  libfreetype-dev libgsf-1-dev libcups2-dev libssl-dev zlib1g-dev \
                  nlohmann-json3-dev libcli11-dev \
                  libgtk-4-dev libx11-dev librsvg2-bin \
                  libgtest-dev libgmock-dev libbenchmark-dev scdoc \
                  fonts-liberation2 fonts-dejavu-core

# What the native tests run beyond the build (`make build`, `make asan`,
# `make tsan`, ctest, `make fuzz`; with the desktop list below): the fonts they
# pin, the sanitizer and fuzzer tool chain, the test printer, the PDF and SVG
# rasterisers, a PNG checker, what the install and package tests check the
# installation with, the Slurm cluster.
TEST_PACKAGES := fonts-dejavu-extra clang libclang-rt-14-dev \
                 cups-ipp-utils dbus-daemon poppler-utils mupdf-tools librsvg2-bin pngcheck \
                 man-db shared-mime-info libglib2.0-bin bash-completion file lintian \
                 slurm-wlm munge jq

# The viewer for web pages (`make web`, `make web-test`): emscripten, the fonts
# web/dist ships, Node for the tools and the browser tests, the browsers they
# drive (Chromium, Firefox, and WebKitGTK through its WebDriver on an X server
# of its own). npm comes with the nodejs package of some sources and as a
# package of its own in Debian: web-deps installs it when the command is missing.
WEB_PACKAGES := emscripten nodejs chromium firefox-esr webkit2gtk-driver xvfb xauth zip \
                fonts-dejavu-extra

# The Windows face (`make win`, `make win-test`), cross-built with MinGW and
# tested under Wine: the cross compiler, MinGW's zlib, the sources GoogleTest is
# built from for it, and Wine (wine32 is an i386 package: the i386
# architecture is added first).
WIN_PACKAGES := g++-mingw-w64-i686-posix libz-mingw-w64-dev googletest wine wine32:i386

# The desktop face's tests (in ctest with the rest): GTK 3 for the test browser
# of the plug-in in an X socket, the desktop entry's and the metainfo's
# validators and xdg-mime for the install test, and an X server of its own with
# the tools that find, type into, capture and read the clipboard of
# `qsx view`'s window.
DESKTOP_PACKAGES := libgtk-3-dev desktop-file-utils appstream xdg-utils \
                    xvfb xauth xdotool x11-apps xclip

# What `make speed` compares qsx with, and runs the comparison in.
SPEED_PACKAGES := mupdf-tools python3

# All that `make test` runs.
ALL_TEST_PACKAGES := $(BUILD_PACKAGES) $(TEST_PACKAGES) $(WEB_PACKAGES) $(WIN_PACKAGES) \
                     $(DESKTOP_PACKAGES)

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
WEB_BUILD  ?= build-web
WIN_BUILD  ?= build-win
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# Where `make install` puts qsx (DESTDIR above it, for staging).
PREFIX     ?= /usr/local
# The packager named in the Debian package ("Name <address>"); kept in the
# build's configuration once given.
MAINTAINER ?=
# Seconds each fuzz target runs: a short slice in `make test`, longer in `make fuzz`.
FUZZ_SLICE   ?= 20
FUZZ_SECONDS ?= 600

.PHONY: all deps test-deps web-deps win-deps speed-deps configure build asan tsan web \
        web-extension web-test win win-test demo test bench speed bench-convert fuzz install \
        deb fresh-check clean

# Debian's emscripten looks for its JavaScript tools (acorn) in Debian's shared
# node modules.
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs

# The release build's configuration, written again by every target that builds
# in it (cmake keeps what is unchanged).
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            $(if $(MAINTAINER),"-DQSX_MAINTAINER=$(MAINTAINER)") $(CMAKE_ARGS)

# What `make test` ran and passed, phase by phase (tests/test_summary.sh).
SUMMARY := $(abspath $(BUILD))/make-test.summary
RECORD  := bash $(CURDIR)/tests/test_summary.sh run

all: build

# Installs the packages of $(1) that are missing (as root), or names them.
define install-missing
	@missing=""; for p in $(sort $(1)); do \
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

# npm, when the command is missing; then the browser tests' packages from
# web/package-lock.json. --engine-strict makes a package that needs another
# Node than this one an error rather than a warning.
define install-npm
	@command -v npm >/dev/null || { \
	  if [ "$$(id -u)" = 0 ]; then apt-get -o DPkg::Lock::Timeout=600 update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq npm; \
	  else echo "qsx needs npm. Run as root:"; echo "  apt-get install -y npm"; exit 1; fi; }
	@if [ ! -d web/node_modules/playwright-core ] || [ ! -d web/node_modules/puppeteer-core ] || \
	    [ ! -d web/node_modules/cfb ] || [ web/package-lock.json -nt web/node_modules ]; then \
	  cd web && npm ci --no-audit --no-fund --engine-strict && touch node_modules; \
	fi
endef

deps:
	$(call install-missing,$(BUILD_PACKAGES))

test-deps:
	$(call install-missing,$(BUILD_PACKAGES) $(TEST_PACKAGES) $(DESKTOP_PACKAGES))

web-deps:
	$(call install-missing,$(BUILD_PACKAGES) $(WEB_PACKAGES))
	$(install-npm)

win-deps:
	$(call install-missing,$(BUILD_PACKAGES) $(WIN_PACKAGES))

speed-deps:
	$(call install-missing,$(SPEED_PACKAGES))

configure: deps
	$(CONFIGURE)

build: test-deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

asan: test-deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQSX_SANITIZE=ON -DQSX_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# ThreadSanitizer over the tests of drawing one show on several threads: only
# their executable is built. With clang: GCC's runtime reports std::mutex
# unlocks it did not see locked when cairo's races are suppressed.
tsan: test-deps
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

# The viewer (Chromium, Firefox, WebKit) and the extension (Chromium, Firefox)
# in Debian's browsers, checked against the native build; and the web build's
# own layers (its LayerRule tests).
web-test: build web-extension
	$(RECORD) ctest "web build's layer rule" -C $(WEB_BUILD) -- \
	  ctest --output-on-failure --no-tests=error -R LayerRule
	QSX_BUILD=$(abspath $(BUILD)) $(RECORD) node "web build in the browsers" -C web -- node --test tests/

# The Windows face: build-win/NPqsx32.dll, qsx.exe and the tests that run under Wine.
win: win-deps
	cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQSX_PLATFORM=win32 \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(CMAKE_ARGS)
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The Windows face under Wine, held against the native build (tests/win32/run.sh).
win-test: build win
	$(BUILD)/make_tour examples/tour.qsx
	JOBS=$(JOBS) $(RECORD) win "Windows build under Wine" -- bash tests/win32/run.sh $(WIN_BUILD) $(BUILD)

# Only what the demo runs: qsx and the example show's writer.
demo: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target qsx make_tour
	$(BUILD)/make_tour examples/tour.qsx
	rm -rf out && mkdir -p out
	$(BUILD)/qsx render examples/tour.qsx -o out/slide-%d.png
	$(BUILD)/qsx render examples/tour.qsx -o out/tour.pdf
	@echo "wrote:"; ls out

# Everything, every suite, and one line at the end saying what ran and passed.
test: export QSX_TEST_SUMMARY = $(SUMMARY)
test:
	$(call install-missing,$(ALL_TEST_PACKAGES))
	@rm -f $(SUMMARY)
	$(MAKE) --no-print-directory build asan tsan
	$(RECORD) ctest "release build" -C $(BUILD) -- ctest --output-on-failure --no-tests=error -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(RECORD) ctest "ASan+UBSan build" -C $(ASAN_BUILD) -- \
	  ctest --output-on-failure --no-tests=error -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  $(RECORD) gtest "ThreadSanitizer build" -- $(TSAN_BUILD)/test_document --gtest_filter='SlideDrawer*'
	$(MAKE) --no-print-directory web-test
	$(MAKE) --no-print-directory win-test
	$(RECORD) fuzz "fuzz build" -- bash fuzz/run.sh --slice $(FUZZ_SLICE)
	@bash tests/test_summary.sh report $(SUMMARY)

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

fuzz: test-deps
	bash fuzz/run.sh $(FUZZ_SECONDS)

# cmake --install --strip underneath: qsx, the plug-in, the manual page, the
# bash completion, the MIME type, the thumbnailer, the copyright file and the
# changelog. Installed into the running system (no DESTDIR), the MIME database
# is brought up to date.
install: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target qsx_installed
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX) --strip
	@if [ -z "$(DESTDIR)" ] && command -v update-mime-database >/dev/null; then \
	  update-mime-database $(PREFIX)/share/mime; \
	fi

# A Debian package of the release build (CPack; its dependencies from the
# shared libraries the programs link).
deb: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target qsx_installed
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/*.deb

# The README's set-up on a new Debian 12 root made with debootstrap, each
# step timed (tests/install/fresh_check.sh; as root).
fresh-check:
	bash tests/install/fresh_check.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(WIN_BUILD) $(WEB_BUILD) web/dist web/dist-extension \
	  web/qsx-extension.zip out
