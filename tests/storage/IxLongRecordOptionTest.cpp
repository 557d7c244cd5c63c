// The long-record settings: defaults, the change flag and the "LongRecord" section.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "base/IxIniFile.h"
#include "storage/IxLongRecordOption.h"

namespace ix {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // The original value is saved only on a name's first Set. Later Sets, such as one in a test
  // after SetUp, therefore still restore what was there before the test. A null value unsets the
  // variable.
  void Set(const char* name, const char* value) {
    if (!FSaved.count(name)) {
      const char* old = std::getenv(name);
      // nullopt marks a variable that was absent, so the destructor unsets it instead of setting
      // it empty.
      FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : FSaved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> FSaved;
};

class LongRecordOptionTest : public ::testing::Test {
 protected:
  // mkdtemp replaces XXXXXX in tmpl's buffer in place. HOME then points at that fresh folder, and
  // both XDG variables are cleared, so the default path depends only on HOME and the files written
  // under it.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "sentrova-lro-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    FHome = tmpl;
    FEnv.Set("HOME", FHome.c_str());
    FEnv.Set("XDG_CONFIG_HOME", nullptr);
    FEnv.Set("XDG_DOCUMENTS_DIR", nullptr);
  }
  void TearDown() override { fs::remove_all(FHome); }
  fs::path FHome;
  ScopedEnv FEnv;
};

TEST_F(LongRecordOptionTest, DefaultFolderIsSentrovaInTheDocumentsFolder) {
  EXPECT_EQ(TIxLongRecordOption().Path(), (FHome / "Documents" / "Sentrova").string());

  // A desktop that moved its documents folder says so in user-dirs.dirs.
  fs::create_directories(FHome / ".config");
  // $HOME in the file is expanded to the test's HOME, which gives the Dokumente folder.
  std::ofstream(FHome / ".config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  EXPECT_EQ(TIxLongRecordOption().Path(), (FHome / "Dokumente" / "Sentrova").string());

  // The environment variable takes precedence over the user-dirs.dirs file written above.
  FEnv.Set("XDG_DOCUMENTS_DIR", "/srv/docs");
  EXPECT_EQ(DefaultLongRecordPath(), "/srv/docs/Sentrova");
}

TEST_F(LongRecordOptionTest, SettersRaiseModifiedOnlyOnChange) {
  TIxLongRecordOption o;
  // The default is 33554432 bytes, that is 32 × 1024 × 1024. Setting the same size or the same
  // path leaves Modified false.
  EXPECT_EQ(o.MaxFileSize(), 33554432);
  o.SetModified(false);
  o.SetMaxFileSize(33554432);
  o.SetPath(o.Path());
  EXPECT_FALSE(o.Modified());
  o.SetMaxFileSize(1000000);
  EXPECT_TRUE(o.Modified());
  o.SetModified(false);
  o.SetPath("/data/rec");
  EXPECT_TRUE(o.Modified());
}

TEST_F(LongRecordOptionTest, SectionRoundTripsAndMissingKeysTakeDefaults) {
  TIxLongRecordOption saved;
  saved.SetMaxFileSize(1000000);
  saved.SetPath("/data/long records/ü");
  TIxIniFile ini;
  // Written before SaveToIni, this key survives the save, so saving does not clear the section.
  ini.WriteString("LongRecord", "Foreign", "kept");
  saved.SaveToIni("LongRecord", ini);
  const std::string text = ini.SaveToString();
  EXPECT_NE(text.find("MaxFileSize=1000000"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=/data/long records/ü"), std::string::npos) << text;
  EXPECT_NE(text.find("Foreign=kept"), std::string::npos) << text;

  TIxIniFile read;
  read.LoadFromString(text);
  TIxLongRecordOption loaded;
  loaded.SetModified(false);
  loaded.LoadFromIni("LongRecord", read);
  EXPECT_EQ(loaded.MaxFileSize(), 1000000);
  EXPECT_EQ(loaded.Path(), "/data/long records/ü");
  // LoadFromIni raises Modified even though it was cleared just before.
  EXPECT_TRUE(loaded.Modified());

  TIxIniFile empty;
  // Missing keys reset both values to their defaults instead of keeping the values loaded before.
  loaded.LoadFromIni("LongRecord", empty);
  EXPECT_EQ(loaded.MaxFileSize(), 33554432);
  EXPECT_EQ(loaded.Path(), DefaultLongRecordPath());
}

// A hand-edited size limit below the smallest the record dialog offers would make a new file
// every few writes: such values are refused like an unreadable one, and the default applies.
TEST_F(LongRecordOptionTest, SizeLimitBelowTheMinimumTakesTheDefault) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {{"0", 33554432},      {"-1", 33554432},       {"-2147483648", 33554432}, {"999999", 33554432},
               {"1000000", 1000000}, {"16000000", 16000000}, {"$7FFFFFFF", 2147483647}, {"many", 33554432}};
  for (const auto& c : cases) {
    TIxIniFile ini;
    ini.WriteString("LongRecord", "MaxFileSize", c.text);
    TIxLongRecordOption o;
    // A non-default starting value shows that a refused text brings the default, not the previous
    // value.
    o.SetMaxFileSize(5000000);
    o.LoadFromIni("LongRecord", ini);
    EXPECT_EQ(o.MaxFileSize(), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace ix
