// The option root: the settings file as a whole (section order, version gate, missing
// sections and keys, foreign content), the file history, the change flag, copying into the
// staging set, Option Save / Option Load, and damaged files.
#include "storage/IxOption.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/IxError.h"
#include "base/IxIniFile.h"
#include "base/app_const.h"

namespace ix {
namespace {

namespace fs = std::filesystem;

// Fresh saves are expected to write these sections in this order. The list also serves as the set
// of known sections when later tests check which sections were copied, which were appended after
// foreign ones, or which were left alone.
const std::vector<std::string> kSectionOrder = {
    "ViewOption",  "DrawOption",  "RenderingOption", "LongRecord",  "Record", "Prnt",
    "CommOption0", "CommOption1", "Search",          "FileHistory", "Misc"};

// Each test gets its own temporary folder, made in SetUp and removed with everything in it in
// TearDown. Write, Read and Snapshot all work inside that folder, so tests never touch each
// other's files.
class OptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "sentrova-opt-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer in place, so tmpl holds the created
    // folder's name afterwards. On failure ASSERT_NE ends SetUp before dir_ is set.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    // The unnamed ofstream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned. Binary mode keeps each "\n" as one byte. An existing
    // file of that name is overwritten.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    // Streaming rdbuf copies the file byte for byte, NUL bytes included, which the damaged-file
    // test relies on when it compares contents.
    s << in.rdbuf();
    return s.str();
  }
  // Everything a set would write, as text: two sets with equal snapshots hold equal settings.
  std::string Snapshot(const TIxOption& option) {
    // The counter gives every snapshot its own file, so two Snapshot calls in one EXPECT_EQ cannot
    // collide. Each file is removed after reading, so a snapshot leaves nothing behind in dir_.
    const fs::path p = dir_ / ("snapshot-" + std::to_string(++snapshots_) + ".ini");
    option.SaveToIniFile(p.string());
    std::string text = Read(p);
    fs::remove(p);
    return text;
  }
  // A set where every section holds something other than its defaults.
  static void Customise(TIxOption& o) {
    // Every value set here differs from the default that
    // MissingSectionsAndKeysTakeTheirOwnDefaults expects. Examples: width 100 against 16, font
    // 10.5 against 12.0, interval 1 against 60, top margin 2500 against 1500. A load that keeps an
    // old value instead of falling back to the default therefore shows up.
    o.ViewOption().SetNewLineMode(TNewLineMode::nlmCode);
    o.ViewOption().SetNewLineCodeString("$0D");
    o.ViewOption().SetNewLineWidth(100);
    o.ViewOption().SetChannelVisible(1, false);
    o.ViewOption().SetLineStatusBitVisible(4, false);
    o.DrawOption().SetFontSize(10.5);
    o.DrawOption().SetViewDecodeMode(TViewDecodeMode::vdmAscii);
    o.RenderingOption().SetScale(1.25f);
    o.RenderingOption().SetPrintScale(0.75f);
    o.LongRecordOption().SetPath("/data/long rec");
    o.LongRecordOption().SetMaxFileSize(1048576);
    o.RecordOption().SetTimeStampInterval(1);
    o.PrintOption().SetMarginTop(2500);
    o.PrintOption().SetMarginRight(0);
    o.CommOptions(0).SetSpeed(115200);
    o.CommOptions(1).SetParity(TCommParity::cptEven);
    o.CommOptions(1).SetStopBit(2);
    o.SetSearchTypeItemindex(1);
    o.SetSearchText("41 42 43");
    // Names are added oldest first and the history puts the newest first. After a reload the order
    // is the non-ASCII name, then one.svdat, then an empty third slot, which is the order
    // RoundTripKeepsForeignSectionsKeysOrderAndComments expects.
    o.AddFileHistory("/home/u/one.svdat");
    o.AddFileHistory("/home/u/zwei ä.svdat");
  }

  // Owned by the fixture. The folder and all its contents are removed in TearDown.
  fs::path dir_;
  int snapshots_ = 0;
};

// The target folders do not exist yet, so this save must create both levels. A set that was never
// changed must still write every section and every key, including three empty history slots.
TEST_F(OptionTest, FreshSetSavedAtOnceWritesEverySectionInOrderWithPlainKeys) {
  const fs::path path = dir_ / "new" / "deeper" / "Sentrova.ini";
  TIxOption option;
  option.SaveToIniFile(path.string());

  TIxIniFile ini(path.string());
  EXPECT_EQ(ini.ReadSections(), kSectionOrder);
  EXPECT_EQ(ini.ReadString("Record", "TimeStampInterval", ""), "60");
  EXPECT_EQ(ini.ReadString("Search", "SearchTypeItemindex", ""), "0");
  EXPECT_TRUE(ini.ValueExists("Search", "SearchText"));
  EXPECT_EQ(ini.ReadString("Search", "SearchText", "x"), "");
  EXPECT_EQ(ini.ReadSection("FileHistory"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(ini.ReadSection("Misc"), (std::vector<std::string>{"IniVersion"}));

  const std::string text = Read(path);
  // IniVersion=28 closes the file, which is the lowest version the gate in
  // VersionGateIgnoresOlderOrUnversionedFilesEntirely accepts. A file saved by this program is
  // therefore always readable again.
  EXPECT_TRUE(text.ends_with("[Misc]\nIniVersion=28\n")) << text;
  EXPECT_NE(text.find("[FileHistory]\n0=\n1=\n2=\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=" + DefaultLongRecordPath() + "\n"), std::string::npos);
  // No blank on either side of "=" and no quote character anywhere: an empty SearchText is written
  // as a bare "SearchText=".
  EXPECT_EQ(text.find(" ="), std::string::npos);
  EXPECT_EQ(text.find("= "), std::string::npos);
  EXPECT_EQ(text.find('"'), std::string::npos);
}

// Points $XDG_CONFIG_HOME elsewhere for one scope.
class ScopedConfigHome {
 public:
  // Any previous value is saved so the destructor can put it back. If the variable was unset
  // before, the destructor unsets it again rather than leaving an empty value.
  explicit ScopedConfigHome(const fs::path& folder) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) FSaved = old;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~ScopedConfigHome() {
    if (FSaved)
      setenv("XDG_CONFIG_HOME", FSaved->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }

 private:
  std::optional<std::string> FSaved;
};

// app_const::SettingsFilePath is derived from XDG_CONFIG_HOME, which is pointed into dir_ here.
// The file and its folders do not exist yet, so the first load returns false.
TEST_F(OptionTest, SettingsFileOfANewUserIsCreatedWithItsFolders) {
  ScopedConfigHome config(dir_ / "cfg");
  const std::string path = app_const::SettingsFilePath();
  TIxOption live;
  EXPECT_FALSE(live.LoadFrominiFile(path));
  EXPECT_FALSE(fs::exists(dir_ / "cfg"));  // loading creates nothing
  Customise(live);
  live.SaveToIniFile(path);
  TIxOption next_run;
  EXPECT_TRUE(next_run.LoadFrominiFile(path));
  // The save created the settings file two folder levels below the redirected config home.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "cfg" / "DORVANI" / "Sentrova" / "Sentrova.ini"));
  EXPECT_EQ(Snapshot(next_run), Snapshot(live));
}

// Values survive a save and a load; what the program does not know survives a save.
TEST_F(OptionTest, RoundTripKeepsForeignSectionsKeysOrderAndComments) {
  // Misc comes first, and one section belongs to no known option. Comments sit at the top, inside
  // sections and at the very end. The save must keep all of these where they are and only add or
  // update known keys.
  const std::string path = Write("Sentrova.ini",
                                 "; kept at the top\n"
                                 "\n"
                                 "[Misc]\n"
                                 "IniVersion=28\n"
                                 "Extra=keep me\n"
                                 "\n"
                                 "; a tool of our own\n"
                                 "[OtherTool]\n"
                                 "Key=Value with spaces\n"
                                 "\n"
                                 "[ViewOption]\n"
                                 "; why this is off\n"
                                 "LineStatusVisible=0\n"
                                 "Unknown=1\n"
                                 "\n"
                                 "; said at the very end\n");
  TIxOption live;
  ASSERT_TRUE(live.LoadFrominiFile(path));
  // The file's value is read even though Customise runs next: Customise never touches
  // LineStatusVisible, so the value 0 and its comment line must both survive the save.
  EXPECT_FALSE(live.ViewOption().LineStatusVisible());
  Customise(live);
  live.SaveToIniFile(path);

  const std::string text = Read(path);
  for (const char* kept :
       {"; kept at the top\n", "Extra=keep me\n", "; a tool of our own\n[OtherTool]\n",
        "Key=Value with spaces\n", "; why this is off\nLineStatusVisible=0\n", "Unknown=1\n"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n---\n" << text;
  EXPECT_TRUE(text.ends_with("; said at the very end\n")) << text;

  TIxIniFile ini(path);
  // Sections that were already in the file keep their places. The known sections the file lacked
  // are appended in kSectionOrder order; Misc and ViewOption are skipped because they already
  // exist.
  std::vector<std::string> expected = {"Misc", "OtherTool", "ViewOption"};
  for (const auto& s : kSectionOrder)
    if (s != "Misc" && s != "ViewOption") expected.push_back(s);
  EXPECT_EQ(ini.ReadSections(), expected);
  EXPECT_EQ(ini.ReadSection("Misc"), (std::vector<std::string>{"IniVersion", "Extra"}));
  // Unknown stays second, right after LineStatusVisible. Keys that the save adds to an existing
  // section go after the file's own keys.
  EXPECT_EQ(ini.ReadSection("ViewOption")[1], "Unknown");

  TIxOption next_run;
  ASSERT_TRUE(next_run.LoadFrominiFile(path));
  // NewLineCodeString "$0D" set by Customise reloads as code 13 (0x0D).
  EXPECT_EQ(next_run.ViewOption().NewLineCode(), 13);
  // Customise set even parity and two stop bits on CH2. Speed and data length kept their defaults,
  // giving 9600-8-E-2.
  EXPECT_EQ(next_run.CommOptions(1).GetText(), "9600-8-E-2");
  EXPECT_EQ(next_run.FileHistory(),
            (TIxOption::TFileHistory{"/home/u/zwei ä.svdat", "/home/u/one.svdat", ""}));
  EXPECT_EQ(Snapshot(next_run), Snapshot(live));
}

// The file is read only if Misc/IniVersion parses to 28 or more. "$1C" parses as hex 0x1C = 28,
// and 31 is also accepted. A missing key, a lower value or text that does not parse makes the load
// return false, leave every section untouched and set LoadRefusal.
TEST_F(OptionTest, VersionGateIgnoresOlderOrUnversionedFilesEntirely) {
  // `refusal`: what LoadRefusal says for a file that is not read (a message to the user).
  struct Case {
    const char* misc;
    bool read;
    // Expected tail of the refusal message after the quoted path. Shorter entries check only the
    // start of the reason.
    const char* refusal;
    // clang-format off
  } cases[] = {{"", false, "has no version (Misc/IniVersion); this program reads version 28 and later"},
               {"[Misc]\n", false, "has no version"},
               {"[Misc]\nIniVersion=27\n", false, "has version 27, older than this program reads (version 28 and later)"},
               {"[Misc]\nIniVersion=-1\n", false, "has version -1, older"},
               {"[Misc]\nIniVersion=abc\n", false, "has an unreadable version \"abc\""},
               {"[Misc]\nIniVersion=28\n", true, ""},
               {"[Misc]\nIniVersion=$1C\n", true, ""},
               {"[Misc]\nIniVersion=31\n", true, ""}};
  // clang-format on
  for (const auto& c : cases) {
    // Every other section is present and differs from the set it is loaded into.
    const std::string path = Write("gate.ini",
                                   "[ViewOption]\nNewLineWidth=64\n[Record]\nTimeStampInterval=1\n"
                                   "[Prnt]\nMarginLeft=99\n[CommOption1]\nSpeed=300\n"
                                   "[Search]\nSearchTypeItemindex=2\nSearchText=abc\n"
                                   "[FileHistory]\n0=/x.svdat\n" +
                                       std::string(c.misc));
    // The set is customised before loading, so a refused load can be detected: its snapshot must
    // equal the one taken before. Any partially read section would change it.
    TIxOption option;
    Customise(option);
    const std::string before = Snapshot(option);
    EXPECT_EQ(option.LoadFrominiFile(path), c.read) << c.misc;
    if (c.read) {
      EXPECT_EQ(option.LoadRefusal(), "") << c.misc;
      EXPECT_EQ(option.ViewOption().NewLineWidth(), 64) << c.misc;
      EXPECT_EQ(option.RecordOption().TimeStampInterval(), 1) << c.misc;
      EXPECT_EQ(option.PrintOption().MarginLeft(), 99) << c.misc;
      EXPECT_EQ(option.CommOptions(1).Speed(), 300) << c.misc;
      EXPECT_EQ(option.SearchText(), "abc") << c.misc;
      EXPECT_EQ(option.FileHistory()[0], "/x.svdat") << c.misc;
    } else {
      EXPECT_EQ(Snapshot(option), before) << c.misc;
      // The refusal names the file in single quotes, followed by the reason.
      EXPECT_NE(option.LoadRefusal().find("settings file '" + path + "' " + c.refusal), std::string::npos)
          << option.LoadRefusal();
    }
  }
}

// A missing section or key sets that value to its own default. It does not keep whatever the set
// held before the load.
TEST_F(OptionTest, MissingSectionsAndKeysTakeTheirOwnDefaults) {
  TIxOption fresh;
  EXPECT_TRUE(fresh.ViewOption().LineStatusVisible());  // a program without a usable file shows it

  TIxOption option;
  Customise(option);
  // A third history entry is added so that a file naming one entry must also clear the other two
  // slots.
  option.AddFileHistory("/third.svdat");
  // Set to true before the load, so a false afterwards can only come from the load.
  option.ViewOption().SetLineStatusVisible(true);
  const std::string path = Write("sparse.ini",
                                 "[ViewOption]\n"
                                 "[FileHistory]\n0=/only.svdat\n"
                                 "[Misc]\nIniVersion=28\n");
  ASSERT_TRUE(option.LoadFrominiFile(path));

  // The section exists without the key: line status goes off, unlike a new set.
  EXPECT_FALSE(option.ViewOption().LineStatusVisible());
  // Each expected value below is a default that Customise had overwritten before the load. An
  // equal result therefore proves the load reset that key.
  EXPECT_EQ(option.ViewOption().NewLineWidth(), 16);
  EXPECT_EQ(option.ViewOption().NewLineCodeString(), "0x0A");
  EXPECT_TRUE(option.ViewOption().GetChannelVisible(1));
  EXPECT_EQ(option.ViewOption().ViewRowMode(), TViewRowMode::vrmSingleLine);
  EXPECT_EQ(option.DrawOption().FontSize(), 12.0);
  EXPECT_EQ(option.RenderingOption().Scale(), 1.0f);
  EXPECT_EQ(option.RenderingOption().PrintScale(), 1.0f);
  EXPECT_EQ(option.LongRecordOption().Path(), DefaultLongRecordPath());
  EXPECT_EQ(option.RecordOption().TimeStampInterval(), 60);
  EXPECT_EQ(option.PrintOption().MarginTop(), 1500);
  EXPECT_EQ(option.PrintOption().MarginRight(), 1500);
  EXPECT_EQ(option.CommOptions(0).GetText(), "9600-8-N-1");
  EXPECT_EQ(option.CommOptions(1).GetText(), "9600-8-N-1");
  EXPECT_EQ(option.SearchTypeItemindex(), 0);
  EXPECT_EQ(option.SearchText(), "");
  // Still three entries: the one the file names, then two empty ones.
  EXPECT_EQ(option.FileHistory(), (TIxOption::TFileHistory{"/only.svdat", "", ""}));
}

// The cases keep a search index of 2 but reset 3, -1 and non-numeric text to 0. The interval keeps
// 0 and 1 but resets non-numeric text to 60.
TEST_F(OptionTest, UnusableRecordAndSearchValuesTakeTheirDefaults) {
  struct Case {
    const char* keys;
    int32_t interval, search_type;
  } cases[] = {{"[Record]\nTimeStampInterval=abc\n[Search]\nSearchTypeItemindex=2\n", 60, 2},
               {"[Record]\nTimeStampInterval=0\n[Search]\nSearchTypeItemindex=3\n", 0, 0},
               {"[Record]\nTimeStampInterval=1\n[Search]\nSearchTypeItemindex=-1\n", 1, 0},
               {"[Search]\nSearchTypeItemindex=one\n", 60, 0}};
  for (const auto& c : cases) {
    TIxOption option;
    // The values set before the load differ from both the file's values and the defaults, so each
    // expectation shows which of the two sources won.
    option.RecordOption().SetTimeStampInterval(5);
    option.SetSearchTypeItemindex(1);
    // v.ini is overwritten in every case, and Misc is appended so the version gate lets each file
    // through.
    ASSERT_TRUE(option.LoadFrominiFile(Write("v.ini", std::string(c.keys) + "[Misc]\nIniVersion=28\n")));
    EXPECT_EQ(option.RecordOption().TimeStampInterval(), c.interval) << c.keys;
    EXPECT_EQ(option.SearchTypeItemindex(), c.search_type) << c.keys;
  }
}

// Blanks at either end of the search text survive a save and a load; texts that look quoted
// come back with their quotes; older files without quotes read as they always did.
TEST_F(OptionTest, SearchTextComesBackExactly) {
  const std::string path = (dir_ / "search.ini").string();
  // The texts cover blanks or a tab at either end, a lone blank, quotes at both ends, a lone
  // quote, a pair of empty quotes, inner quotes and the empty string. On failure the file content
  // is printed to show how the text was stored.
  for (const std::string text : {"  41 42", "OK ", " \t both \t ", " ", "\"quoted\"", "\"", "\"\"", "\" x",
                                 "plain", "", "a \"b\" c"}) {
    TIxOption saved;
    saved.SetSearchText(text);
    saved.SaveToIniFile(path);
    TIxOption loaded;
    ASSERT_TRUE(loaded.LoadFrominiFile(path));
    EXPECT_EQ(loaded.SearchText(), text) << Read(path);
  }
  // Lines in the older unquoted form: blanks around the value are dropped on reading, so "   OK
  // " reads back as OK.
  struct Old {
    const char* line;
    const char* text;
  } olds[] = {{"SearchText=41 42", "41 42"}, {"SearchText=   OK   ", "OK"}, {"SearchText=", ""}};
  for (const auto& o : olds) {
    TIxOption loaded;
    ASSERT_TRUE(loaded.LoadFrominiFile(
        Write("old.ini", std::string("[Search]\n") + o.line + "\n[Misc]\nIniVersion=28\n")));
    EXPECT_EQ(loaded.SearchText(), o.text) << o.line;
  }
}

// The history holds three slots, newest first. A name already present moves to the top instead of
// appearing twice, and names compare as exact strings, so letter case and a trailing blank make
// them different.
TEST(OptionHistory, AddingNamesKeepsThreeMostRecentFirstWithoutRepeats) {
  using H = TIxOption::TFileHistory;
  struct Case {
    std::vector<std::string> added;
    H expected;
  } cases[] = {
      {{}, {"", "", ""}},
      {{"a", "b"}, {"b", "a", ""}},
      {{"a", "b", "c"}, {"c", "b", "a"}},
      {{"a", "b", "c", "a"}, {"a", "c", "b"}},  // the oldest moves to the top
      {{"a", "b", "c", "b"}, {"b", "c", "a"}},
      {{"a", "b", "c", "d"}, {"d", "c", "b"}},  // a new name drops the oldest
      {{"a", "b", "c", "c"}, {"c", "b", "a"}},  // the same name twice changes nothing
      {{"a", "A"}, {"A", "a", ""}},             // letter case matters
      {{"/x/f.svdat", "/x/f.svdat ", "/x/f.svdat"}, {"/x/f.svdat", "/x/f.svdat ", ""}},
  };
  // Each case starts from a fresh set, whose history is three empty strings.
  for (const auto& c : cases) {
    TIxOption option;
    for (const auto& name : c.added) option.AddFileHistory(name);
    EXPECT_EQ(option.FileHistory(), c.expected) << ::testing::PrintToString(c.added);
  }
}

// The root's change flag reflects the view, draw and both comm channel options. Changes to
// rendering, long record, record or print options leave it false.
TEST_F(OptionTest, ModifiedCoversViewDrawAndBothChannels) {
  struct Case {
    const char* what;
    void (*change)(TIxOption&);
    bool counts;
  } cases[] = {
      {"view", [](TIxOption& o) { o.ViewOption().SetIdleVisible(false); }, true},
      {"draw", [](TIxOption& o) { o.DrawOption().SetDrawMiniHex(true); }, true},
      {"CH1", [](TIxOption& o) { o.CommOptions(0).SetSpeed(19200); }, true},
      {"CH2", [](TIxOption& o) { o.CommOptions(1).SetDataLength(7); }, true},
      {"rendering", [](TIxOption& o) { o.RenderingOption().SetScale(2.0f); }, false},
      {"long record", [](TIxOption& o) { o.LongRecordOption().SetMaxFileSize(1000); }, false},
      {"record", [](TIxOption& o) { o.RecordOption().SetTimeStampInterval(1); }, false},
      {"print", [](TIxOption& o) { o.PrintOption().SetMarginTop(1); }, false},
  };
  for (const auto& c : cases) {
    TIxOption option;
    // The flag is cleared explicitly, so the result after the change depends on nothing but that
    // change.
    option.SetModified(false);
    EXPECT_FALSE(option.Modified()) << c.what;
    c.change(option);
    EXPECT_EQ(option.Modified(), c.counts) << c.what;
  }
  TIxOption option;
  // Setting or clearing the root's flag reaches all four of the parts it covers.
  option.SetModified(true);
  EXPECT_TRUE(option.ViewOption().Modified() && option.DrawOption().Modified() &&
              option.CommOptions(0).Modified() && option.CommOptions(1).Modified());
  option.SetModified(false);
  EXPECT_FALSE(option.ViewOption().Modified() || option.DrawOption().Modified() ||
               option.CommOptions(0).Modified() || option.CommOptions(1).Modified());
  // Only channels 0 and 1 exist; index 2 throws std::out_of_range.
  EXPECT_THROW(option.CommOptions(2), std::out_of_range);
}

// Setting a value equal to the current one leaves the flag clear. Assign copies both the value and
// the flag. LoadFromIni sets the flag only when the value read differs from the current one.
TEST(RecordOption, AssignCopiesIntervalAndChangeFlagExactly) {
  TIxRecordOption source, dest;
  EXPECT_EQ(source.TimeStampInterval(), 60);
  EXPECT_FALSE(source.Modified());
  // 60 is already the default, so this set is no change.
  source.SetTimeStampInterval(60);
  EXPECT_FALSE(source.Modified());
  source.SetTimeStampInterval(1);
  EXPECT_TRUE(source.Modified());

  dest.Assign(source);
  EXPECT_EQ(dest.TimeStampInterval(), 1);
  EXPECT_TRUE(dest.Modified());
  source.SetModified(false);
  dest.Assign(source);  // a clear flag is copied too
  EXPECT_FALSE(dest.Modified());

  // The ini is built from a string in memory, and "R" serves as the section name passed to
  // LoadFromIni.
  TIxIniFile ini;
  ini.LoadFromString("[R]\nTimeStampInterval=1\n");
  dest.LoadFromIni("R", ini);  // same value: no change
  EXPECT_FALSE(dest.Modified());
  // WriteInteger changes only the in-memory ini. Loading it again reads 60, which differs from
  // dest's current 1 and so sets the flag.
  ini.WriteInteger("R", "TimeStampInterval", 60);
  dest.LoadFromIni("R", ini);
  EXPECT_TRUE(dest.Modified());
  EXPECT_EQ(dest.TimeStampInterval(), 60);
}

// AssignViewAndDrawOption copies only ViewOption and DrawOption from another set. Every other
// section keeps the staging set's previous values.
TEST_F(OptionTest, StagingStartsEqualToTheLiveViewAndDrawOptionsOnly) {
  // An empty file is created first and then overwritten by the writer's save.
  const std::string path = Write("live.ini", "");
  {
    TIxOption writer;
    Customise(writer);
    writer.SaveToIniFile(path);
  }
  TIxOption live, staging;
  ASSERT_TRUE(live.LoadFrominiFile(path));
  // Taken before the copy; this is the reference for every section that must not change.
  const std::string staging_before = Snapshot(staging);
  // The flag is cleared so that the true checked below can come only from the copy.
  staging.SetModified(false);
  staging.AssignViewAndDrawOption(live);
  EXPECT_TRUE(staging.Modified());

  TIxIniFile a, b;
  a.LoadFromString(Snapshot(live));
  b.LoadFromString(Snapshot(staging));
  TIxIniFile before;
  before.LoadFromString(staging_before);
  // Every key in live's snapshot is checked in staging. It must match live in the two copied
  // sections and its own earlier snapshot elsewhere. The fallback values "?" and "!" differ, so a
  // key missing on either side cannot pass.
  for (const auto& sect : kSectionOrder) {
    const bool copied = sect == "ViewOption" || sect == "DrawOption";
    for (const auto& key : a.ReadSection(sect)) {
      const std::string got = b.ReadString(sect, key, "?");
      EXPECT_EQ(got, (copied ? a : before).ReadString(sect, key, "!")) << sect << "/" << key;
    }
  }
  // Copying an equal set is no change, so the data thread does not rebuild.
  staging.SetModified(false);
  staging.AssignViewAndDrawOption(live);
  EXPECT_FALSE(staging.Modified());
}

// "Option Save" writes the live set into any file; "Option Load" reads such a file into the
// live set with the same rules and touches nothing else.
TEST_F(OptionTest, OptionSaveAndOptionLoadMoveTheWholeSetAndNothingElse) {
  // Stands in the role of the settings file and must stay byte-identical when the set is saved
  // elsewhere.
  const std::string regular =
      Write("Sentrova.ini", "[Misc]\nIniVersion=28\n[Record]\nTimeStampInterval=60\n");
  // The export target already holds a section of its own, which the save must keep.
  const std::string exported = Write("mine.ini", "[Notes]\nwho=me\n");
  TIxOption live;
  Customise(live);
  live.SaveToIniFile(exported);
  EXPECT_EQ(Read(regular), "[Misc]\nIniVersion=28\n[Record]\nTimeStampInterval=60\n");
  EXPECT_NE(Read(exported).find("[Notes]\nwho=me\n"), std::string::npos);

  TIxOption other_live;
  other_live.RecordOption().SetTimeStampInterval(7);
  // StagingOption returns a reference to one shared set. Comparing addresses afterwards shows the
  // load neither replaced it nor wrote into it.
  TIxOption& staging = StagingOption();
  const std::string staging_before = Snapshot(staging);
  ASSERT_TRUE(other_live.LoadFrominiFile(exported));
  EXPECT_EQ(Snapshot(other_live), Snapshot(live));
  EXPECT_EQ(Snapshot(staging), staging_before);
  EXPECT_EQ(&StagingOption(), &staging);

  // An older file is refused silently: the current settings stay.
  const std::string old = Write("old.ini", "[Misc]\nIniVersion=27\n[Record]\nTimeStampInterval=1\n");
  // The file holds 1 and the set holds 60, so a value still at 60 shows the refused load changed
  // nothing. The refusal is a false return, not an exception.
  other_live.RecordOption().SetTimeStampInterval(60);
  EXPECT_FALSE(other_live.LoadFrominiFile(old));
  EXPECT_EQ(other_live.RecordOption().TimeStampInterval(), 60);
}

// A NUL byte, a line without a key, an unclosed section header and a folder standing at the path
// all make the load throw TIxFileError naming the path. The set stays unchanged, and a later save
// also throws and leaves the damaged file as it was.
TEST_F(OptionTest, DamagedOrUnreadableFileIsAnErrorAndIsNeverOverwritten) {
  struct Case {
    const char* what;
    std::string text;  // empty: a folder stands where the file should be
  } cases[] = {
      {"NUL byte",
       "[Misc]\nIniVersion=28\nNote=a" + std::string(1, '\0') + "b\n[Record]\nTimeStampInterval=1\n"},
      {"stray line", "[Misc]\nIniVersion=28\nthis line lost its key\n[Record]\nTimeStampInterval=1\n"},
      {"unclosed section", "[Misc\nIniVersion=28\n"},
      {"folder", ""},
  };
  for (const auto& c : cases) {
    const fs::path path = dir_ / "damaged.ini";
    // Clears what the previous case left at the path, whether a file or a folder.
    fs::remove_all(path);
    if (c.text.empty())
      fs::create_directories(path / "inside");
    else
      Write("damaged.ini", c.text);

    TIxOption option;
    Customise(option);
    const std::string before = Snapshot(option);
    try {
      option.LoadFrominiFile(path.string());
      // Reached only if the load did not throw.
      ADD_FAILURE() << c.what << ": loading succeeded";
    } catch (const TIxFileError& e) {
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_EQ(Snapshot(option), before) << c.what;

    // A file the load could not read must not be replaced by the save, so both the bytes and the
    // folder stay.
    EXPECT_THROW(option.SaveToIniFile(path.string()), TIxFileError) << c.what;
    if (c.text.empty())
      EXPECT_TRUE(fs::is_directory(path / "inside")) << c.what;
    else
      EXPECT_EQ(Read(path), c.text) << c.what;
    // Snapshot removes its files, so the only entry allowed here is damaged.ini. Anything else was
    // left behind by the failed save.
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_EQ(e.path().filename(), "damaged.ini") << c.what << ": left behind";
  }
}

// A regular file sits where the parent folder should be, so no folder can be created. The save
// throws and leaves that file unchanged.
TEST_F(OptionTest, SaveWhereNoFolderCanBeMadeFails) {
  Write("plain-file", "x");
  TIxOption option;
  EXPECT_THROW(option.SaveToIniFile((dir_ / "plain-file" / "Sentrova.ini").string()), TIxFileError);
  EXPECT_EQ(Read(dir_ / "plain-file"), "x");
}

// A value containing CR or LF would break the line-based file, so it is written as empty. The
// value held in memory keeps its text.
TEST_F(OptionTest, ValuesWithLineBreaksAreStoredEmptySoTheFileStaysReadable) {
  const std::string path = (dir_ / "breaks.ini").string();
  TIxOption option;
  option.AddFileHistory("/home/u/a.svdat");
  option.AddFileHistory("/home/u/new\nline.svdat");
  option.SetSearchText("two\r\nlines");
  option.SaveToIniFile(path);

  TIxOption next_run;
  ASSERT_TRUE(next_run.LoadFrominiFile(path));
  // The name with a line break was newest, in slot 0, so slot 0 reads back empty and a.svdat
  // follows in slot 1.
  EXPECT_EQ(next_run.FileHistory(), (TIxOption::TFileHistory{"", "/home/u/a.svdat", ""}));
  EXPECT_EQ(next_run.SearchText(), "");
  // In memory nothing was cut.
  EXPECT_EQ(option.FileHistory()[0], "/home/u/new\nline.svdat");
}

}  // namespace
}  // namespace ix
