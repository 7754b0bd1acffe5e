// Runs a fuzz target over stored inputs (files, or folders of files), as libFuzzer would replay
// them, so every test run checks the corpus without libFuzzer.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// Arguments may mix files and folders. A folder is read one level deep, and only its regular files
// are kept.
int main(int argc, char *argv[])
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const fs::directory_entry &entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else {
            inputs.emplace_back(argv[i]);
        }
    }
    // Sorting fixes the order of the run, whatever order the directory listing returns.
    std::sort(inputs.begin(), inputs.end());
    // Having no inputs exits with 1, so an empty or misnamed corpus does not pass silently.
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    for (const fs::path &path : inputs) {
        std::ifstream file(path, std::ios::binary);
        // One unreadable file stops the whole replay with exit code 1.
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::printf("%s (%zu bytes)\n", path.filename().c_str(), bytes.size());
        // The name is flushed before the target runs, so if the target crashes, the last line
        // printed names the input that caused it.
        std::fflush(stdout);
        // The target's return value is not checked. Only a crash or an abort fails the run.
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
