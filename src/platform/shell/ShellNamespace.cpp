/*
 * Answers questions about shell items from their string keys, using the environment, the mount
 * table and the file system, which are mostly read afresh on each call. ChildrenOf walks down the
 * tree and ParentOf up it, and both must agree on where home, the root and the volumes hang.
 * DisplayName and ImageIndex describe a single item. The shared state is the registered callback
 * for extra desktop folders and a map of the names it gave; listing the desktop refills that map,
 * and DisplayName reads it.
 */
#include "platform/shell/ShellNamespace.h"


#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTextStream>
#include <algorithm>
#include <map>
#include <utility>
#include <cstdlib>

#include "platform/core/SysUtils.h"
#include "platform/core/UserFolders.h"

namespace ShellNamespace {
namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.c_str()); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

// Strictly below: "/media/usb" is under "/media", but neither "/media" nor "/mediax" is. The root
// needs its own test because it already ends in the slash that the general test looks for after
// the folder's name.
bool IsUnder(const std::string& path, const std::string& folder) {
  if (folder == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

bool MayBeVolume(const std::string& path) {
  return IsUnder(path, "/media") || IsUnder(path, "/run/media") || IsUnder(path, "/mnt");
}

// Mounted volumes the user sees as drives: those under /media, /run/media and /mnt.
std::vector<std::string> Volumes() {
  std::vector<std::string> volumes;
  const std::string home = HomePath();
  for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
    if (!storage.isValid() || !storage.isReady()) continue;
    const std::string root = S(QDir::cleanPath(storage.rootPath()));
    // The root and home have places of their own in the tree, so listing them here would show them
    // twice.
    if (root == "/" || IsUnder(root, home) || root == home) continue;
    if (MayBeVolume(root)) volumes.push_back(root);
  }
  std::sort(volumes.begin(), volumes.end());
  // A mount point can occur more than once in the mount table. unique drops only neighbouring
  // duplicates and so depends on the sort before it.
  volumes.erase(std::unique(volumes.begin(), volumes.end()), volumes.end());
  return volumes;
}

// The key must pass IsGame first, since the prefix is cut off unchecked: "::game:/a/b" gives
// "/a/b".
std::string GamePath(const std::string& key) { return key.substr(kGamePrefix.size()); }

TExtraDesktopFolders gDesktopFolders;
std::map<std::string, std::string> gDesktopFolderNames;  // path: name, from the last listing

// One item per folder the program adds, asked for anew each time.
std::vector<std::string> GameItems() {
  std::vector<std::string> items;
  // Calling an empty std::function would throw.
  if (!gDesktopFolders) return items;
  for (const TExtraDesktopFolder& folder : gDesktopFolders()) {
    items.push_back(kGamePrefix + folder.Path);
    // Entries are added or overwritten but not dropped here, so a folder gone from the listing
    // keeps its name until SetDesktopFolders clears the map.
    gDesktopFolderNames[folder.Path] = folder.Name;
  }
  return items;
}

std::string DesktopFolderName(const std::string& path) {
  if (const auto known = gDesktopFolderNames.find(path); known != gDesktopFolderNames.end())
    return known->second;
  // Called only for its side effect of filling the name map, in case the desktop has not been
  // listed yet. A path still unknown afterwards gets its last component as its name.
  GameItems();
  const auto listed = gDesktopFolderNames.find(path);
  return listed != gDesktopFolderNames.end() ? listed->second : S(QFileInfo(Q(path)).fileName());
}

bool IsVolume(const std::string& path) {
  // Reading the mount table is costly; most folders cannot be volumes at all.
  if (!MayBeVolume(path)) return false;
  const std::vector<std::string> volumes = Volumes();
  return std::find(volumes.begin(), volumes.end(), path) != volumes.end();
}

}  // namespace

// The caller owns the new item and gives it back through ILFree or CoTaskMemFree.
LPITEMIDLIST MakeItem(const std::string& key) { return new ITEMIDLIST{key}; }

void SetDesktopFolders(TExtraDesktopFolders folders) {
  gDesktopFolders = std::move(folders);
  // Names from the previous callback would otherwise be found first and hide the new ones.
  gDesktopFolderNames.clear();
}

std::string HomePath() { return UserFoldersFromEnvironment().Home; }

std::string UserDir(const std::string& name) {
  static const std::pair<const char*, const char*> kDefaults[] = {
      {"DESKTOP", "Desktop"},     {"DOCUMENTS", "Documents"}, {"DOWNLOAD", "Downloads"},
      {"MUSIC", "Music"},         {"PICTURES", "Pictures"},   {"VIDEOS", "Videos"},
      {"TEMPLATES", "Templates"}, {"PUBLICSHARE", "Public"}};
  const TUserFolders user = UserFoldersFromEnvironment();
  const std::string& home = user.Home;
  const QString config = Q(user.ConfigHome);
  QFile file(config + "/user-dirs.dirs");
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    const QString wanted = Q("XDG_" + name + "_DIR");
    QTextStream lines(&file);
    while (!lines.atEnd()) {
      const QString line = lines.readLine().trimmed();
      // Including the equals sign makes the whole variable name match, not just its beginning.
      if (!line.startsWith(wanted + "=")) continue;
      QString value = line.mid(wanted.size() + 1);
      if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
      // With home "/home/ann", the value "$HOME/Music" becomes "/home/ann/Music"; 5 is the length
      // of "$HOME".
      if (value.startsWith("$HOME")) value = Q(home) + value.mid(5);
      // A value that is still not absolute is skipped and the search goes on. If no line fits, the
      // defaults below apply.
      if (value.startsWith('/')) return S(QDir::cleanPath(value));
    }
  }
  // A home of "/" is joined without a second slash, giving "/Desktop" and not "//Desktop". A name
  // missing from the table yields home itself.
  for (const auto& [key, folder] : kDefaults)
    if (name == key) return home == "/" ? "/" + std::string(folder) : home + "/" + folder;
  return home;
}

std::string DesktopPath() {
  const std::string desktop = UserDir("DESKTOP");
  return QFileInfo(Q(desktop)).isDir() ? desktop : HomePath();
}

// Also true for game items, whose prefix begins with "::" too. Code that treats them differently
// must therefore test IsGame first, as PathOf does.
bool IsVirtual(const std::string& key) { return key.rfind("::", 0) == 0; }
bool IsGame(const std::string& key) { return key.rfind(kGamePrefix, 0) == 0; }

bool MakeGameFolder(const std::string& key) {
  return IsGame(key) && ForceDirectories(GamePath(key));
}

std::string PathOf(const std::string& key) {
  if (key == kDesktop) return DesktopPath();
  if (IsGame(key)) return GamePath(key);
  if (IsVirtual(key)) return {};
  return key;
}

std::string DisplayName(const std::string& key) {
  if (key == kDesktop) return "Desktop";
  if (key == kComputer) return "Computer";
  if (key == kNetwork) return "Network";
  if (key == kTrash) return "Trash";
  if (IsGame(key)) return DesktopFolderName(GamePath(key));
  if (key == "/") return "File System";
  // A volume without a label falls through to the last component of its mount path.
  if (IsVolume(key)) {
    const QString label = QStorageInfo(Q(key)).name();
    if (!label.isEmpty()) return S(label);
  }
  return S(QFileInfo(Q(key)).fileName());
}

int ImageIndex(const std::string& key, bool open) {
  if (key == kDesktop) return siDesktop;
  if (key == kComputer) return siComputer;
  if (key == kNetwork) return siNetwork;
  if (key == kTrash) return siTrash;
  // Answered without looking at the disk, so a game folder that does not exist yet still gets a
  // folder icon.
  if (IsGame(key)) return open ? siFolderOpen : siFolder;
  if (key == "/") return siDrive;
  // Must come before the directory test and the volume test, so that home keeps its own icon even
  // when it is missing or is a mount point.
  if (key == HomePath()) return siHome;
  if (!QFileInfo(Q(key)).isDir()) return siFile;
  if (IsVolume(key)) return siVolume;
  return open ? siFolderOpen : siFolder;
}

bool IsFolder(const std::string& key) {
  // The desktop's empty key is neither virtual nor a path, so it has to be named separately.
  return IsVirtual(key) || key == kDesktop || QFileInfo(Q(key)).isDir();
}

std::optional<std::string> ParentOf(const std::string& key) {
  if (key == kDesktop) return std::nullopt;
  if (IsVirtual(key)) return kDesktop;
  const std::string home = HomePath();
  // Home hangs directly under the desktop, so its real parent directory does not appear above it.
  if (key == home) return kDesktop;
  if (key == "/") return kComputer;
  // A volume such as "/media/usb" belongs to Computer, not to "/media". The cheap string test runs
  // before IsVolume, which may read the mount table.
  if (!IsUnder(key, home) && IsVolume(key)) return kComputer;
  return S(QFileInfo(Q(key)).path());
}

// For "/usr/share", with home elsewhere, the result is the desktop, Computer, "/", "/usr" and
// "/usr/share". The loop needs an absolute path or a virtual key: each step shortens a path until
// it reaches home, the root or a volume.
std::vector<std::string> Ancestry(const std::string& key) {
  std::vector<std::string> chain{key};
  for (std::optional<std::string> parent = ParentOf(key); parent; parent = ParentOf(*parent))
    chain.push_back(*parent);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::vector<std::string> ChildrenOf(const std::string& key, bool includeFiles) {
  std::vector<std::string> children;
  if (key == kDesktop) {
    const std::string home = HomePath();
    if (QFileInfo(Q(home)).isDir()) children.push_back(home);
    children.insert(children.end(), {kComputer, kNetwork, kTrash});
    for (const std::string& game : GameItems()) children.push_back(game);
    const std::string desktop = DesktopPath();
    // When the desktop folder is home itself, its entries are not merged in, because home is
    // already the first item.
    if (desktop == home) return children;
    // Recurses once, with a real path as key, so it ends in the directory listing below.
    for (const std::string& item : ChildrenOf(desktop, includeFiles)) children.push_back(item);
    return children;
  }
  if (key == kComputer) {
    children.push_back("/");
    for (const std::string& volume : Volumes()) children.push_back(volume);
    return children;
  }
  // Network, Trash and the game items are shown without children.
  if (IsVirtual(key)) return children;
  QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
  if (includeFiles) filters |= QDir::Files;
  const QFileInfoList entries =
      QDir(Q(key)).entryInfoList(filters, QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
  for (const QFileInfo& entry : entries)
    children.push_back(S(QDir::cleanPath(entry.absoluteFilePath())));
  return children;
}

bool HasChildren(const std::string& key, bool includeFiles) {
  if (key == kDesktop || key == kComputer) return true;
  if (IsVirtual(key)) return false;
  QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
  if (includeFiles) filters |= QDir::Files;
  // Stops at the first matching entry, which spares the full listing and sorting that ChildrenOf
  // does. The filters must stay the same as there.
  return QDirIterator(Q(key), filters).hasNext();
}

std::optional<std::string> FromPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  // "/home/ann/../bob/" becomes "/home/bob". Symbolic links are not resolved.
  const QString clean = QDir::cleanPath(Q(path));
  if (!QFileInfo::exists(clean)) return std::nullopt;
  return S(clean);
}

}  // namespace ShellNamespace
