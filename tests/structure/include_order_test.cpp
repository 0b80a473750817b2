// Every include of a file under src/ runs down the order of the folders:
// a file may include a file of its own folder or of a folder lower in the
// order below, and the descriptor headers, plain C leaves, from anywhere.
// Both forms are read: "..." always, and <...> when its path lies under a
// folder of src/ (a system header's does not). The order is written here
// once; the README's layout and the link-order check follow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bottom first. The longest folder that prefixes a path holds the file, so
// "api/descriptors" takes its own files out of "api". Inside the engine the
// logins reach the manager through the login host they declare, and inside
// the connections the inbound handlers and the request builders stand on
// the connection's core.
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
    "engine/common",
    "engine/caches",
    "engine/line",
    "engine/logins",
    "engine/manager",
    "connections/decoders",
    "connections/core",
    "connections/inbound",
    "connections/requests",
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

// Earlier installed paths that forward to the folder they rank with: the
// descriptor families' to api/descriptors/ (leaves like them), the engine's
// topics and property facade to engine/common/.
const std::vector<std::pair<std::string, std::string>> kForwardingFiles = {
    {"api/core_descriptors.h", "api/descriptors"},    {"api/order_info_descriptors.h", "api/descriptors"},
    {"api/dealing_descriptors.h", "api/descriptors"}, {"api/session_descriptors.h", "api/descriptors"},
    {"engine/api_topics.h", "engine/common"},         {"engine/application_property_facade.h", "engine/common"},
};

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The rank of the folder that holds a path relative to src/, or -1.
int RankOf(const std::string& path)
{
    std::string folderPath = path;
    for (const auto& [file, folder] : kForwardingFiles) {
        if (path == file) {
            folderPath = folder + "/";
        }
    }
    int rank = -1;
    size_t longest = 0;
    for (size_t i = 0; i < kFolderOrder.size(); ++i) {
        const std::string prefix = kFolderOrder[i] + "/";
        if (StartsWith(folderPath, prefix) && prefix.size() > longest) {
            longest = prefix.size();
            rank = static_cast<int>(i);
        }
    }
    return rank;
}

// Whether a path's first folder is one of src/'s, as in <engine/...>; the
// paths of system headers (<vector>, <sys/stat.h>) are not.
bool UnderSource(const std::string& path)
{
    const std::string top = path.substr(0, path.find('/') + 1);
    return top.size() > 1 && std::any_of(kFolderOrder.begin(), kFolderOrder.end(),
                                         [&](const std::string& folder) { return StartsWith(folder + "/", top); });
}

// One line per include that runs against the order, or that names a file
// outside every folder: "<file>:<line>: <included>".
std::vector<std::string> IncludesAgainstTheOrder(const fs::path& root)
{
    static const std::regex include(R"re(^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>))re");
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
            const bool angled = !match[1].matched;
            const std::string to = angled ? match[2] : match[1];
            if (angled && !UnderSource(to)) {
                continue;
            }
            const int toRank = RankOf(to);
            if (fromRank < 0 || toRank < 0 || toRank > fromRank) {
                found.push_back(from + ":" + std::to_string(number) + ": " + to);
            }
        }
    }
    return found;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(IncludeOrder, EveryIncludeOfTheSourcesRunsDownTheOrder)
{
    EXPECT_EQ(Lines(IncludesAgainstTheOrder(OMBX_SOURCE_DIR)), "");
}

// The fixture tree holds one include of each kind: down, within a folder,
// to a leaf from low and high folders, up across layers, up inside the
// engine and inside the connections, not rooted at src/, and in angle
// brackets (to a system header, down, up, and outside every folder).
TEST(IncludeOrder, AFixtureTreeShowsEachUpwardOrUnrootedInclude)
{
    EXPECT_EQ(Lines(IncludesAgainstTheOrder(OMBX_INCLUDE_ORDER_FIXTURE)),
              "connections/core/reaches_up.h:3: connections/inbound/handler.h\n"
              "engine/caches/angled.h:5: engine/manager/upward.h\n"
              "engine/caches/angled.h:6: engine/loose.h\n"
              "engine/logins/reaches_up.h:3: engine/manager/upward.h\n"
              "engine/manager/upward.h:3: connections/core/implementation.h\n"
              "protocol/core/unrooted.h:2: unrooted_neighbour.h\n"
              "utilities/text/upward.h:2: protocol/core/unrooted.h\n");
}

// The link-order check merges the folders under each entry into one rank,
// which only holds the order when they stand next to each other in it.
TEST(IncludeOrder, TheFoldersOfOneLinkRankStandTogetherInTheOrder)
{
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
