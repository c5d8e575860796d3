# Thin front over the CMake presets. `make run` and `make test` work on a fresh Debian 12 machine.
# The default preset is a developer's build, linked by the system linker; `release` is the
# build as shipped (LLD 16 and src/app/text-order.txt), which packages, the reproducibility
# check, the demo and the whole-process benchmark use, and CI tests (PRESET=ci).
PRESET ?= default
SHIPPED_PRESET := release
# Jobs of every build, the libraries' included (scripts/libraries reads JOBS too).
ifeq ($(origin JOBS),undefined)
JOBS := $(shell nproc)
endif
export JOBS
# Cross-compiled targets, named after their Debian architectures.
CROSS_TARGETS := armhf arm64

.PHONY: all bootstrap build run test bench demo package fuzz format lint clean reproducible \
  dist install install-strip uninstall \
  $(CROSS_TARGETS) $(CROSS_TARGETS:%=%-test) $(CROSS_TARGETS:%=%-package)

all: build

# $(call build_preset,<preset>[,<target>...]): builds <preset> in build/<preset>, all of it or
# only the targets named. The preset is configured when its folder is new or CMakePresets.json
# or scripts/libraries (whose cache folders the configure step records) changed since its last
# configure (build/<preset>/configured, touched after it); any other CMake input is ninja's own
# re-run rule. When nothing is out of date the build is left out, not run, so no "ninja: no
# work to do" line comes before the program's output in `make run`.
build_preset = { [ build/$(1)/configured -nt CMakePresets.json ] && [ build/$(1)/configured -nt scripts/libraries ] || \
    { cmake --preset $(1) >/dev/null && touch build/$(1)/configured; }; } && \
  { [ "$$(ninja -C build/$(1) --quiet -n $(2) 2>/dev/null)" = "ninja: no work to do." ] || \
    cmake --build --preset $(1) -j $(JOBS) $(if $(2),--target $(2)); }

# The sanitizer preset also needs its own build of the libraries.
bootstrap:
	@scripts/bootstrap $(filter asan,$(PRESET))

build: bootstrap
	@$(call build_preset,$(PRESET))

# Builds the program alone, not the test suites.
run: bootstrap
	@$(call build_preset,$(PRESET),tallimo)
	@build/$(PRESET)/src/app/tallimo $(ARGS)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

bench: bootstrap
	@$(call build_preset,bench)
	@for b in build/bench/bench/*_bench; do echo "== $$b"; $$b; done

# The tool at work against a local stand-in of the rates service, without network.
demo:
	@$(MAKE) --no-print-directory build PRESET=$(SHIPPED_PRESET)
	@scripts/demo

# Debian package of the x86-64 build as shipped: build/release/tallimo_*_amd64.deb, checked by
# lintian (scripts/check-package). CI packages its own build, linked the same way
# (PACKAGE_PRESET=ci). The umask is fixed because cpack gives the members of the .deb the
# modes of its own work files.
PACKAGE_PRESET ?= $(SHIPPED_PRESET)
package:
	@$(MAKE) --no-print-directory build PRESET=$(PACKAGE_PRESET)
	@scripts/bootstrap package
	@cd build/$(PACKAGE_PRESET) && umask 022 && cpack -G DEB >/dev/null
	@scripts/check-package build/$(PACKAGE_PRESET)

# Cross builds, one preset each, all through cmake/cross-toolchain.cmake:
#   make armhf, make armhf-test, make armhf-package   ARMv7, build/armhf
#   make arm64, make arm64-test, make arm64-package   AArch64, build/arm64
# The test suite runs under the target's user-mode emulator (qemu-arm-static,
# qemu-aarch64-static). Emulation is slow and uneven, so a test that misses its time limit
# there gets up to two more tries. The arm64 test preset has the emulator sign return
# addresses with its own cheap algorithm (QEMU_CPU=max,pauth-impdef=on): emulating the
# architecture's cipher doubled the time of a suite whose every function signs its return.

$(CROSS_TARGETS):
	@scripts/bootstrap $@
	@$(call build_preset,$@)

$(CROSS_TARGETS:%=%-test): %-test: %
	@ctest --preset $* -j $(JOBS) --repeat until-pass:3

# build/<target>/tallimo_<version>_<armhf|arm64>.deb
$(CROSS_TARGETS:%=%-package): %-package: %
	@scripts/bootstrap package
	@cd build/$* && umask 022 && cpack -G DEB >/dev/null
	@scripts/check-package build/$*

# Builds HEAD twice, in two fresh clones under different paths at different times, for
# x86-64 and both ARM targets, and compares executables and packages byte for byte.
reproducible:
	@scripts/bootstrap $(CROSS_TARGETS)
	@scripts/reproducible $(SHIPPED_PRESET) $(CROSS_TARGETS)

# The files of a release page in dist/: the three stripped executables, their packages, the
# man page, the source tarball and SHA256SUMS, built in a fresh clone of HEAD (scripts/dist).
dist:
	@scripts/bootstrap $(CROSS_TARGETS) package
	@rm -rf dist
	@scripts/dist dist

# Installs INSTALL_PRESET's build as the GNU conventions place it: the program in
# $(DESTDIR)$(PREFIX)/bin, its man page in share/man/man1, the copyright file and changelog in
# share/doc/tallimo. It builds nothing, so `make build PRESET=release && sudo make install`
# compiles as the user; install-strip installs the program stripped, as the packages hold it.
PREFIX ?= /usr/local
INSTALL_PRESET ?= $(SHIPPED_PRESET)
# The folders under the prefix that an install makes, parents first, are noted in
# share/doc/tallimo/directories; uninstall removes those again once they are empty, and no
# other folder.
install_dirs := . bin share share/man share/man/man1 share/doc share/doc/tallimo
install_preset = @[ -x build/$(INSTALL_PRESET)/src/app/tallimo ] && [ -f build/$(INSTALL_PRESET)/tallimo.1.gz ] || \
  { echo "make: build/$(INSTALL_PRESET) is not fully built: run make build PRESET=$(INSTALL_PRESET)" >&2; exit 1; }; \
  root="$(DESTDIR)$(PREFIX)"; made=$$(for d in $(install_dirs); do [ -d "$$root/$$d" ] || echo "$$d"; done); \
  DESTDIR="$(DESTDIR)" cmake --install build/$(INSTALL_PRESET) --prefix "$(PREFIX)" $(1) && \
  { [ -z "$$made" ] || printf '%s\n' $$made >"$$root/share/doc/tallimo/directories"; }
install:
	$(call install_preset)
install-strip:
	$(call install_preset,--strip)
uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/tallimo" "$(DESTDIR)$(PREFIX)/share/man/man1/tallimo.1.gz"
	@root="$(DESTDIR)$(PREFIX)"; made=$$(tac "$$root/share/doc/tallimo/directories" 2>/dev/null || true); \
	  echo rm -rf "$$root/share/doc/tallimo"; rm -rf "$$root/share/doc/tallimo"; \
	  for d in $$made; do \
	    [ "$$d" = . ] && dir=$$root || dir=$$root/$$d; \
	    [ ! -d "$$dir" ] || { echo rmdir --ignore-fail-on-non-empty "$$dir"; rmdir --ignore-fail-on-non-empty "$$dir"; }; \
	  done

# Every fuzzing target (tallimo_<area>_fuzz, built in the asan preset beside its suite, on the
# same instrumented code) for FUZZ_SECONDS each, FUZZ_JOBS at a time (a target runs one
# thread), with its dictionary fuzz/<area>.dict where there is one. New inputs collect under
# build/asan/corpus/<area>; anything found is written to build/asan/artifacts/ (scripts/fuzz).
# The response and JSON targets expand short inputs into responses of tens of megabytes, which
# take seconds under the sanitizers: hence the room and the time.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(JOBS)
FUZZ_AREAS := json_decode https_response response_parser trust_pool command_line table table_small
fuzz:
	@scripts/bootstrap asan
	@$(call build_preset,asan,$(FUZZ_AREAS:%=tallimo_%_fuzz))
	@scripts/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_AREAS)

# Lays out every C++ source in the house style of .clang-format (the generated Unicode tables
# excepted).
format:
	@scripts/bootstrap format
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

# The formatting check and clang-tidy over the sources PRESET's build compiles, as CI runs them.
lint: build
	@scripts/lint build/$(PRESET)

clean:
	rm -rf build
