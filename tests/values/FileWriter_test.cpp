/*
 * Uses one temporary file to check FileWriter's writes, a reopen, OpenNew and a failed open. Open
 * and OpenNew, Write and Close return booleans, and Write and Close fail once the writer is closed
 * or was never opened.
 */
#include "engine/values/FileWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/values/Platform.h"

namespace zr {
namespace {

TEST(FileWriterTest, WritesEverythingAndKeepsTempFilesPrivate) {
  const std::string path = CreateTempFile("zr_writer_");
  ASSERT_FALSE(path.empty());
  std::string expected;
  {
    FileWriter w;
    ASSERT_TRUE(w.Open(path));
    EXPECT_FALSE(w.Open(path));  // one file at a time
    for (int i = 0; i < 20000; ++i) {
      std::string row = "row;" + std::to_string(i) + "\r\n";
      ASSERT_TRUE(w.Write(row));
      expected += row;
    }
    const std::string big(200000, 'x');  // larger than the buffer
    ASSERT_TRUE(w.Write(big));
    expected += big;
    EXPECT_TRUE(w.Close());
    EXPECT_FALSE(w.Close());
    EXPECT_FALSE(w.Write("late"));
  }
  EXPECT_EQ(ReadFile(path), expected);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The temporary file grants read and write to its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  {
    FileWriter w;  // the destructor closes and flushes
    ASSERT_TRUE(w.Open(path));
    w.Write("short");
  }
  // Open truncates: the 20000 earlier rows are gone, and the write made without Close reached the
  // disk.
  EXPECT_EQ(ReadFile(path), "short");

  // OpenNew creates and never opens what exists.
  {
    FileWriter w;
    EXPECT_FALSE(w.OpenNew(path));
    EXPECT_EQ(ReadFile(path), "short");
    ASSERT_TRUE(DeleteFile(path));
    ASSERT_TRUE(w.OpenNew(path));
    EXPECT_TRUE(w.Write("new"));
    EXPECT_TRUE(w.Close());
  }
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_TRUE(DeleteFile(path));

  FileWriter bad;
  // Open fails when the folder does not exist, and the writer then refuses Write and Close.
  EXPECT_FALSE(bad.Open(TempFolder() + "no_such_dir_zr/x.csv"));
  EXPECT_FALSE(bad.Write("x"));
  EXPECT_FALSE(bad.Close());
}

}  // namespace
}  // namespace zr
