/*
 * Turns a destination folder or a game folder into a set of layouts and a target frame, then has
 * GenerateModBackground write them. A folder of no found game keeps the classic tile set and the
 * default target, while PlanGame takes both from the game's layouts. Run changes nothing in the
 * plan, and the report it returns is what DescribeGeneration puts into words.
 */
#include "background/GenerationPlan.h"

#include "background/KeptSets.h"
#include "platform/core/SysUtils.h"

namespace {

// The layout file's name says HD_ when the game reads its HD layout.
bool IsHDLayoutFile(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  // Upper case makes the test blind to case: "resource/hd_Layout.txt" becomes "HD_LAYOUT.TXT" and
  // passes, while an HD_ in a folder's name does not count.
  const std::string name =
      UpperCaseAscii(fileName.substr(slash == std::string::npos ? 0 : slash + 1));
  return name.rfind("HD_", 0) == 0;
}

}  // namespace

TGenerationPlan::TGenerationPlan() : FKeepIn(UserKeepFolder()) {}

TGenerationPlan::TGenerationPlan(const TSteamHome& home, const std::string& destDir)
    : TGenerationPlan() {
  FFolder = destDir;
  // Holds unless a game is found, when PlanGame overwrites it.
  FLayouts = ClassicTileSet(destDir);
  if (const std::optional<TGameFolder> game = FindGameOfBackgroundFolder(home, destDir))
    PlanGame(*game);
}

TGenerationPlan TGenerationPlan::ForGame(const TGameFolder& game) {
  TGenerationPlan plan;
  plan.FFolder = GameBackgroundFolder(game);
  plan.PlanGame(game);
  return plan;
}

TGenerationPlan TGenerationPlan::ForFolder(const std::string& destDir) {
  TGenerationPlan plan;
  plan.FFolder = destDir;
  plan.FLayouts = ClassicTileSet(destDir);
  return plan;
}

void TGenerationPlan::PlanGame(const TGameFolder& game) {
  FGame = game;
  FLayouts = ReadModLayouts(game.Path);
  const TModLayout& shown = FLayouts.Shown();
  // Without layout files the game gets the classic ones, and shows the classic frame.
  FTarget.GameLayout = shown.Present;
  FTarget.HD = shown.Present && IsHDLayoutFile(shown.FileName);
  FTarget.Fit = shown.Layout.Fit();
  FTarget.Width = shown.Layout.Width;
  FTarget.Height = shown.Layout.Height;
}

std::string TGenerationPlan::GameName() const { return FGame ? GameTitle(*FGame) : std::string(); }

TGenerationReport TGenerationPlan::Run(TGraphic& source, const TGenerationOptions& given,
                                       const TFileWrittenEvent& onFileWritten) const {
  TGenerationOptions options = given;
  if (options.KeepIn.empty()) options.KeepIn = FKeepIn;
  TGenerationReport report;
  report.Game = GameName();
  report.Target = FTarget;
  report.Folder = FFolder;
  GenerateModBackground(source, FLayouts, options, onFileWritten);
  report.Tiles = FLayouts.Tiles().size();
  // FLayouts cannot change in this const method, so Present still tells what the game had when the
  // plan was made, even after the write.
  for (const TModLayout& file : FLayouts.Files)
    if (!file.Present) ++report.LayoutFiles;
  return report;
}

std::string DescribeGeneration(const TGenerationReport& report) {
  std::string line = Format("%zu tiles", report.Tiles);
  if (report.LayoutFiles != 0)
    line +=
        Format(" and %zu layout file%s", report.LayoutFiles, report.LayoutFiles == 1 ? "" : "s");
  // One added file and the default target give "12 tiles and 1 layout file for <game>, classic
  // layout 800 × 600, in <folder>".
  if (!report.Game.empty()) {
    const TGenerationTarget& target = report.Target;
    const char* kind = !target.GameLayout ? "classic layout" : target.HD ? "HD layout" : "layout";
    line +=
        Format(" for %s, %s %d \u00d7 %d,", report.Game.c_str(), kind, target.Width, target.Height);
  }
  return line + " in " + report.Folder;
}
