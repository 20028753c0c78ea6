// Downloads: the name a suggested name is saved under, the file reserved for it in the
// Downloads folder, and what the user is told at each end.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "kit/fake_platform.h"
#include "kit/temp_dir.h"
#include "services/download_folder.h"
#include "services/download_names.h"
#include "services/download_service.h"

namespace dovra {
namespace {

namespace fs = std::filesystem;

// Table of suggested names and the names they are saved under. When nothing usable is left, the
// result is "download": "folder/" has an empty last component, and "..." loses all its dots.
// Leading dots and spaces go together, so " . .hidden" becomes "hidden".
TEST(DownloadNames, SuggestedNamesBecomeVisibleNamesInsideTheFolder) {
  struct Case {
    std::string suggested;
    std::string saved;
  };
  // Replacement is one underscore per character, or per byte where the bytes are not valid UTF-8:
  // U+202E takes three bytes and gives one "_", while "\xff\xfe" gives two. The name with a NUL is
  // built with its length, 12, because a plain literal would end at "nul".
  const std::vector<Case> cases = {
      {"report.txt", "report.txt"},
      {"Quarterly report (final).pdf", "Quarterly report (final).pdf"},
      {"résumé – 2024.docx", "résumé – 2024.docx"},
      {"archive.tar.gz", "archive.tar.gz"},
      // Paths: only the last component is kept, whatever the separator.
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\Windows\\evil.exe", "evil.exe"},
      {"folder/", "download"},
      // Nothing hidden, nothing that names the folder or its parent.
      {".", "download"},
      {"..", "download"},
      {"...", "download"},
      {".profile", "profile"},
      {" . .hidden", "hidden"},
      {"   ", "download"},
      {"  padded.txt  ", "padded.txt"},
      {"", "download"},
      // Control characters, invalid UTF-8 and marks that disguise the name.
      {"line\nbreak.txt", "line_break.txt"},
      {std::string("nul\0byte.txt", 12), "nul_byte.txt"},
      {"tab\there\x7f.txt", "tab_here_.txt"},
      {"bad\xff\xfe.txt", "bad__.txt"},
      {"invoice\u202Etxt.exe", "invoice_txt.exe"},
      {"zero\u200Bwidth.txt", "zero_width.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeDownloadName(c.suggested), c.saved) << c.suggested;
}

// The stem is 150 two-byte characters, so with ".pdf" the name has 304 bytes. The limit counts
// bytes, and a cut inside an "é" would leave half a character before the extension, which the
// ends_with check catches.
TEST(DownloadNames, ALongNameIsShortenedOnACharacterKeepingItsExtension) {
  std::string stem;
  for (int i = 0; i < 150; ++i) stem += "é";  // two bytes each
  auto name = safeDownloadName(stem + ".pdf");
  EXPECT_LE(name.size(), kLongestDownloadName);
  EXPECT_TRUE(name.ends_with("é.pdf")) << name;
  auto noExtension = safeDownloadName(std::string(300, 'a'));
  // One-byte characters can fill the limit exactly, so nothing more than needed is cut.
  EXPECT_EQ(noExtension, std::string(kLongestDownloadName, 'a'));
}

TEST(DownloadNames, NumberedNamesGoBeforeTheExtension) {
  EXPECT_EQ(numberedName("report.txt", 0), "report.txt");
  EXPECT_EQ(numberedName("report.txt", 1), "report (1).txt");
  EXPECT_EQ(numberedName("report.txt", 12), "report (12).txt");
  EXPECT_EQ(numberedName("README", 2), "README (2)");
  EXPECT_EQ(numberedName("archive.tar.gz", 1), "archive.tar (1).gz");
}

class DownloadFolder : public ::testing::Test {
 protected:
  test::TempDir dir;
  // The path is only composed here; the folder does not exist until a test or reserveDownloadFile
  // makes it.
  std::string folder() const { return (dir.path() / "Downloads").string(); }
};

TEST_F(DownloadFolder, TheFolderIsMadeAndAnExistingFileIsNeverTaken) {
  auto first = reserveDownloadFile(folder(), "report.txt");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, folder() + "/report.txt");
  std::ofstream(*first) << "first";
  // Takes the next numbered name too, so the second reservation has to pass over both "report.txt"
  // and "report (1).txt" and settle on number 2.
  dir.write("Downloads/report (1).txt", "someone else's");

  auto second = reserveDownloadFile(folder(), "report.txt");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, folder() + "/report (2).txt");
  EXPECT_EQ(test::readFile(*first), "first");
  EXPECT_EQ(test::readFile(folder() + "/report (1).txt"), "someone else's");
  // Reserving creates the file, empty, which is what keeps the name from being given out again.
  EXPECT_EQ(fs::file_size(*second), 0u);
}

TEST_F(DownloadFolder, TheReservedFileIsNotExecutable) {
  auto path = reserveDownloadFile(folder(), "tool.sh");
  ASSERT_TRUE(path) << path.error();
  struct stat info {};
  ASSERT_EQ(::stat(path->c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH), 0u);
}

// The link's target does not exist, so a check that follows links would call the name free, and
// creating the file through it would make outside.txt. The link must count as a taken name.
TEST_F(DownloadFolder, ADanglingLinkUnderTheNameIsNotFollowed) {
  fs::create_directories(folder());
  auto outside = dir.path() / "outside.txt";
  fs::create_symlink(outside, folder() + "/report.txt");
  auto path = reserveDownloadFile(folder(), "report.txt");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, folder() + "/report (1).txt");
  EXPECT_FALSE(fs::exists(outside));
}

// The folder does not exist yet, so the threads compete to make it as well as to claim names. Each
// thread writes only its own element of the vector, which therefore needs no lock.
TEST_F(DownloadFolder, DownloadsOfOneNameAtOnceGetAFileEach) {
  constexpr int kAtOnce = 8;
  std::vector<std::string> paths(kAtOnce);
  std::vector<std::thread> threads;
  for (int i = 0; i < kAtOnce; ++i)
    threads.emplace_back([&, i] { paths[i] = reserveDownloadFile(folder(), "same.bin").value(); });
  for (auto& thread : threads) thread.join();
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
  // Eight entries for eight reservations: no attempt leaves an extra file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), kAtOnce);
}

TEST_F(DownloadFolder, AFolderThatCannotBeMadeIsAnError) {
  // A regular file stands where a parent directory is needed, so the folder cannot be created
  // below it.
  dir.write("file", "not a folder");
  auto underFile = reserveDownloadFile((dir.path() / "file" / "Downloads").string(), "a.txt");
  ASSERT_FALSE(underFile);
  EXPECT_NE(underFile.error().find("cannot make the folder"), std::string::npos)
      << underFile.error();
  EXPECT_FALSE(reserveDownloadFile("relative/Downloads", "a.txt"));
}

class DownloadEnds : public DownloadFolder {
 protected:
  // Declared before the handler because members are initialised in order and the handler is built
  // with it.
  test::FakePlatform fake;
  platform::DownloadHandler handler =
      makeDownloadHandler(fake, [this]() -> Result<std::string> { return folder(); });
};

TEST_F(DownloadEnds, AFinishedDownloadIsNamedAndAClickShowsItsFile) {
  // The handler cleans the suggested name itself: "../report.txt" is reserved, and later
  // announced, as "report.txt".
  auto path = handler.reserve("../report.txt");
  ASSERT_TRUE(path) << path.error();
  handler.finished(*path);
  ASSERT_EQ(fake.notifications.size(), 1u);
  const auto& notice = fake.notifications[0];
  EXPECT_EQ(notice.title, "Download finished");
  EXPECT_EQ(notice.body, "report.txt");
  // Finishing alone reveals nothing; the file is shown only once the notice is clicked.
  EXPECT_TRUE(fake.revealedPaths.empty());
  ASSERT_TRUE(notice.onClicked);
  notice.onClicked();
  EXPECT_EQ(fake.revealedPaths, (std::vector<std::vector<std::string>>{{*path}}));
}

TEST_F(DownloadEnds, AFailedDownloadLeavesNoFileAndSaysSo) {
  auto path = handler.reserve("report.txt");
  ASSERT_TRUE(path) << path.error();
  std::ofstream(*path) << "half of it";
  handler.failed(*path, "Connection terminated unexpectedly");
  EXPECT_FALSE(fs::exists(*path));
  ASSERT_EQ(fake.notifications.size(), 1u);
  EXPECT_EQ(fake.notifications[0].title, "Download failed");
  EXPECT_EQ(fake.notifications[0].body,
            "report.txt could not be downloaded: Connection terminated unexpectedly");
  // The partial file has been removed, so a click would have nothing to show.
  EXPECT_FALSE(fake.notifications[0].onClicked);
}

// A regular file occupies the folder's own path. The refused reservation raises the notice itself,
// without a call to failed, and exactly one notice is expected.
TEST_F(DownloadEnds, ADownloadWithNowhereToGoIsRefusedAndSaysSo) {
  dir.write("Downloads", "a file where the folder should be");
  auto path = handler.reserve("report.txt");
  ASSERT_FALSE(path);
  ASSERT_EQ(fake.notifications.size(), 1u);
  EXPECT_EQ(fake.notifications[0].title, "Download failed");
  EXPECT_TRUE(fake.notifications[0].body.starts_with("report.txt could not be downloaded: "))
      << fake.notifications[0].body;
}

TEST(DownloadNotices, TextsForEachEnd) {
  EXPECT_EQ(downloadFinishedNotice("/home/me/Downloads/a (1).txt").body, "a (1).txt");
  // With no name the text falls back to a general sentence, and with no reason the colon is left
  // out too.
  EXPECT_EQ(downloadFailedNotice("", "").body, "A download could not be completed");
  EXPECT_EQ(downloadFailedNotice("a.txt", "").body, "a.txt could not be downloaded");
}

}  // namespace
}  // namespace dovra
