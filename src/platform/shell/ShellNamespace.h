// The namespace behind the shell calls: items named by keys. The desktop's key
// is empty, the virtual items' keys begin with "::", every other key is the
// absolute, cleaned path of a file or folder. Folders the program adds to the
// desktop (Velvane: the background folders of the Steam games it finds) are
// items of the desktop too: kGamePrefix followed by the folder's path.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/ShlObj.h"

struct ITEMIDLIST {
  std::string Key;
};

namespace ShellNamespace {

inline const std::string kDesktop;
inline const std::string kComputer = "::computer";
inline const std::string kNetwork = "::network";
inline const std::string kTrash = "::trash";
inline const std::string kGamePrefix = "::game:";

LPITEMIDLIST MakeItem(const std::string& key);

// A folder the program adds to the desktop, after Computer, Network and Trash,
// with the name the dialog shows for it.
struct TExtraDesktopFolder {
  std::string Name, Path;
};
using TExtraDesktopFolders = std::function<std::vector<TExtraDesktopFolder>()>;
// Registers what the program adds; asked anew each time the desktop is
// listed. Without one the desktop holds only the system's items.
void SetDesktopFolders(TExtraDesktopFolders folders);

std::string HomePath();
// An XDG user folder ("DESKTOP", "DOCUMENTS", ...) as user-dirs.dirs names
// it, else the usual folder of that name under home. It need not exist.
std::string UserDir(const std::string& name);
// The desktop folder, or home when the desktop folder is missing.
std::string DesktopPath();

bool IsVirtual(const std::string& key);
bool IsGame(const std::string& key);
// Makes a game item's background folder when it is missing; false when that fails.
bool MakeGameFolder(const std::string& key);
// The file-system path; empty for virtual items.
std::string PathOf(const std::string& key);
std::string DisplayName(const std::string& key);
int ImageIndex(const std::string& key, bool open);
bool IsFolder(const std::string& key);
// The item that holds this one; none for the desktop.
std::optional<std::string> ParentOf(const std::string& key);
// The items from the desktop down to this one (both included).
std::vector<std::string> Ancestry(const std::string& key);
// Folders (and with includeFiles files) shown under the item, sorted; hidden
// entries are left out.
std::vector<std::string> ChildrenOf(const std::string& key, bool includeFiles);
bool HasChildren(const std::string& key, bool includeFiles);
// The item of an existing absolute path.
std::optional<std::string> FromPath(const std::string& path);

}  // namespace ShellNamespace
