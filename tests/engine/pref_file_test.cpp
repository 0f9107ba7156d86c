// The preference file: what a save puts on disk, what survives a killed process, and what a
// damaged file still gives back.
#include "engine/pref_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace hush {
namespace {

namespace fs = std::filesystem;

// Gives a test its own new folder and the name of a preference file in it. SetUp does not create
// that file, so a store opened on the path starts with nothing on disk unless the test puts
// something there first.
class PrefFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in the buffer it is given, so it needs a writable string, and dir
    // can be set only after the call.
    std::string tmpl = (fs::temp_directory_path() / "hush-pref-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    path = (dir / "prefs.txt").string();
  }
  void TearDown() override {
    // With an error code remove_all reports a failed removal there instead of throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Replaces whatever the file held. Binary mode keeps \r\n and NUL bytes as given, and the stream
  // closes on return, so a store opened next sees the whole text.
  void writeFile(std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  std::string readFile() {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Lists bare names, folders included, without going into them. The iterator's order is
  // unspecified, so a caller that expects more than one name should compare the count and not the
  // list.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }

  fs::path dir;
  std::string path;
};

TEST_F(PrefFileTest, SavedValuesSurviveANewStoreAndAnyKeyRoundTrips) {
  // Most of these keys clash with the file's own syntax: the = separator, the # of a comment, the
  // line end, the escaping backslash, an empty name. The two built with a length need it:
  // "nul\0byte" taken as a C string would stop after "nul".
  const std::vector<std::pair<std::string, int32_t>> entries = {
      {"level", 4},
      {"level2lock", 1},
      {"Level1CutScene", 0},
      {"with spaces  and tabs\t", INT32_MAX},
      {"a=b=c", INT32_MIN},
      {"=", -1},
      {"", 7},
      {"line\nbreak\r\n", 8},
      {"back\\slash \\x41", 9},
      {"#not a comment", 10},
      {"ключ 鍵 🔑", 11},
      {std::string("nul\0byte", 8), 12},
      {std::string("\x7f\x01\xff\xfe", 4), 13},  // not even UTF-8
  };
  {
    // The first store is gone before the second opens, so the values checked below can have come
    // only from the file.
    FilePrefs prefs(path);
    for (auto& [key, value] : entries) prefs.setInt(key, value);
    ASSERT_TRUE(prefs.save()) << prefs.saveError();
  }
  FilePrefs again(path);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(again.loadProblems().empty()) << again.loadProblems().front();
  for (auto& [key, value] : entries) {
    EXPECT_TRUE(again.hasKey(key)) << key;
    // -99 is none of the stored values, so a lost key cannot pass by returning the default.
    EXPECT_EQ(again.getInt(key, -99), value) << key;
  }
  EXPECT_FALSE(again.hasKey("level3lock"));
  EXPECT_EQ(again.getInt("level3lock", 42), 42);
  // The keys are distinct on disk: one line each, after the header.
  std::string text = readFile();
  // 13 entries and the header make 14 line ends. A key that put its own line break on disk
  // unescaped would raise the count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(entries.size()) + 1);
}

TEST_F(PrefFileTest, WritesReachTheDiskOnlyWithASaveAndLeaveNoTemporaryFiles) {
  FilePrefs prefs(path);
  prefs.setInt("level", 3);
  EXPECT_FALSE(fs::exists(path));
  ASSERT_TRUE(prefs.save());
  prefs.setInt("level", 5);
  prefs.setInt("Level1CutScene", 1);
  EXPECT_EQ(prefs.getInt("level"), 5);  // memory has it at once

  // A second store reads the file while the first still holds unsaved changes, so it shows what is
  // on disk: level is 3 here and 5 in memory.
  FilePrefs disk(path);
  EXPECT_EQ(disk.getInt("level"), 3);
  EXPECT_FALSE(disk.hasKey("Level1CutScene"));

  // The second of these saves has no new values to write, and must still succeed and leave the
  // folder with one file.
  ASSERT_TRUE(prefs.save());
  ASSERT_TRUE(prefs.save());
  EXPECT_EQ(files(), std::vector<std::string>{"prefs.txt"});
  EXPECT_EQ(FilePrefs(path).getInt("level"), 5);
}

// A store that does not wait for the disk (a replay's throwaway folder) still replaces its file
// whole, by the same rename, and leaves nothing beside it.
TEST_F(PrefFileTest, ASaveThatDoesNotWaitForTheDiskStillReplacesTheFileWhole) {
  FilePrefs prefs(path);
  prefs.setDurable(false);
  prefs.setInt("level", 3);
  ASSERT_TRUE(prefs.save()) << prefs.saveError();
  // The first save creates the file; this one has an existing file to replace.
  prefs.setInt("level", 6);
  ASSERT_TRUE(prefs.save()) << prefs.saveError();
  EXPECT_EQ(files(), std::vector<std::string>{"prefs.txt"});
  EXPECT_EQ(FilePrefs(path).getInt("level"), 6);
}

TEST_F(PrefFileTest, AFailedSaveReportsAndKeepsTheValuesInMemory) {
  Log log;
  // The folder is missing, so the save has nowhere to write. The single error counted below also
  // shows that opening a store on an absent file logs none.
  FilePrefs prefs((dir / "missing" / "prefs.txt").string(), &log);
  prefs.setInt("level", 6);
  EXPECT_FALSE(prefs.save());
  EXPECT_FALSE(prefs.saveError().empty());
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("not saved"), std::string::npos) << log.errors()[0];
  EXPECT_EQ(prefs.getInt("level"), 6);

  // Nothing is set again before the retry: the failed save must have left the value waiting to be
  // written, and a save that works clears the old error.
  fs::create_directory(dir / "missing");
  EXPECT_TRUE(prefs.save());
  EXPECT_TRUE(prefs.saveError().empty());
  EXPECT_EQ(FilePrefs((dir / "missing" / "prefs.txt").string()).getInt("level"), 6);
}

// The app killed while the result screen is up: what was saved is there, what was only written
// is not.
TEST_F(PrefFileTest, AProcessKilledRightAfterASaveKeepsEverythingSaved) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit or a signal, so it never runs the rest of the test or the
  // parent's exit handlers.
  if (child == 0) {
    FilePrefs prefs(path);
    prefs.setInt("level", 1);
    prefs.setInt("level2lock", 1);
    bool saved = prefs.save();
    prefs.setInt("Level1CutScene", 1);  // written without a save
    if (!saved) _exit(3);
    // SIGKILL cannot be caught, so no destructor gets a chance to write the last value. The exit
    // codes 3 and 4 would fail the parent's check for a death by signal.
    raise(SIGKILL);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

  FilePrefs after(path);
  EXPECT_TRUE(after.loadProblems().empty());
  EXPECT_EQ(after.getInt("level2lock"), 1);
  EXPECT_EQ(after.getInt("level"), 1);
  EXPECT_FALSE(after.hasKey("Level1CutScene"));
}

// A process killed at any moment of a save leaves the previous save or the new one, whole.
TEST_F(PrefFileTest, AProcessKilledInTheMiddleOfSavesLeavesOneWholeSave) {
  // A round writes the same number to all 200 keys, so a file mixed from two saves would show as
  // keys that disagree.
  constexpr int kKeys = 200;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With this copy of the read end closed, the child's write fails once the parent is gone, and
    // the child does not loop on for good.
    close(pipeFds[0]);
    FilePrefs prefs(path);
    for (int32_t round = 1;; ++round) {
      for (int k = 0; k < kKeys; ++k) prefs.setInt("key" + std::to_string(k), round);
      if (!prefs.save()) _exit(3);
      // The round is sent after its save has returned, so a number the parent reads stands for a
      // finished save.
      if (write(pipeFds[1], &round, sizeof round) != sizeof round) _exit(4);
    }
  }
  // Unless the parent closes its own write end, a child that died early would leave the read below
  // waiting forever; closed, the read returns 0 and the assertion fails.
  close(pipeFds[1]);
  int32_t acknowledged = 0;
  while (acknowledged < 25) ASSERT_EQ(read(pipeFds[0], &acknowledged, sizeof acknowledged), 4);
  kill(child, SIGKILL);
  int status = 0;
  // Waiting for the child to end makes sure that nothing is still writing when the file is read.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(pipeFds[0]);

  FilePrefs after(path);
  EXPECT_TRUE(after.loadProblems().empty()) << after.loadProblems().front();
  int32_t round = after.getInt("key0", -1);
  // The child goes on saving between the last number read and the kill: with 25 acknowledged, the
  // file may hold round 25 or a later one, but not an earlier one.
  EXPECT_GE(round, acknowledged);
  for (int k = 0; k < kKeys; ++k) ASSERT_EQ(after.getInt("key" + std::to_string(k), -1), round) << "key" << k;
}

// A file cut short anywhere gives back the entries whose lines are whole, each with its own value:
// never a value missing its last digits.
TEST_F(PrefFileTest, AFileCutShortAnywhereLoadsItsWholeLinesOnly) {
  PrefMap full{{"level", 12}, {"level2lock", 1}, {"with space", -345}, {"Level1CutScene", 1}};
  const std::string text = FilePrefs::format(full);
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    std::vector<std::string> problems;
    PrefMap got = FilePrefs::parse(text.substr(0, cut), "prefs", &problems);
    // The first line end belongs to the header, so a cut with three line ends before it must give
    // two entries.
    size_t wholeLines = std::count(text.begin(), text.begin() + cut, '\n');
    EXPECT_EQ(got.size(), wholeLines == 0 ? 0 : wholeLines - 1) << "cut at " << cut;
    for (auto& [key, value] : got) EXPECT_EQ(value, full.at(key)) << key << ", cut at " << cut;
    // A last line without its line end is dropped and reported even when it looks complete:
    // "level=12" cut just before the break could as well be the start of "level=123". A cut right
    // after a break loses lines without a trace, so no problem is expected.
    bool midLine = cut > 0 && text[cut - 1] != '\n';
    EXPECT_EQ(problems.size(), midLine ? 1u : 0u) << "cut at " << cut;
  }
}

TEST_F(PrefFileTest, BadLinesAreSkippedAndReportedAndTheRestLoads) {
  struct Case {
    const char* name;
    std::string text;
    PrefMap expected;
    size_t problems;
  };
  // Worth noting among the limits: 2147483648 is one past INT32_MAX and is refused, while
  // -2147483648 is INT32_MIN and loads. A leading space or plus sign makes a value bad, and \x41
  // is read as "A". In the binary case the third line, a NUL byte as key with the value 9, is
  // valid, and the unfinished last line is the third problem.
  const std::vector<Case> cases = {
      {"empty file", "", {}, 0},
      {"comments and blank lines", "# note\n\n#x=1\nlevel=2\n", {{"level", 2}}, 0},
      {"written elsewhere with CRLF", "level=2\r\nlevel2lock=1\r\n", {{"level", 2}, {"level2lock", 1}}, 0},
      {"no equals sign", "garbage\nlevel=3\n", {{"level", 3}}, 1},
      {"value not a number", "a=\nb=12abc\nc= 4\nd=+4\nlevel=3\n", {{"level", 3}}, 4},
      {"value out of range", "a=2147483648\nb=-2147483649\nc=-2147483648\n", {{"c", INT32_MIN}}, 2},
      {"bad escapes", "\\q=1\n\\x4=2\n\\x4g=3\nend\\=4\n\\x41=5\n", {{"A", 5}}, 4},
      {"later line wins", "level=2\nlevel=7\n", {{"level", 7}}, 0},
      {"binary junk",
       std::string("\0\xff\x01\n\xfe=\x80\n\0=9\n\xff\xff", 14),
       {{std::string("\0", 1), 9}},
       3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(c.text);
    Log log;
    FilePrefs prefs(path, &log);
    EXPECT_EQ(prefs.loadProblems().size(), c.problems);
    EXPECT_EQ(log.errors().size(), c.problems);
    // This loop finds missing or wrong values; an extra key shows up in the comparison of the
    // whole map after the save.
    for (auto& [key, value] : c.expected) EXPECT_EQ(prefs.getInt(key, -99), value) << key;
    // Whatever it read, the store saves and reloads to exactly that.
    ASSERT_TRUE(prefs.save());
    FilePrefs again(path);
    EXPECT_TRUE(again.loadProblems().empty());
    EXPECT_EQ(FilePrefs::parse(readFile(), "x", nullptr), c.expected);
  }
}

TEST_F(PrefFileTest, LoadProblemsReachALogAttachedLaterOnce) {
  writeFile("level=4\nbroken\n");
  FilePrefs prefs(path);
  ASSERT_EQ(prefs.loadProblems().size(), 1u);
  EXPECT_NE(prefs.loadProblems()[0].find("line 2"), std::string::npos) << prefs.loadProblems()[0];
  Log log;
  // The store was built without a log and has kept its problem until now. Attaching the same log
  // again must not repeat it.
  prefs.setLog(&log);
  prefs.setLog(&log);
  EXPECT_EQ(log.errors().size(), 1u);
  EXPECT_EQ(prefs.getInt("level"), 4);
}

// A save keeps what the player set up: a link stays a link and its target gets the new text, and
// the file keeps its mode (the temporary file it is written through starts as 0600).
TEST_F(PrefFileTest, ASaveWritesALinksTargetAndKeepsTheFilesMode) {
  fs::create_directories(dir / "elsewhere");
  const fs::path real = dir / "elsewhere" / "store.txt";
  // The unnamed stream closes at the end of the statement, so the text is written before the mode
  // is set and the store opens the file.
  std::ofstream(real) << "level=3\n";
  fs::permissions(real, fs::perms(0640));
  // A relative link target is resolved from the link's own folder, which is dir.
  fs::create_symlink("elsewhere/store.txt", path);
  FilePrefs prefs(path);
  EXPECT_EQ(prefs.getInt("level"), 3);
  prefs.setInt("level", 5);
  ASSERT_TRUE(prefs.save()) << prefs.saveError();
  // symlink_status looks at the link itself; status would follow it and report a regular file.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
  EXPECT_EQ(FilePrefs::parse(readFile(), "x", nullptr), (PrefMap{{"level", 5}}));
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0640));

  // Removes the link and not its target. Left in place, it would send the next writeFile through
  // to the old file.
  fs::remove(path);
  writeFile("level=1\n");
  fs::permissions(path, fs::perms(0644));
  FilePrefs plain(path);
  plain.setInt("level", 2);
  ASSERT_TRUE(plain.save()) << plain.saveError();
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0644));
}

TEST_F(PrefFileTest, AFileThatCouldNotBeReadIsMovedAsideNeverOverwritten) {
  struct Case {
    const char* name;
    // ASSERT macros return from the function they stand in, so a failed one leaves just this void
    // lambda, and the test goes on.
    std::function<void()> make;
    const char* says;
  };
  std::vector<Case> cases = {
      {"a directory", [&] { fs::create_directories(fs::path(path) / "inside"); }, "Is a directory"},
      // Once held the game at its start for good, waiting for a writer.
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
      {"beyond the size limit",
       [&] {
         writeFile("level=9\n");
         // Growing the file fills it with zeros to 65 MiB, one past the limit, without the test
         // writing that much text.
         fs::resize_file(path, uintmax_t{65} << 20);
       },
       "larger than 64 MiB"},
  };
  if (::geteuid() != 0)  // root reads anything
    cases.push_back({"no read permission",
                     [&] {
                       writeFile("level=9\n");
                       fs::permissions(path, fs::perms::none);
                     },
                     "Permission denied"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    auto before = fs::status(path).type();
    // A directory or FIFO has no dependable size, so 0 here means that there is no size to compare
    // later.
    uintmax_t size = fs::is_regular_file(path) ? fs::file_size(path) : 0;
    Log log;
    std::vector<std::string> lines;
    // The message about the kept file is not among the errors, so a sink collects the lines,
    // copying each view into a string of its own.
    log.addSink([&](std::string_view l) { lines.emplace_back(l); });
    FilePrefs prefs(path, &log);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(c.says), std::string::npos) << log.errors()[0];
    prefs.setInt("level2lock", 1);
    ASSERT_TRUE(prefs.save()) << prefs.saveError();
    // What could not be read is all there, under a name of its own; the new file has the new value.
    ASSERT_EQ(prefs.keptAside(), path + ".unreadable");
    EXPECT_EQ(fs::status(prefs.keptAside()).type(), before);
    if (size) {
      EXPECT_EQ(fs::file_size(prefs.keptAside()), size);
    }
    std::string keptLine = "could not be read: kept as " + path + ".unreadable";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(keptLine) != std::string::npos; }));
    EXPECT_EQ(FilePrefs::parse(readFile(), "x", nullptr), (PrefMap{{"level2lock", 1}}));
    // A second save with a changed value must not move the store's own new file aside as well.
    prefs.setInt("level", 2);
    ASSERT_TRUE(prefs.save());
    EXPECT_EQ(files().size(), 2u) << "one backup, once";
    fs::permissions(prefs.keptAside(), fs::perms::owner_all);
    // Both names must be free for the next case: a leftover backup would push the next one to a
    // numbered name, and mkfifo fails on a path that exists.
    fs::remove_all(prefs.keptAside());
    fs::remove_all(path);
  }
}

TEST_F(PrefFileTest, ADamagedFileIsKeptOnceBeforeTheFirstSaveDropsItsBadLines) {
  const std::string damaged = "# hush preferences 1\nlevel=3\nlevel2lock=one\nbroken\n";
  writeFile(damaged);
  // Takes the first backup name, so the store has to move on to ".damaged-1" and leave the earlier
  // backup alone.
  std::ofstream(path + ".damaged") << "an earlier backup";
  FilePrefs prefs(path);
  EXPECT_EQ(prefs.getInt("level"), 3);
  ASSERT_TRUE(prefs.save());
  ASSERT_EQ(prefs.keptAside(), path + ".damaged-1");
  std::ifstream kept(prefs.keptAside(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), damaged);
  EXPECT_EQ(FilePrefs::parse(readFile(), "x", nullptr), (PrefMap{{"level", 3}}));
  ASSERT_TRUE(prefs.save());
  EXPECT_EQ(files().size(), 3u) << "the file, the earlier backup and this one";
  // A whole file makes no backup at all.
  FilePrefs again(path);
  // The first store's save has already dropped the two bad lines, so this one loads without
  // problems and has nothing to keep.
  ASSERT_TRUE(again.save());
  EXPECT_TRUE(again.keptAside().empty());
  EXPECT_EQ(files().size(), 3u);
}

// The game tells the player where a file it could not read went: asked, the store keeps it aside
// at once (the game may not save for a long while), tells once, and a later run has nothing to tell.
TEST_F(PrefFileTest, WhereAFileNotReadWholeWasKeptIsToldOnce) {
  struct Case {
    const char* name;
    std::function<void()> make;
    bool saveFirst;
    // The expected path, unread and kept. Unread is true when nothing could be loaded and false
    // when just some lines were skipped; kept is false when no backup could be made, and the path
    // is then the original one. An empty value means there is nothing to tell.
    KeptProgress told;
  } cases[] = {
      {"a directory at the name",
       [&] { fs::create_directories(path); },
       false,
       {path + ".unreadable", true, true}},
      {"kept by an earlier save",
       [&] { fs::create_directories(path); },
       true,
       {path + ".unreadable", true, true}},
      {"lines skipped", [&] { writeFile("level=3\nbroken\n"); }, false, {path + ".damaged", false, true}},
      {"no name left to keep it under",
       [&] {
         fs::create_directories(path);
         // n = 0 takes ".unreadable" and 1 to 99 take "-1" to "-99", which uses up the hundred
         // names the store may try.
         for (int n = 0; n < 100; ++n)
           fs::create_directories(path + ".unreadable" + (n ? "-" + std::to_string(n) : ""));
       },
       false,
       {path, true, false}},
      {"read whole", [&] { writeFile("level=3\n"); }, false, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    {
      FilePrefs prefs(path);
      if (c.saveFirst) ASSERT_TRUE(prefs.save());
      KeptProgress told = prefs.tellKeptProgress();
      EXPECT_EQ(told.path, c.told.path);
      EXPECT_EQ(told.unread, c.told.unread);
      EXPECT_EQ(told.kept, c.told.kept);
      if (told && told.kept) EXPECT_TRUE(fs::exists(told.path));
      // With saveFirst the save has already put a new file at the path, so its absence can be
      // checked only in the other case.
      if (told && told.kept && told.unread && !c.saveFirst)
        EXPECT_FALSE(fs::exists(path)) << "moved aside before any save";
      EXPECT_FALSE(prefs.tellKeptProgress()) << "told once";
      if (told.kept) {
        ASSERT_TRUE(prefs.save());
      }
    }
    if (c.told.kept) {
      EXPECT_FALSE(FilePrefs(path).tellKeptProgress()) << "a later run has nothing to tell";
    }
    // files() has finished its listing before the first removal, so deleting does not disturb a
    // running directory iterator.
    for (auto& name : files()) fs::remove_all(dir / name);
  }
}

TEST_F(PrefFileTest, MillionsOfBadLinesGiveTheFirstFewAndACount) {
  // The valid line comes after a million bad ones, so it loads only if parsing goes on after the
  // listing of problems has stopped.
  std::string text;
  for (int i = 0; i < 1'000'000; ++i) text += "bad\n";
  writeFile(text + "level=5\n");
  Log log;
  FilePrefs prefs(path, &log);
  EXPECT_EQ(prefs.getInt("level"), 5);
  ASSERT_EQ(prefs.loadProblems().size(), 6u);
  EXPECT_NE(prefs.loadProblems()[4].find("line 5 skipped"), std::string::npos);
  EXPECT_NE(prefs.loadProblems()[5].find("1000000 lines skipped in all, the first 5 listed"),
            std::string::npos)
      << prefs.loadProblems()[5];
  EXPECT_EQ(log.errors().size(), 6u);
}

TEST(MemoryPrefsTest, SaveTakesASnapshotAndAFailingSaveKeepsTheOldOne) {
  MemoryPrefs prefs;
  prefs.setInt("level", 2);
  EXPECT_FALSE(prefs.saved("level"));
  EXPECT_TRUE(prefs.save());
  prefs.setInt("level", 3);
  // The saved value stays at 2 while memory holds 3, so later writes do not reach into the
  // snapshot.
  EXPECT_EQ(prefs.saved("level"), 2);
  prefs.failSaves = true;
  EXPECT_FALSE(prefs.save());
  EXPECT_EQ(prefs.saved("level"), 2);
  EXPECT_EQ(prefs.getInt("level"), 3);
  // The count includes the failed attempt: one save that worked and one that did not make 2.
  EXPECT_EQ(prefs.saveCount(), 2);
}

}  // namespace
}  // namespace hush
