"""Settings shared by the BUILD files of the programs, as CMakeLists.txt gives them."""

# Released with the CMake project's version (project() in CMakeLists.txt);
# tests/bazel_project.sh checks that the two agree.
DATATOOLS_VERSION = "1.0.0"

# The tools use no exceptions and no run-time type information, as in the
# CMake build; Bazel's own C++ default is older than C++20.
DATATOOLS_COPTS = select({
    "@platforms//os:windows": ["/std:c++20", "/permissive-", "/source-charset:utf-8"],
    "//conditions:default": ["-std=c++20", "-fno-exceptions", "-fno-rtti"],
})
