/*
 * Tests that TIxIniFile parses and writes ini text and saves it to disk. Saving must keep unknown
 * sections, order and comments, and a failed save must leave the old file whole. Names ignore
 * letter case, and integers, booleans and floats follow fixed rules. Text that a save would lose,
 * or values with line breaks, are refused. The fixture gives each test a fresh folder named by
 * process id and test name, and removes it afterwards.
 */
#include "base/IxIniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "base/IxError.h"
#include "support/SmallDisk.h"

namespace ix {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::SmallDisk;

class IniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and separate tests from sharing a folder.
    // remove_all clears anything a crashed earlier run left behind.
    dir_ = fs::temp_directory_path() / ("sentrova-ini-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // One test makes the folder read-only, so owner rights come back first or remove_all could
    // fail. The error_code form keeps this from throwing if the folder is already gone.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::string& text) {
    // Binary mode keeps "\n" untranslated. The temporary stream is flushed and closed at the end
    // of the statement, before the path is returned.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(IniFile, RoundTripKeepsForeignSectionsKeysOrderAndComments) {
  const std::string original =
      "; written by hand\n"
      "[Zeta]\n"
      "; about b\n"
      "b=2\n"
      "a=1\n"
      "\n"
      "[Alpha]\n"
      "x=fünf\n";
  const std::string path = Write("s.ini", original);
  {
    TIxIniFile ini(path);
    ini.WriteInteger("Zeta", "a", 7);
    ini.WriteString("Beta", "new", "v");
    // Editing the existing Zeta key and adding a Beta section must leave the hand-written comments
    // and the Alpha value's UTF-8 bytes as they were.
    ini.UpdateFile();
  }
  const std::string text = Read(path);
  EXPECT_NE(text.find("; written by hand"), std::string::npos);
  EXPECT_NE(text.find("; about b\nb=2"), std::string::npos);
  EXPECT_NE(text.find("a=7"), std::string::npos);
  EXPECT_NE(text.find("x=fünf"), std::string::npos);
  EXPECT_LT(text.find("[Zeta]"), text.find("[Alpha]"));
  EXPECT_LT(text.find("[Alpha]"), text.find("[Beta]"));
  // An updated key keeps its place after b instead of moving to the end, while the new section is
  // appended after Alpha.
  EXPECT_LT(text.find("b=2"), text.find("a=7"));
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");  // no byte-order mark
  TIxIniFile again(path);
  EXPECT_EQ(again.ReadSections(), (std::vector<std::string>{"Zeta", "Alpha", "Beta"}));
  EXPECT_EQ(again.ReadSection("Zeta"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(again.ReadString("Alpha", "x", ""), "fünf");
}

TEST_F(IniFile, NamesIgnoreLetterCase) {
  TIxIniFile ini;
  ini.LoadFromString("[DrawOption]\nINI_STR_FontSize=10\n");
  // A read in lower case finds the mixed-case names. The upper-case write at 367 updates that same
  // entry, so a single section remains.
  EXPECT_EQ(ini.ReadInteger("drawoption", "ini_str_fontsize", 0), 10);
  ini.WriteInteger("DRAWOPTION", "INI_STR_FONTSIZE", 11);
  EXPECT_EQ(ini.ReadSections().size(), 1u);
  EXPECT_EQ(ini.ReadInteger("DrawOption", "INI_STR_FontSize", 0), 11);
}

// Accepted forms are signed decimal and hex with "$" or "0x". Hex wraps to 32 bits, so $FFFFFFFF
// reads -1 and 0XFFC0C0C0 reads -4144960. Spaces around the number are trimmed. Overflow, trailing
// junk, empty text, bare prefixes, fractions and a doubled sign all yield the default, -99.
TEST_F(IniFile, IntegerSyntax) {
  struct {
    const char* text;
    int32_t value;
    // clang-format off
  } cases[] = {{"12", 12},           {"-4144960", -4144960}, {"$10", 16},         {"0x1f", 31},
               {"0XFFC0C0C0", -4144960}, {"$FFFFFFFF", -1},  {" 7 ", 7},          {"2147483647", 2147483647},
               {"2147483648", -99}, {"$100000000", -99},    {"12abc", -99},      {"", -99},
               {"0x", -99},         {"$", -99},             {"1.5", -99},        {"--1", -99},
               {"ten", -99}};
  // clang-format on
  TIxIniFile ini;
  for (auto c : cases) {
    // One key is overwritten each round, so each read sees only the current case's text.
    ini.WriteString("S", "k", c.text);
    EXPECT_EQ(ini.ReadInteger("S", "k", -99), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(ini.ReadInteger("S", "missing", 5), 5);
}

TEST_F(IniFile, BooleansAndFloats) {
  TIxIniFile ini;
  // Booleans are written as "1" and "0". On reading, any nonzero integer, "-1" included, counts as
  // true.
  ini.WriteBool("S", "t", true);
  ini.WriteBool("S", "f", false);
  ini.WriteString("S", "two", "2");
  ini.WriteString("S", "neg", "-1");
  ini.WriteString("S", "junk", "yes");
  EXPECT_EQ(ini.ReadString("S", "t", ""), "1");
  EXPECT_EQ(ini.ReadString("S", "f", ""), "0");
  EXPECT_TRUE(ini.ReadBool("S", "two", false));
  EXPECT_TRUE(ini.ReadBool("S", "neg", false));
  EXPECT_FALSE(ini.ReadBool("S", "f", true));
  EXPECT_TRUE(ini.ReadBool("S", "junk", true));
  // Each value must come back exactly equal after its trip through text.
  for (double v : {0.0, 12.0, 10.13, 0.1, -3.25, 1e-7, 123456.789}) {
    ini.WriteFloat("S", "d", v);
    EXPECT_EQ(ini.ReadFloat("S", "d", -1), v) << ini.ReadString("S", "d", "");
  }
  // A float argument is saved as "40.1", not as the longer decimal of its double widening, and
  // reads back as the same float.
  ini.WriteFloat("S", "f", 40.1f);
  EXPECT_EQ(ini.ReadString("S", "f", ""), "40.1");
  EXPECT_EQ(static_cast<float>(ini.ReadFloat("S", "f", 0)), 40.1f);
  ini.WriteString("S", "comma", "1,5");
  // A decimal comma is not a float, so the default 2.5 comes back.
  EXPECT_EQ(ini.ReadFloat("S", "comma", 2.5), 2.5);
}

TEST_F(IniFile, MissingFileIsEmptyAndSavingCreatesFoldersOnlyWhenAsked) {
  const fs::path path = dir_ / "a" / "b" / "x.ini";
  TIxIniFile ini(path.string());
  // A missing file loads as empty instead of raising.
  EXPECT_TRUE(ini.ReadSections().empty());
  ini.WriteString("S", "k", "v");
  // Without permission to create folders, the save fails and leaves neither a or b behind. With
  // it, the whole chain is created and holds exactly the one section.
  EXPECT_THROW(ini.UpdateFile(false), TIxFileError);
  EXPECT_FALSE(fs::exists(path.parent_path()));
  ini.UpdateFile(true);
  EXPECT_EQ(Read(path), "[S]\nk=v\n");
}

TEST_F(IniFile, FailedSaveKeepsTheOldFileAndNamesIt) {
  // Root ignores the folder's mode bits, so the failure could not be provoked.
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  const std::string path = Write("keep.ini", "[S]\nk=old\n");
  TIxIniFile ini(path);
  ini.WriteString("S", "k", "new");
  // The file itself stays writable. The expected error therefore shows that the save needs a new
  // entry in the folder rather than writing into the file in place.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  try {
    ini.UpdateFile();
    FAIL() << "save into a read-only folder succeeded";
  } catch (const TIxFileError& e) {
    EXPECT_NE(std::string(e.what()).find("keep.ini"), std::string::npos);
  }
  // Write access comes back before the read-back and before TearDown runs.
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(Read(path), "[S]\nk=old\n");
}

// The file holds the history and the last search: it gets the permissions the user's umask
// gives every new file, and a file whose mode the user chose keeps it.
TEST_F(IniFile, SavedFileTakesTheUmaskOrKeepsItsMode) {
  struct Case {
    mode_t umask;
    int old_mode;  // -1: a new file
    mode_t expected;
  };
  for (const Case& c :
       {Case{077, -1, 0600}, Case{027, -1, 0640}, Case{022, -1, 0644}, Case{077, 0640, 0640}}) {
    const fs::path path = dir_ / "mode.ini";
    // Removing a missing file returns false without throwing, so each case starts from a clean
    // name.
    fs::remove(path);
    if (c.old_mode >= 0) {
      Write("mode.ini", "[S]\nk=old\n");
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.old_mode)), 0);
    }
    TIxIniFile ini;
    ini.WriteString("S", "k", "v");
    // The umask is changed only around the save and restored at once. A new file gets 0666 minus
    // the umask: 077 gives 0600 and 022 gives 0644. An existing 0640 file keeps 0640 even under
    // 077.
    const mode_t previous = ::umask(c.umask);
    ini.SaveToFile(path.string());
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected) << "umask " << std::oct << c.umask << " old " << c.old_mode;
  }
}

// A medium that runs full (a small tmpfs as root, a file-size limit otherwise) ends the save
// with an error; the old file stays whole and no temporary file is left.
TEST_F(IniFile, SaveOnAFullMediumKeepsTheOldFile) {
  TIxIniFile ini;
  // The 200,000-byte value is larger than both the 64k tmpfs and the 50,000-byte size limit.
  ini.WriteString("S", "big", std::string(200000, 'x'));
  for (bool small_disk : {true, false}) {
    SmallDisk disk = small_disk ? SmallDisk("64k") : SmallDisk::PlainFolder();
    // Without a mount only this pass is skipped; the size-limit pass still runs.
    if (small_disk && !disk.Mounted()) {
      std::cout << "[ SKIPPED part ] " << disk.Reason() << "\n";
      continue;
    }
    const std::string path = disk.Path("Sentrova.ini");
    SmallDisk::Put(path, "[S]\nk=old\n");
    {
      // The limit exists only in the plain-folder pass and is lifted at the end of the block,
      // before the file is read back.
      std::optional<FileSizeLimit> limit;
      if (!small_disk) limit.emplace(50000);
      EXPECT_THROW(ini.SaveToFile(path), TIxFileError) << (small_disk ? "tmpfs" : "size limit");
    }
    EXPECT_EQ(SmallDisk::Contents(path), "[S]\nk=old\n");
    EXPECT_EQ(disk.Entries(), std::vector<std::string>{"Sentrova.ini"});
  }
}

TEST_F(IniFile, SaveOverAFolderFailsWithoutLeavingTemporaryFiles) {
  // Works as root too: a folder cannot be replaced by a file.
  fs::create_directories(dir_ / "taken.ini");
  TIxIniFile ini;
  ini.WriteString("S", "k", "v");
  EXPECT_THROW(ini.SaveToFile((dir_ / "taken.ini").string()), TIxFileError);
  int entries = 0;
  // Counts every entry except the blocking folder; any count above zero means a temporary file was
  // left behind.
  for (auto& e : fs::directory_iterator(dir_)) entries += e.path().filename() != "taken.ini";
  EXPECT_EQ(entries, 0);
}

TEST_F(IniFile, UnreadableFileIsAnErrorNotAnEmptyFile) {
  fs::create_directories(dir_ / "folder.ini");
  // Unlike a missing file, a path that exists but cannot be read as a file raises at construction.
  EXPECT_THROW(TIxIniFile((dir_ / "folder.ini").string()), TIxFileError);
}

// The parser skips what it cannot place and stops at a NUL byte; a save would then lose it.
TEST_F(IniFile, TextThatWouldLoseLinesIsRefusedNamingFileAndLine) {
  // The message must name the file and either the 1-based line or the NUL's offset. "[S]\n" is 4
  // bytes and "k=a" is 3 more, so the NUL sits at offset 7.
  struct {
    std::string text;
    const char* where;
  } cases[] = {{"[S]\nk=1\nno equals sign\n", "line 3"},
               {"[S]\r\nk=1\r\n\r\n=value without key\r\n", "line 4"},
               {"[S\nk=1\n", "line 1"},
               {"[S]\nk=a" + std::string(1, '\0') + "b\nj=2\n", "NUL byte at offset 7"}};
  for (const auto& c : cases) {
    const std::string path = Write("bad.ini", c.text);
    try {
      TIxIniFile ini(path);
      ADD_FAILURE() << c.where << ": accepted";
    } catch (const TIxFileError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(path), std::string::npos) << what;
      EXPECT_NE(what.find(c.where), std::string::npos) << what;
    }
    TIxIniFile loaded;
    loaded.LoadFromString("[Old]\nk=1\n");
    // A refused load must leave the earlier contents readable.
    EXPECT_THROW(loaded.LoadFromString(c.text), TIxFileError) << c.where;
    EXPECT_EQ(loaded.ReadString("Old", "k", ""), "1") << c.where;
  }
  // These all load: empty text, a byte-order mark with CRLF, padding, a value containing "=", a
  // tab before a "#" note, an empty value, and a file of only a comment.
  for (const char* fine :
       {"", "\xEF\xBB\xBF[S]\r\nk=1\r\n", "  [S]  \n  k = a=b \n\t# note\nempty=\n", "; only a note\n"}) {
    TIxIniFile ini;
    EXPECT_NO_THROW(ini.LoadFromString(fine)) << fine;
  }
}

TEST_F(IniFile, EveryCommentSurvivesASaveIncludingThoseAtTheEnd) {
  const char* cases[] = {
      "[S]\nk=1\n; at the end\n",
      "; file note\n\n[S]\n; on k\nk=1\n\n; end one\n\n# end two\n\n",
      "; first\n\n; second, no entry follows\n",
      "\n; after a blank line\n",
      "[S]\r\nk=1\r\n; crlf end\r\n",
  };
  for (const char* text : cases) {
    TIxIniFile ini;
    ini.LoadFromString(text);
    ini.WriteString("New", "key", "v");
    const std::string saved = ini.SaveToString();
    // Comment lines of the input and of the saved text, in order: none lost, none repeated.
    auto comments = [](const std::string& t) {
      std::vector<std::string> out;
      std::istringstream lines(t);
      for (std::string line; std::getline(lines, line);) {
        // Dropping the CR lets CRLF input compare equal to saved lines that may end in LF only.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with(";") || line.starts_with("#")) out.push_back(line);
      }
      return out;
    };
    EXPECT_EQ(comments(saved), comments(text)) << saved;
    TIxIniFile again;
    again.LoadFromString(saved);
    // Loading and saving again must reproduce the saved text byte for byte.
    EXPECT_EQ(again.SaveToString(), saved) << text;
    EXPECT_EQ(again.ReadString("New", "key", ""), "v");
  }
}

TEST_F(IniFile, ValuesWithLineBreaksAreRefused) {
  TIxIniFile ini;
  ini.WriteString("S", "k", "old");
  EXPECT_THROW(ini.WriteString("S", "k", "a\nb"), TIxError);
  EXPECT_THROW(ini.WriteString("S", "k", "a\rb"), TIxError);
  // Both refused writes leave the old value, and the saved text matches it.
  EXPECT_EQ(ini.SaveToString(), "[S]\nk=old\n");
}

}  // namespace
}  // namespace ix
