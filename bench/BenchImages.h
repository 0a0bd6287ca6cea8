#pragma once
// The synthetic images the benchmarks run on, written into a temporary folder
// that is removed again when the run ends. None is ever committed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::bench {

struct BenchImage {
    std::string name;  // "realistic", "expanded", "stress-512K", "stress-1M"
    std::string path;
    int64_t stressStrings = 0;
};

constexpr int64_t kStressSmall = 0x7FF80;  // half the strings of the large one
constexpr int64_t kStressLarge = 0xFFF00;  // one-byte strings fill the whole expanded area

class BenchImages {
public:
    // Writes the named images (all four by default); exits with a message on
    // failure or an unknown name.
    explicit BenchImages(const std::vector<std::string>& names = AllNames());
    ~BenchImages();
    BenchImages(const BenchImages&) = delete;
    BenchImages& operator=(const BenchImages&) = delete;

    const BenchImage& Get(const std::string& name) const;
    const std::vector<BenchImage>& All() const { return images_; }
    const std::filesystem::path& Folder() const { return folder_; }

    static std::vector<std::string> AllNames();

private:
    std::filesystem::path folder_;
    std::vector<BenchImage> images_;
};

// Whole file contents, for working out which bytes a job reads.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace qm::bench
