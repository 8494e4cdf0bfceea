// The fuzz targets without libFuzzer, for the test suite: every input kept in the given folders, and a
// fixed set of variations of each (cut short, one byte changed), goes through the target once under the
// sanitizers of the test build. A crash or a broken round trip fails the run as under libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{

void runOne(const std::vector<uint8_t>& input)
{
    // An empty vector's data() may be null; libFuzzer always passes a valid pointer.
    static const uint8_t nothing = 0;
    LLVMFuzzerTestOneInput(input.empty() ? &nothing : input.data(), input.size());
}

// The input and its variations: prefixes at eight lengths, and a byte at sixteen places replaced by
// values that matter to text readers (a line end, a zero, a quote, a high byte).
int runWithVariations(const std::vector<uint8_t>& input)
{
    int runs = 0;
    runOne(input);
    ++runs;
    for (size_t cut = 1; cut <= 8 && input.size() > 1; ++cut) {
        runOne(std::vector<uint8_t>(input.begin(), input.begin() + std::ptrdiff_t(input.size() * cut / 9)));
        ++runs;
    }
    static const uint8_t replacements[] = { '\n', 0, '"', 0xff, '\\', '$', '=', ' ' };
    for (size_t step = 0; step < 16 && !input.empty(); ++step) {
        std::vector<uint8_t> changed = input;
        changed[(input.size() * step) / 16] = replacements[step % std::size(replacements)];
        runOne(changed);
        ++runs;
    }
    return runs;
}

} // namespace

int main(int argc, char* argv[])
{
    int runs = 0;
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            const std::vector<uint8_t> input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            runs += runWithVariations(input);
            ++inputs;
        }
    }
    if (inputs == 0) {
        std::fprintf(stderr, "No inputs in the given folders.\n");
        return 1;
    }
    std::printf("%d inputs, %d runs: no crash, no broken round trip.\n", inputs, runs);
    return 0;
}
