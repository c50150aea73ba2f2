/*
 * Checks the platform helpers the engine uses for paths, files, temporary files, the executable's
 * folder and the clock, through their public functions. The path test splits one table of paths on
 * both separator kinds. The file tests write, read, overwrite and delete a fresh temporary file.
 * The TMPDIR and no-follow cases run inside a scoped temporary folder, the TMPDIR ones also from a
 * scoped working folder. The clock test pins LocalNow and then releases it.
 */
#include "engine/values/Platform.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TempFolderScope.h"
#include "tests/support/WorkingFolderScope.h"

namespace zr {
namespace {

// Each path is split four ways. The folder keeps its trailing separator and the extension starts
// at the last dot. A name whose only dot leads, as ".profile", has no extension, so PathFileName
// must equal name plus extension in every row.
TEST(PlatformTest, PathPartsAcceptBothSeparators) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
  };
  const Case cases[] = {
      {"/a/b/report.json", "/a/b/", "report", ".json"},
      {"C:\\tpl\\lbl\\x.y.json", "C:\\tpl\\lbl\\", "x.y", ".json"},
      {"mixed\\dir/file", "mixed\\dir/", "file", ""},
      {"plain.txt", "", "plain", ".txt"},
      {"dir/.profile", "dir/", ".profile", ""},
      {"dir/", "dir/", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(PathName(c.path), c.name) << c.path;
    EXPECT_EQ(PathExtension(c.path), c.ext) << c.path;
    EXPECT_EQ(PathFileName(c.path), std::string(c.name) + c.ext) << c.path;
  }
}

TEST(PlatformTest, FilesRoundTripAndMissingFileReadsEmpty) {
  // The file must start with TempFolder() and have owner-only 0600 permissions, and a second call
  // with the same prefix and suffix must give another path.
  std::string path = CreateTempFile("zr_platform_", ".bin");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.rfind(TempFolder(), 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string other = CreateTempFile("zr_platform_", ".bin");
  EXPECT_NE(other, path);
  EXPECT_TRUE(DeleteFile(other));

  // Four bytes with an embedded NUL: the binary read returns all four, while the text read keeps
  // only the first three.
  const std::string bytes("a\0b\x1A", 4);
  ASSERT_TRUE(WriteFile(path, bytes));
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ(ReadFile(path), bytes);
  EXPECT_EQ(ReadTextFile(path), bytes.substr(0, 3));
  // Overwriting replaces the whole content, shorter or longer.
  ASSERT_TRUE(OverwriteFile(path, "xy"));
  EXPECT_EQ(ReadFile(path), "xy");
  ASSERT_TRUE(OverwriteFile(path, "longer text"));
  EXPECT_EQ(ReadFile(path), "longer text");
  // OverwriteFile fails on a file that is not there rather than creating it.
  EXPECT_FALSE(OverwriteFile(path + ".missing", "z"));
  EXPECT_FALSE(FileExists(path + ".missing"));
  EXPECT_TRUE(DeleteFile(path));
  EXPECT_FALSE(FileExists(path));
  // A deleted file and a directory both read as an empty string, so empty output does not tell
  // missing from empty; FileExists is false for a directory.
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_FALSE(FileExists(TempFolder()));
  EXPECT_EQ(ReadFile(TempFolder()), "");

  std::string dir = path + ".d";
  EXPECT_TRUE(MakeDirectory(dir));
  // MakeDirectory reports success when the directory already exists, so callers need not check
  // first.
  EXPECT_TRUE(MakeDirectory(dir));  // already there
  EXPECT_TRUE(DirectoryExists(dir));
  EXPECT_EQ(::rmdir(dir.c_str()), 0);
}

TEST(PlatformTest, TempFolderIsAbsoluteWhateverTmpdirSays) {
  test::TempFolderScope tmp;
  test::WorkingFolderScope cwd;
  ASSERT_TRUE(MakeDirectory(tmp.Path() + "/rel"));
  ASSERT_TRUE(cwd.MoveTo(tmp.Path()));
  const std::string cBase = std::filesystem::current_path().string() + "/";
  struct Case {
    const char* tmpdir;
    std::string expected;
  };
  // A relative TMPDIR is resolved against the working folder at the time of the call and kept as
  // written, "./rel/" staying unnormalized, with a slash added; a TMPDIR naming no existing folder
  // falls back to "/tmp/".
  const Case cases[] = {
      {"rel", cBase + "rel/"},
      {"./rel/", cBase + "./rel/"},
      {".", cBase + "./"},
      {"missing", "/tmp/"},
  };
  for (const Case& c : cases) {
    setenv("TMPDIR", c.tmpdir, 1);
    EXPECT_EQ(TempFolder(), c.expected) << c.tmpdir;
  }

  // A file made under a relative TMPDIR keeps its place when the working
  // folder changes.
  setenv("TMPDIR", "rel", 1);
  const std::string path = CreateTempFileWith("zr_platform_", "abc");
  EXPECT_EQ(path.rfind(cBase + "rel/zr_platform_", 0), 0u) << path;
  ASSERT_TRUE(cwd.MoveTo("/"));
  std::string bytes;
  // The path was made absolute when the file was created, so it is still found after the working
  // folder moved to "/".
  EXPECT_TRUE(ReadRegularFileNoFollow(path, bytes));
  EXPECT_EQ(bytes, "abc");
}

TEST(PlatformTest, NoFollowReadsAcceptOnlyRegularFilesThemselves) {
  test::TempFolderScope tmp;
  const std::string cFile = tmp.Path() + "/file";
  ASSERT_TRUE(WriteFile(cFile, "content"));
  std::filesystem::create_symlink(cFile, tmp.Path() + "/link");
  ASSERT_EQ(::mkfifo((tmp.Path() + "/fifo").c_str(), 0600), 0);
  ASSERT_TRUE(MakeDirectory(tmp.Path() + "/dir"));
  struct Case {
    const char* name;
    bool followed;  // what the following read and FileExists say
    bool own;       // what the no-follow read and RegularFileNoFollow say
  };
  const Case cases[] = {
      {"file", true, true},   {"link", true, false},    {"fifo", false, false},
      {"dir", false, false},  {"missing", false, false},
  };
  for (const Case& c : cases) {
    const std::string path = tmp.Path() + "/" + c.name;
    // The buffer starts non-empty to show that a failed no-follow read empties it; for "link", the
    // following read has just filled it with "content" and the no-follow read must clear it again.
    std::string bytes = "left over";
    EXPECT_EQ(ReadRegularFile(path, bytes), c.followed) << c.name;
    EXPECT_EQ(FileExists(path), c.followed) << c.name;
    EXPECT_EQ(ReadRegularFileNoFollow(path, bytes), c.own) << c.name;
    EXPECT_EQ(bytes, c.own ? "content" : "") << c.name;
    EXPECT_EQ(RegularFileNoFollow(path), c.own) << c.name;
  }
}

TEST(PlatformTest, ExecutableFolderHoldsTheTestProgram) {
  std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(DirectoryExists(folder));
}

TEST(PlatformTest, FixedClockDrivesDateAndMillis) {
  // A day the real clock never shows, so the last check holds on any day.
  Timestamp t{Date::FromYMD(1, 1, 1).julian, 42 * 1000};
  FixLocalNow(t);
  EXPECT_EQ(LocalNow(), t);
  std::int64_t m0 = MonotonicMillis();
  FixLocalNow(Timestamp{t.julian, t.millis + 500});
  // MonotonicMillis follows the fixed clock, so moving the fixed time 500 ms on advances it by
  // exactly 500.
  EXPECT_EQ(MonotonicMillis() - m0, 500);
  UnfixLocalNow();
  EXPECT_NE(LocalNow().julian, t.julian);
}

}  // namespace
}  // namespace zr
