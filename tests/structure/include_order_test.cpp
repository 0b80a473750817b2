// Every include of a file under src/ runs down the order of the folders:
// a file may include a file of its own folder or of a folder lower in the
// order below, and the descriptor headers, plain C leaves, from anywhere.
// The order is written here once; the README's layout and the link-order
// check follow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bottom first. The longest folder that prefixes a path holds the file, so
// "api/descriptors" takes its own files out of "api". The engine's parts
// call each other and share one rank.
const std::vector<std::string> kFolderOrder = {
    "platform",
    "api/descriptors",
    "utilities/text",
    "utilities/errors",
    "utilities/containers",
    "utilities/concurrency",
    "utilities/wire",
    "utilities/logs",
    "utilities/profile",
    "sockets",
    "protocol/core",
    "protocol/session",
    "protocol/trading-data",
    "protocol/trading",
    "protocol/catalogue",
    "engine",
    "connections",
    "application",
    "api",
};

// At link time the folders under each of these count as one rank: the
// connection classes' members are defined across the connections' core,
// inbound handlers and request builders (the core's virtual tables name
// members the other two define), so only their includes run one way. The
// link-order check reads this list from here; the folders under each entry
// stand next to each other in the order above.
const std::vector<std::string> kOneRankAtLinkTime = {
    "connections",
};

// The descriptor families' earlier installed paths forward to
// api/descriptors/ and are leaves like them.
const std::vector<std::string> kLeafFiles = {
    "api/core_descriptors.h",
    "api/order_info_descriptors.h",
    "api/dealing_descriptors.h",
    "api/session_descriptors.h",
};

const int kLeafRank = 1;

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The rank of the folder that holds a path relative to src/, or -1.
int RankOf(const std::string& path) {
    if (std::find(kLeafFiles.begin(), kLeafFiles.end(), path) != kLeafFiles.end()) {
        return kLeafRank;
    }
    int rank = -1;
    size_t longest = 0;
    for (size_t i = 0; i < kFolderOrder.size(); ++i) {
        const std::string prefix = kFolderOrder[i] + "/";
        if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() > longest) {
            longest = prefix.size();
            rank = static_cast<int>(i);
        }
    }
    return rank;
}

// One line per include that runs against the order, or that names a file
// outside every folder: "<file>:<line>: <included>".
std::vector<std::string> IncludesAgainstTheOrder(const fs::path& root) {
    static const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> found;
    for (const auto& file : files) {
        const std::string from = fs::relative(file, root).generic_string();
        const int fromRank = RankOf(from);
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include)) {
                continue;
            }
            const std::string to = match[1];
            const int toRank = RankOf(to);
            if (fromRank < 0 || toRank < 0 || toRank > fromRank) {
                found.push_back(from + ":" + std::to_string(number) + ": " + to);
            }
        }
    }
    return found;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(IncludeOrder, EveryIncludeOfTheSourcesRunsDownTheOrder) {
    EXPECT_EQ(Lines(IncludesAgainstTheOrder(OMBX_SOURCE_DIR)), "");
}

// The fixture tree holds one include of each kind: down, within a folder,
// to a leaf from low and high folders, up, and not rooted at src/.
TEST(IncludeOrder, AFixtureTreeShowsEachUpwardOrUnrootedInclude) {
    EXPECT_EQ(Lines(IncludesAgainstTheOrder(OMBX_INCLUDE_ORDER_FIXTURE)),
              "engine/upward.h:3: connections/implementation.h\n"
              "protocol/core/unrooted.h:2: unrooted_neighbour.h\n"
              "utilities/text/upward.h:2: protocol/core/unrooted.h\n");
}

// The link-order check merges the folders under each entry into one rank,
// which only holds the order when they stand next to each other in it.
TEST(IncludeOrder, TheFoldersOfOneLinkRankStandTogetherInTheOrder) {
    for (const auto& group : kOneRankAtLinkTime) {
        std::vector<size_t> places;
        for (size_t i = 0; i < kFolderOrder.size(); ++i) {
            if (StartsWith(kFolderOrder[i] + "/", group + "/")) {
                places.push_back(i);
            }
        }
        ASSERT_FALSE(places.empty()) << group;
        EXPECT_EQ(places.back() - places.front() + 1, places.size()) << group;
    }
}

}  // namespace
