// The folder walk under the scanner's search, on trees made for each test: which folders it
// lists and in what order, what counts as a file, what a path names, and a walk whose
// folders are moved while it runs.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/folder_walk.h"

namespace l2bi {
namespace {

namespace fs = std::filesystem;

class FolderWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/l2bi-walk-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  void File(const std::string& relative) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << "x";
  }
  std::string At(const std::string& relative) const {
    return relative.empty() ? root_.string() : (root_ / relative).string();
  }

  fs::path root_;
};

struct Listed {
  std::string path;
  std::vector<std::string> files;  // sorted
  std::string error;
  bool operator==(const Listed& other) const {
    return path == other.path && files == other.files && error == other.error;
  }
};

void PrintTo(const Listed& listed, std::ostream* out) {
  *out << listed.path << " [";
  for (const std::string& file : listed.files) *out << file << " ";
  *out << "] " << listed.error;
}

Listed Next(FolderWalk& walk, bool* more) {
  Listed listed;
  FolderListing listing;
  *more = walk.Next(&listed.path, &listing);
  listed.files = listing.files;
  std::sort(listed.files.begin(), listed.files.end());
  listed.error = listing.error;
  return listed;
}

std::vector<Listed> WalkAll(const std::string& root) {
  FolderWalk walk(root);
  std::vector<Listed> all;
  for (bool more = true;;) {
    Listed listed = Next(walk, &more);
    if (!more) break;
    all.push_back(std::move(listed));
  }
  return all;
}

// Every folder once, a folder before what it holds, names in byte order ("a" and all of it
// before "a-c"); links to folders are not walked and are not files; links to files, and
// links that lead nowhere, are files; a link given as the root is followed.
TEST_F(FolderWalkTest, ListsEveryFolderOnceInPathOrder) {
  File("b/Engine.dll");
  File("a/x.txt");
  File("a/b/c/Core.dll");
  fs::create_directories(root_ / "a-c");
  fs::create_directory_symlink(root_ / "a", root_ / "link_to_a");
  fs::create_symlink(root_ / "a/x.txt", root_ / "link_to_file");
  fs::create_symlink(root_ / "nowhere", root_ / "dangling");
  ASSERT_EQ(mkfifo((root_ / "a/pipe").c_str(), 0644), 0);
  const std::vector<Listed> expected{
      {At(""), {"dangling", "link_to_file"}, ""},
      {At("a"), {"pipe", "x.txt"}, ""},
      {At("a/b"), {}, ""},
      {At("a/b/c"), {"Core.dll"}, ""},
      {At("a-c"), {}, ""},
      {At("b"), {"Engine.dll"}, ""},
  };
  EXPECT_EQ(WalkAll(root_.string()), expected);
  // The walk from a link to the tree shows the link's path.
  std::vector<Listed> throughLink = WalkAll(At("link_to_a"));
  ASSERT_EQ(throughLink.size(), 3u);
  EXPECT_EQ(throughLink[2].path, At("link_to_a/b/c"));
  // A root that is not a folder is one error.
  EXPECT_EQ(WalkAll(At("absent")),
            (std::vector<Listed>{{At("absent"), {}, "No such file or directory"}}));
}

// Folders moved while the walk is in them: it goes on where it can, and what it cannot reach
// any more is an error that says how much was left out, never a silent end.
TEST_F(FolderWalkTest, FoldersMovedDuringTheWalkAreReported) {
  File("a/b/c1/Engine.dll");
  File("a/b/c2/Engine.dll");
  File("a/d/Engine.dll");
  File("e/Engine.dll");
  FolderWalk walk(root_.string());
  bool more = false;
  EXPECT_EQ(Next(walk, &more).path, At(""));
  EXPECT_EQ(Next(walk, &more).path, At("a"));
  EXPECT_EQ(Next(walk, &more).path, At("a/b"));
  EXPECT_EQ(Next(walk, &more).path, At("a/b/c1"));
  // b leaves a, and a leaves its place: ".." from b no longer leads to a, and a is not
  // where the walk went down either, so a's last subfolder d cannot be reached.
  fs::rename(root_ / "a/b", root_ / "b_moved");
  fs::rename(root_ / "a", root_ / "a_moved");
  EXPECT_EQ(Next(walk, &more), (Listed{At("a/b/c2"), {"Engine.dll"}, ""}));
  const Listed lost = Next(walk, &more);
  EXPECT_EQ(lost.path, At("a"));
  EXPECT_NE(lost.error.find("moved while it was searched; 1 folder(s) in it were not searched"),
            std::string::npos)
      << lost.error;
  // The root is still where it was: the walk goes on with e.
  EXPECT_EQ(Next(walk, &more), (Listed{At("e"), {"Engine.dll"}, ""}));
  Next(walk, &more);
  EXPECT_FALSE(more);
}

// When ".." no longer leads back up (the folder the walk is in was moved elsewhere), the
// folder above is found again by name from the root.
TEST_F(FolderWalkTest, TheWayBackUpIsFoundAgainByName) {
  File("a/b/c/Engine.dll");
  File("a/d/Engine.dll");
  FolderWalk walk(root_.string());
  bool more = false;
  for (const char* path : {"", "a", "a/b", "a/b/c"}) EXPECT_EQ(Next(walk, &more).path, At(path));
  // b leaves a: ".." from b leads to the root, but a is still reached from the root by name.
  fs::rename(root_ / "a/b", root_ / "b_moved");
  EXPECT_EQ(Next(walk, &more), (Listed{At("a/d"), {"Engine.dll"}, ""}));
  Next(walk, &more);
  EXPECT_FALSE(more);
}

TEST_F(FolderWalkTest, WhatAPathNames) {
  File("folder/file");
  ASSERT_EQ(mkfifo(At("pipe").c_str(), 0644), 0);
  fs::create_directory_symlink(root_ / "folder", root_ / "link");
  struct Row {
    std::string path;
    PathKind kind;
  };
  const std::vector<Row> rows{
      {At("folder"), PathKind::kFolder},        {At("link"), PathKind::kFolder},
      {At("folder/file"), PathKind::kOther},    {At("pipe"), PathKind::kOther},
      {At("absent"), PathKind::kMissing},       {At("folder/file/below"), PathKind::kMissing},
      {std::string(PATH_MAX, 'a'), PathKind::kUnreadable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path.substr(0, 100));
    std::string reason;
    EXPECT_EQ(WhatIsPath(row.path, &reason), row.kind);
    EXPECT_EQ(reason.empty(), row.kind != PathKind::kUnreadable) << reason;
  }
}

TEST(FolderPaths, JoinSplitAndTheLongestPathOpened) {
  const std::vector<std::pair<std::string, std::string>> splits{
      {"Engine.dll", ""}, {"/Engine.dll", "/"}, {"a/Engine.dll", "a"},
      {"a//Engine.dll", "a"}, {"/x/y/Engine.dll", "/x/y"}, {"//Engine.dll", "/"},
  };
  for (const auto& [path, folder] : splits) EXPECT_EQ(FolderOfPath(path), folder) << path;
  EXPECT_EQ(JoinPath("", "Core.dll"), "Core.dll");
  EXPECT_EQ(JoinPath("/", "Core.dll"), "/Core.dll");
  EXPECT_EQ(JoinPath("a/", "Core.dll"), "a/Core.dll");
  EXPECT_EQ(JoinPath("a", "Core.dll"), "a/Core.dll");
  // The kernel takes PATH_MAX bytes with the ending zero.
  EXPECT_TRUE(PathCanBeOpened(std::string(PATH_MAX - 1, 'a')));
  EXPECT_FALSE(PathCanBeOpened(std::string(PATH_MAX, 'a')));
}

}  // namespace
}  // namespace l2bi
