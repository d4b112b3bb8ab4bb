# The two commands of the README:
#   make demo   installs what is missing, builds, and runs the demo
#   make test   installs what is missing, builds everything and runs every test (what CI runs)
.PHONY: demo test deps build clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j $$(nproc)

demo: build
	@scripts/demo.sh build/bin

test: deps
	@scripts/run-tests.sh

clean:
	rm -rf build build-asan build-tsan build-fuzz
