/*
 * Builds the requested benchmark images in one temporary folder and hands them out by name. The
 * table of kinds drives both the default name list and the options passed to the image builder.
 * Failures print a message and exit with status 2, so the folder is removed by an exit handler as
 * well as by the destructor.
 */
#include "BenchImages.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tools/ImageBuilder.h"

namespace qm::bench {
namespace {

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "bench: %s\n", message.c_str());
    std::exit(2);
}

// The folders to remove when the process exits, also through std::exit
// after a failure, which skips the destructors.
std::vector<std::filesystem::path>& FoldersToRemove() {
    static std::vector<std::filesystem::path> folders;
    return folders;
}

void RemoveFolders() {
    std::error_code ec;
    for (const auto& folder : FoldersToRemove()) std::filesystem::remove_all(folder, ec);
    FoldersToRemove().clear();
}

std::filesystem::path MakeTempFolder() {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "quillmark-bench-XXXXXX").string();
    // Without a temporary directory the pattern would be a relative path, so /tmp takes its place.
    if (ec) pattern = "/tmp/quillmark-bench-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data())) Fail("cannot create a temporary folder from " + pattern);
    // The empty test registers the handler once. It also creates the static list before the
    // registration, so the handler runs before the list is destroyed.
    if (FoldersToRemove().empty()) std::atexit(RemoveFolders);
    FoldersToRemove().push_back(pattern);
    return pattern;
}

struct ImageKind {
    const char* name;
    bool expanded;
    int64_t stress;
};

// A new row here joins the default set through AllNames. A stress of 0 is the plain image.
constexpr ImageKind kKinds[] = {
    {"realistic", false, 0},
    {"expanded", true, 0},
    {"stress-512K", true, kStressSmall},
    {"stress-1M", true, kStressLarge},
};

}  // namespace

std::vector<std::string> BenchImages::AllNames() {
    std::vector<std::string> names;
    for (const ImageKind& kind : kKinds) names.push_back(kind.name);
    return names;
}

BenchImages::BenchImages(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const ImageKind* kind = nullptr;
        for (const ImageKind& s : kKinds)
            if (name == s.name) kind = &s;
        if (!kind) Fail("no image named " + name);
        // Made after the name is checked, so a wrong first name leaves no folder behind. No names,
        // no folder.
        if (folder_.empty()) folder_ = MakeTempFolder();
        build::ImageOptions options;
        options.expanded = kind->expanded;
        options.stressStrings = kind->stress;
        BenchImage image{kind->name, (folder_ / (name + ".smc")).string(), kind->stress};
        std::string error;
        if (!build::WriteImage(image.path, options, &error)) Fail(error);
        images_.push_back(image);
    }
}

BenchImages::~BenchImages() {
    if (folder_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

// The reference points into images_, which does not change after construction, so it holds as long
// as this object lives.
const BenchImage& BenchImages::Get(const std::string& name) const {
    for (const BenchImage& image : images_)
        if (image.name == name) return image;
    Fail("no image named " + name);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qm::bench
