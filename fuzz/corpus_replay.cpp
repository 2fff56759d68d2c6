// Plays inputs of the door-run fuzz target without libFuzzer: each argument
// is an input file or a directory of them. A broken promise aborts.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Collects every input path before playing any, then reads each file whole and hands its bytes to
// the fuzz target in this same process, so an abort ends the replay before later inputs and the
// final count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path = argv[i];
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        // Subdirectories are not descended into.
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
    } else {
      inputs.push_back(path);
    }
  }
  // A directory without regular files also ends here, so playing nothing does not count as
  // success.
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s INPUT-OR-DIRECTORY...\n", argv[0]);
    return 2;
  }
  for (const std::filesystem::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The buffer iterators leave the stream's state alone, so a failed open shows here, while an
    // empty file passes and plays with size 0.
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 2;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%zu inputs played\n", inputs.size());
  return 0;
}
