// The include direction of the source tree: every `#include "..."` of src/ and app/ may only
// reach a unit that the table below allows for the including unit. Changing the architecture
// is a change of one row here (and of docs/ARCHITECTURE.md, which shows the same table).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A unit is a folder of src/, except the view manager, which sits above render and storage
// while the rest of view/ (options, lines) sits below them; app/ (the programs and the
// command groups of sentrova-cli) is one unit. A unit may always include itself.
// clang-format off
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"base",        {}},
    {"capture",     {"base"}},
    {"comm",        {"base", "capture"}},
    {"view",        {"base", "capture"}},
    {"render",      {"base", "capture", "view"}},
    {"storage",     {"base", "capture", "comm", "view", "render"}},
    {"viewmanager", {"base", "capture", "comm", "view", "render", "storage"}},
    {"diagnostics", {"base", "capture", "comm", "view", "render", "storage", "viewmanager"}},
    {"threads",     {"base", "capture", "comm", "view", "render", "storage", "viewmanager", "diagnostics"}},
    {"boxsim",      {"base", "capture", "comm"}},
    {"wiring",      {"base", "capture", "comm", "boxsim"}},
    {"ui",          {"base", "capture", "comm", "view", "render", "storage", "viewmanager", "diagnostics",
                     "threads", "wiring"}},
    {"app",         {"base", "capture", "comm", "view", "render", "storage", "viewmanager", "diagnostics",
                     "threads", "boxsim", "wiring", "ui"}},
};
// clang-format on

// The unit of a file, from its path relative to the tree's root ("src/view/IxViewData.h").
std::string UnitOf(const fs::path& rel) {
  auto it = rel.begin();
  const std::string top = it->string();
  if (top == "app") return "app";
  if (top != "src" || ++it == rel.end()) return "";
  const std::string folder = it->string();
  if (folder == "view" && rel.stem() == "IxViewManager") return "viewmanager";
  return folder;
}

struct TViolation {
  std::string where;  // file:line
  std::string text;
};

// Reads every source file under root/src and root/app. An include is looked up beside the
// including file first, then under src/ (the include root); one found in neither place is
// reported too, so that a moved header cannot slip past the check.
std::vector<TViolation> CheckTree(const fs::path& root) {
  static const std::regex include_re(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<TViolation> found;
  for (const char* top : {"src", "app"}) {
    if (!fs::exists(root / top)) continue;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root / top)) {
      const auto ext = e.path().extension();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      const fs::path rel = fs::relative(file, root);
      const std::string from = UnitOf(rel);
      std::ifstream in(file);
      std::string line;
      for (int no = 1; std::getline(in, line); ++no) {
        std::smatch m;
        if (!std::regex_search(line, m, include_re)) continue;
        const std::string where = rel.string() + ":" + std::to_string(no);
        fs::path target = file.parent_path() / m[1].str();
        if (!fs::exists(target)) target = root / "src" / m[1].str();
        if (!fs::exists(target)) {
          found.push_back({where, "\"" + m[1].str() + "\" is in neither the file's folder nor src/"});
          continue;
        }
        const std::string to = UnitOf(fs::relative(target, root));
        const auto rule = kAllowed.find(from);
        if (rule == kAllowed.end()) {
          found.push_back({where, "the folder of this file (" + from + ") has no row in the layer table"});
        } else if (to != from && !rule->second.count(to)) {
          found.push_back({where, from + " may not include " + to + " (\"" + m[1].str() + "\")"});
        }
      }
    }
  }
  return found;
}

std::string Describe(const std::vector<TViolation>& v) {
  std::ostringstream os;
  for (const auto& x : v) os << "  " << x.where << ": " << x.text << "\n";
  return os.str();
}

TEST(IncludeDirection, TheSourceTreeFollowsTheLayerTable) {
  const auto found = CheckTree(SENTROVA_SOURCE_DIR);
  EXPECT_TRUE(found.empty()) << "includes against the layer table:\n" << Describe(found);
}

// The checker itself, on a small tree: one allowed include, one against the direction, one of
// a unit the table does not know, one that resolves nowhere, and the view manager's own place.
TEST(IncludeDirection, AForbiddenIncludeIsNamedByFileAndLine) {
  const fs::path root = fs::temp_directory_path() / ("include-direction-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  };
  write("src/base/IxError.h", "#pragma once\n");
  write("src/render/IxCanvas.h", "#pragma once\n#include \"base/IxError.h\"\n");
  write("src/capture/IxRawData.cpp", "#include <vector>\n\n#include \"render/IxCanvas.h\"\n");
  write("src/view/IxViewData.cpp", "#include \"render/IxCanvas.h\"\n");
  write("src/view/IxViewManager.cpp", "#include \"render/IxCanvas.h\"\n");
  write("src/gadgets/IxGadget.cpp", "#include \"base/IxError.h\"\n");
  write("app/tool.cpp", "#include \"capture/IxGone.h\"\n#include \"render/IxCanvas.h\"\n");

  const auto found = CheckTree(root);
  fs::remove_all(root);
  std::vector<std::string> where;
  for (const auto& v : found) where.push_back(v.where);
  EXPECT_EQ(where, (std::vector<std::string>{"src/capture/IxRawData.cpp:3", "src/gadgets/IxGadget.cpp:1",
                                             "src/view/IxViewData.cpp:1", "app/tool.cpp:1"}))
      << Describe(found);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().text, "capture may not include render (\"render/IxCanvas.h\")");
}

}  // namespace
